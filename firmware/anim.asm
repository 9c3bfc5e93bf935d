; The animation: a bar moving to and fro and a frame counter, paced by the
; host's pause request (the pause length in SFR_PAUSE_LO/HI in 1/8 ms), with
; a screen update (request 4) for each frame. AC (polled with request 8)
; stops it early.

ANIM_FRAMES  = 96
ANIM_PAUSE   = 400          ; 50 ms
ANIM_STEP    = 4            ; dots the bar moves a frame
ANIM_BAR_W   = 24
ANIM_SPAN    = LCD_WIDTH - ANIM_BAR_W   ; the bar's x runs 0..ANIM_SPAN and back
Y_ANIM_BAR   = 26
ANIM_BAR_H   = 8
Y_ANIM_COUNT = 40

; animation: runs the animation.  Changes R0-R7.
animation:
        PUSHL #8
        PUSH QR8
        CALL lcd_clear_all
        CALL sym_draw
        MOV R0, #0
        MOV R1, #Y_TITLE
        MOVW ER2, #s_anim_title
        MOV R4, #GREY_BLACK
        CALL lcd_text
        MOV R0, #0
        MOV R1, #Y_ID
        MOVW ER2, #s_anim_pause
        MOV R4, #GREY_LIGHT
        CALL lcd_text
        MOV R0, #0
        MOV R1, #Y_ENTRY
        MOVW ER2, #s_anim_stop
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R8, #0              ; frame
.frame: ; the bar
        MOV R0, #0
        MOV R1, #Y_ANIM_BAR
        MOV R2, #LCD_WIDTH
        MOV R3, #ANIM_BAR_H
        MOV R4, #GREY_OFF
        CALL lcd_fill_rect
        MOV R0, R8              ; x = step x frame, mirrored past ANIM_SPAN
        MOV R1, #ANIM_STEP
        MUL ER0, R1
        MOVW ER2, #2 * ANIM_SPAN
.fold:  CMP ER0, ER2
        BLT .folded
        SUB R0, R2
        SUBC R1, R3
        BAL .fold
.folded:
        MOVW ER2, #ANIM_SPAN
        CMP ER0, ER2
        BLE .x
        MOVW ER2, #2 * ANIM_SPAN
        SUB R2, R0
        SUBC R3, R1
        MOV ER0, ER2
.x:     MOV R1, #Y_ANIM_BAR
        MOV R2, #ANIM_BAR_W
        MOV R3, #ANIM_BAR_H
        MOV R4, #GREY_BLACK
        CALL lcd_fill_rect
        ; "frame <n> of 96"
        MOV R1, #Y_ANIM_COUNT
        CALL lcd_clear_line
        MOVW ER0, #v_line
        MOVW ER2, #s_anim_frame
        CALL put_text
        MOV R2, R8
        ADD R2, #1
        MOV R3, #0
        CALL put_decimal
        MOVW ER2, #s_busy_of
        CALL put_text
        MOVW ER2, #ANIM_FRAMES
        CALL put_decimal
        MOV R0, #0
        MOV R1, #Y_ANIM_COUNT
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R0, #REQ_SCREEN
        CALL request
        ; the pause, then AC?
        MOVW ER0, #ANIM_PAUSE
        ST R0, [SFR_PAUSE_LO]
        ST R1, [SFR_PAUSE_HI]
        MOV R0, #REQ_PAUSE
        CALL request
        MOV R0, #REQ_AC_POLL
        CALL request
        DSR #MB_SEG
        LD R0, [off(MB_REQUEST)]
        CMP R0, #1
        BEQ .done
        ADD R8, #1
        CMP R8, #ANIM_FRAMES
        BNE .frame
.done:  CALL screen_main
        POP QR8
        POPL #2

s_anim_title: .TEXTZ "Animation"
s_anim_pause: .TEXTZ "a 50 ms pause request a frame"
s_anim_stop:  .TEXTZ "AC stops"
s_anim_frame: .TEXTZ "frame "
              .ALIGN 2
