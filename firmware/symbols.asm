; The status-symbol row: row 0 of the display. Symbol n (0-17) is shown
; while the lowest bit of its byte in row 0 of plane 0 is set.

SYM_SHIFT    = 0            ; S
SYM_FRACTION = 1
SYM_DEG      = 2            ; D
SYM_RAD      = 3            ; R
SYM_GRAD     = 4            ; G
SYM_FIX      = 5
SYM_SCI      = 6
SYM_E        = 7
SYM_I        = 8
SYM_ANGLE    = 9
SYM_DOWN     = 10
SYM_CHECK    = 11
SYM_LEFT     = 12
SYM_TRI_DOWN = 13
SYM_TRI_UP   = 14
SYM_RIGHT    = 15
SYM_PAUSE    = 16
SYM_SUN      = 17
SYM_COUNT    = 18

; sym_draw: writes row 0 of both planes from v_symbols (every symbol while
; v_all_syms is set).  Changes R0-R7.
sym_draw:
        PUSHL #8
        MOV R0, #0              ; row 0 of both planes cleared
        MOV R1, #1
        CALL lcd_clear_rows
        LD R4, [v_symbols]      ; R6:R5:R4 = the 18 symbol bits
        LD R5, [v_symbols+1]
        LD R6, [v_symbols+2]
        LD R0, [v_all_syms]
        BEQ .some
        MOV R4, #0xFF
        MOV R5, #0xFF
        MOV R6, #0x03
.some:  LEA [sym_bytes]
        MOV R7, #SYM_COUNT
.next:  LD R0, [EA+]            ; the symbol's byte in row 0
        TB R4.0                 ; Z set when the symbol is not shown
        BEQ .off
        MOV R1, #0
        LD R2, [ER0+LCD_PLANE0]
        OR R2, #0x01
        ST R2, [ER0+LCD_PLANE0]
.off:
        SRLC R4, #1             ; next symbol's bit into R4 bit 0
        SRLC R5, #1
        SRL R6, #1
        ADD R7, #-1
        BNE .next
        POPL #2

; sym_toggle: shows a symbol that was hidden and hides one that was shown.
;   R0 = symbol number.  Changes R0-R3.
sym_toggle:
        MOV R2, R0
        AND R2, #7
        MOV R3, #1              ; R3 = 1 << (n mod 8)
        SLL R3, R2
        SRL R0, #3              ; ER0 = address of its byte
        MOV R1, #0
        LD R2, [ER0+v_symbols]
        XOR R2, R3
        ST R2, [ER0+v_symbols]
        RT

; Byte of row 0 that holds each symbol's dot (columns 15, 31, 39, ... 183).
sym_bytes:
        .DB 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22
        .ALIGN 2
