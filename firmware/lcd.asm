; Drawing into the two display planes. A dot's grey level (0-3) is its bit
; in plane 0 (bit 0) and plane 1 (bit 1); every routine here writes both.

; lcd_clear_rows: clears rows of both planes.
;   R0 = first row, R1 = number of rows (1-64).  Changes R0-R7.
lcd_clear_rows:
        MOV R2, R0              ; ER2 = byte offset of the first row
        MOV R3, #0
        SLLC R3, #5
        SLL R2, #5
        MOV R4, R1              ; ER4 = words to clear: 16 per row
        MOV R5, #0
        SLLC R5, #4
        SLL R4, #4
        MOV ER6, #0
.loop:  ST ER6, [ER2+LCD_PLANE0]
        DSR #LCD_PLANE1_SEG
        ST ER6, [ER2+off(LCD_PLANE1)]
        ADD ER2, #2
        ADD ER4, #-1
        BNE .loop
        RT

; lcd_clear_all: clears both planes, the status-symbol row included.
;   Changes R0-R7.
lcd_clear_all:
        MOV R0, #0
        MOV R1, #LCD_HEIGHT
        BAL lcd_clear_rows

; lcd_plot8: sets up to eight dots of one row to a grey level.
;   R0 = x (0-191) of the first dot, R1 = row (0-63),
;   R2 = dots (bit 7 is the dot at x), R3 = mask of the dots to change
;   (bit 7 at x; a dot in the mask but not in R2 is cleared), R4 = grey level.
;   Dots right of column 191 fall into the unshown bytes of the row.
;   Changes R0-R7.
lcd_plot8:
        CMP R0, #LCD_WIDTH
        BNC .done               ; x >= 192
        CMP R1, #LCD_HEIGHT
        BNC .done               ; row >= 64
        PUSH ER8
        MOV R6, R1              ; ER6 = 32 * row + x / 8
        MOV R7, #0
        SLLC R7, #5
        SLL R6, #5
        MOV R5, R0
        SRL R5, #3
        ADD R6, R5
        ADDC R7, #0
        MOV R5, R4              ; R5 = grey level
        AND R0, #7              ; R0 = x mod 8: how far the dots move right
        AND R2, R3
        MOV R1, #0              ; R2:R1 = the dots over bytes x/8 and x/8 + 1
        SRLC R1, R0
        SRL R2, R0
        MOV R4, R3              ; R4:R3 = the mask over the same two bytes ...
        MOV R3, #0
        SRLC R3, R0
        SRL R4, R0
        XOR R3, #0xFF           ; ... inverted: the dots that stay
        XOR R4, #0xFF
        ; plane 0: bit 0 of the grey level
        MOV R0, R5
        AND R0, #1
        NEG R0                  ; 0xFF when the plane's bit is set, else 0
        MOV R8, R2
        AND R8, R0
        MOV R9, R1
        AND R9, R0
        LD R0, [ER6+LCD_PLANE0]
        AND R0, R4
        OR R0, R8
        ST R0, [ER6+LCD_PLANE0]
        LD R0, [ER6+LCD_PLANE0+1]
        AND R0, R3
        OR R0, R9
        ST R0, [ER6+LCD_PLANE0+1]
        ; plane 1: bit 1 of the grey level
        MOV R0, R5
        SRL R0, #1
        AND R0, #1
        NEG R0
        MOV R8, R2
        AND R8, R0
        MOV R9, R1
        AND R9, R0
        DSR #LCD_PLANE1_SEG
        LD R0, [ER6+off(LCD_PLANE1)]
        AND R0, R4
        OR R0, R8
        DSR #LCD_PLANE1_SEG
        ST R0, [ER6+off(LCD_PLANE1)]
        DSR #LCD_PLANE1_SEG
        LD R0, [ER6+off(LCD_PLANE1)+1]
        AND R0, R3
        OR R0, R9
        DSR #LCD_PLANE1_SEG
        ST R0, [ER6+off(LCD_PLANE1)+1]
        POP ER8
.done:  RT

; lcd_dot: one dot.
;   R0 = x, R1 = row, R4 = grey level.  Changes R0-R7.
lcd_dot:
        MOV R2, #0x80
        MOV R3, #0x80
        BAL lcd_plot8

; lcd_fill_rect: a filled rectangle.
;   R0 = x, R1 = top row, R2 = width, R3 = height, R4 = grey level.
;   Changes R0-R7.
lcd_fill_rect:
        PUSHL #8
        PUSH QR8
        MOV R8, R0              ; x
        MOV R9, R1              ; row
        MOV R10, R2             ; width
        MOV R11, R3             ; rows left
        MOV R12, R4             ; grey level
.row:   CMP R11, #0
        BEQ .done
        MOV R13, R8             ; x of the next eight dots
        MOV R14, R10            ; dots left in this row
