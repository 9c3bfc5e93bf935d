; Boot: the reset vector's routine.

reset:
        DI
        ; No standby request left over, no interrupt request pending.
        MOV R0, #0
        ST R0, [SFR_STOP_ACC]
        ST R0, [SFR_STANDBY]
        ST R0, [SFR_IRQ0]
        ST R0, [SFR_IRQ1]
        ST R0, [SFR_IRQ2]
        ; Only the two answer sources of the host are enabled.
        ST R0, [SFR_IE1]
        ST R0, [SFR_IE2]
        MOV R0, #(1 << IRQ_KEY) | (1 << IRQ_ANSWER)
        ST R0, [SFR_IE0]
        ; Variables.
        MOVW ER0, #RAM_BASE
        MOV R2, #0
.clear: ST R2, [ER0]
        ADD ER0, #1
        MOVW ER4, #RAM_END
        CMP ER0, ER4
        BNE .clear
        ; The BCD unit adds and subtracts all 24 digits of its registers.
        MOV R0, #6
        ST R0, [BCD_LENGTH]
        ; The answers arrive as interrupts from here on.
        EI
        CALL screen_boot
        MOV R0, #REQ_SCREEN
        CALL request
        JMP key_loop
