; OFF (SHIFT AC): a blank screen, the host told that the calculator is off,
; then every key ignored. Only the ON key, which the host turns into a
; reset, brings the calculator back.
power_off:
        CALL lcd_clear_all
        MOV R0, #REQ_SCREEN
        CALL request
        MOV R0, #REQ_OFF
        CALL request
.off:   CALL get_key
        BAL .off
