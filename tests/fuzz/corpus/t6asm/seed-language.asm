; labels, constants, local names, forward references, every directive
BASE = 0x100
        .ORG BASE
        .DW start, end - start
start:  MOV R0, #lo(TABLE)
        MOV R1, #hi(TABLE)
.loop:  ADD R0, #-1
        BNE .loop
        JMP other
other:  CALL far_away
.loop:  BAL .loop
        MOVW ER4, #0xBEEF
        MOV R2, #'A' + 1
        MOV R3, #(3 + 4) * 2 % 5 | 0x10 & ~0 ^ 1 << 1
        LD R5, [ER2+-2]
        ST ER6, [ER8-2]
        LD R7, [FP+31]
        PUSH QR0
        POPL #15
        SB [0x8000].3
        DSR #2
        LD R0, [EA+]
end:
TABLE = FAR_HI << 8 | 0x34
FAR_HI = 0x12
        .ORG 0x2000
        .DB 1, -1, 'z', "ab", $ >> 8
        .ALIGN 4, 0x55
        .TEXT "T\x41\n"
        .TEXTZ "z;"
        .FILL 3, 0xAA
        .DW $, -2, 0b1010
        .EQU SEVEN, 7
        .DB SEVEN
        .ORG 0x34560
far_away: RT
        .ORG 0x71FEE
        .TEXT "T6DEMO", "01"
        .DW 0x0105
        .FILL 8, 0xFF