.part:  CMP R14, #0
        BEQ .next
        MOV R3, #0xFF
        CMP R14, #8
        BNC .full               ; eight or more dots left
        MOV R0, #8              ; mask of the last 1-7 dots: 0xFF << (8 - left)
        SUB R0, R14
        SLL R3, R0
        MOV R14, #8
.full:  MOV R0, R13
        MOV R1, R9
        MOV R2, #0xFF
        MOV R4, R12
        CALL lcd_plot8
        ADD R13, #8
        ADD R14, #-8
        BAL .part
.next:  ADD R9, #1
        ADD R11, #-1
        BAL .row
.done:  POP QR8
        POPL #2

; lcd_frame: a rectangle outline of one dot.
;   R0 = x, R1 = top row, R2 = width, R3 = height (both at least 2), R4 = grey level.
;   Changes R0-R7.
lcd_frame:
        PUSHL #8
        PUSH QR8
        MOV R8, R0
        MOV R9, R1
        MOV R10, R2
        MOV R11, R3
        MOV R12, R4
        MOV R3, #1              ; top edge
        CALL lcd_fill_rect
        MOV R0, R8              ; bottom edge
        MOV R1, R9
        ADD R1, R11
        ADD R1, #-1
        MOV R2, R10
        MOV R3, #1
        MOV R4, R12
        CALL lcd_fill_rect
        MOV R0, R8              ; left edge
        MOV R1, R9
        MOV R2, #1
        MOV R3, R11
        MOV R4, R12
        CALL lcd_fill_rect
        MOV R0, R8              ; right edge
        ADD R0, R10
        ADD R0, #-1
        MOV R1, R9
        MOV R2, #1
        MOV R3, R11
        MOV R4, R12
        CALL lcd_fill_rect
        POP QR8
        POPL #2

; lcd_char: one character in its 6 x 8 cell (the whole cell is written, so a
; character replaces what was there).
;   R0 = x, R1 = top row, R2 = character (outside 0x20-0x7E shows as '?'),
;   R3 = grey level.  Changes R0-R7.
lcd_char:
        PUSHL #8
        PUSH QR8
        MOV R8, R0              ; x
        MOV R9, R1              ; row
        MOV R12, R3             ; grey level
        CMP R2, #FONT_FIRST
        BC .unknown
        CMP R2, #FONT_LAST + 1
        BNC .unknown
        BAL .known
.unknown:
        MOV R2, #'?'
.known: ADD R2, #-FONT_FIRST    ; ER10 = font + 8 * (character - first)
        MOV R10, R2
        MOV R11, #0
        SLLC R11, #3
        SLL R10, #3
        MOVW ER0, #font
        ADD ER10, ER0
        MOV R13, #CELL_HEIGHT
.row:   LD R2, [ER10]
        MOV R0, R8
        MOV R1, R9
        MOV R3, #CELL_MASK
        MOV R4, R12
        CALL lcd_plot8
        ADD ER10, #1
        ADD R9, #1
        ADD R13, #-1
        BNE .row
        POP QR8
        POPL #2

; lcd_text: a NUL-terminated text, one cell per character.
;   R0 = x, R1 = top row, ER2 = data address of the text (code below
;   ROM_WINDOW or RAM), R4 = grey level.
;   Out: R0 = x after the last character.  Changes R0-R7.
lcd_text:
        PUSHL #8
        PUSH QR8
        MOV R8, R0
        MOV R9, R1
        MOV ER10, ER2
        MOV R12, R4
.next:  LD R2, [ER10]           ; Z set by a 0 byte
        BEQ .done
        MOV R0, R8
        MOV R1, R9
        MOV R3, R12
        CALL lcd_char
        ADD R8, #CELL_WIDTH
        ADD ER10, #1
        BAL .next
.done:  MOV R0, R8
        POP QR8
        POPL #2

; lcd_text_right: a text that ends at the right edge of the display.
;   R1 = top row, ER2 = data address of the text, R4 = grey level.
;   Changes R0-R7.
lcd_text_right:
        PUSHL #8
        PUSH XR8
        MOV R8, R1
        MOV ER10, ER2
        MOV R9, R4
        MOV ER0, ER2
        CALL str_len
        MOV R1, #CELL_WIDTH     ; x = width - 6 * length
        MUL ER0, R1
        MOV R1, R0
        MOV R0, #LCD_WIDTH
        SUB R0, R1
        MOV R1, R8
        MOV ER2, ER10
        MOV R4, R9
        CALL lcd_text
        POP XR8
        POPL #2

; lcd_clear_line: clears one text line (all 192 dots of CELL_HEIGHT rows).
;   R1 = top row.  Changes R0-R7.
lcd_clear_line:
        MOV R0, #0
        MOV R2, #LCD_WIDTH
        MOV R3, #CELL_HEIGHT
        MOV R4, #GREY_OFF
        JMP lcd_fill_rect
