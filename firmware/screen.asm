; The main screen: title, identification, grey-level strip, help line and
; the calculator's two lines (calc.asm: the key line or the expression
; above, the entry or the result on the entry row). Each part has a routine
; that redraws only its own lines, so a key handler redraws what it changed.

; Rows of the screen's lines (row 0 is the status-symbol row).
Y_TITLE      = 2
Y_ID         = 11
Y_STRIP      = 21           ; the grey-level strip, STRIP_H rows, framed
Y_HELP       = 32
Y_KEY        = 42
Y_ENTRY      = 54

STRIP_X      = 72           ; x of the level-0 field
STRIP_STEP   = 24           ; width of one grey-level field
STRIP_H      = 8

; screen_boot: draws the whole main screen.  Changes R0-R7.
screen_boot:
        MOV R0, #1 << SYM_DEG   ; one status symbol at boot: the angle unit
        ST R0, [v_symbols]
        BAL screen_main

; screen_frame: every line of the main screen (not the status symbols).
;   Changes R0-R7.
screen_frame:
        PUSHL #8
        MOV R0, #(LCD_WIDTH - CELL_WIDTH * (s_title_end - s_title - 1)) / 2
        MOV R1, #Y_TITLE
        MOVW ER2, #s_title
        MOV R4, #GREY_BLACK
        CALL lcd_text
        CALL draw_id
        CALL draw_grey_strip
        MOV R0, #0
        MOV R1, #Y_HELP
        MOVW ER2, #s_help
        MOV R4, #GREY_LIGHT
        CALL lcd_text
        CALL calc_draw
        POPL #2

; screen_main: draws the main screen again after another screen, with the
; status symbols as they were.  Changes R0-R7.
screen_main:
        PUSHL #8
        CALL lcd_clear_all
        CALL sym_draw
        CALL screen_frame
        POPL #2

; draw_id: the identification line, read from the identification block:
; "ROM " text6 " " text2 " v" version (high byte first, hexadecimal).
;   Changes R0-R7.
draw_id:
        PUSHL #8
        PUSH ER8
        MOVW ER0, #v_line
        MOVW ER2, #s_rom
        CALL str_copy
        MOV ER8, #0             ; index into the block
.text:  DSR #ID_SEG
        LD R2, [ER8+off(ID_BLOCK)]
        CALL put_char
        ADD ER8, #1
        CMP R8, #6
        BNE .same
        MOV R2, #' '            ; between the two texts
        CALL put_char
.same:  CMP R8, #8
        BNE .text
        MOVW ER2, #s_version
        CALL str_copy
        DSR #ID_SEG
        LD R2, [off(ID_BLOCK) + 9]
        CALL put_hex8
        DSR #ID_SEG
        LD R2, [off(ID_BLOCK) + 8]
        CALL put_hex8
        MOV R0, #(LCD_WIDTH - CELL_WIDTH * ID_LINE_LEN) / 2
        MOV R1, #Y_ID
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        POP ER8
        POPL #2
ID_LINE_LEN  = 4 + 6 + 1 + 2 + 2 + 4

; draw_grey_strip: a framed strip of the four grey levels with a label.
;   Changes R0-R7.
draw_grey_strip:
        PUSHL #8
        PUSH ER8
        MOV R0, #STRIP_X - 1
        MOV R1, #Y_STRIP - 1
        MOV R2, #4 * STRIP_STEP + 2
        MOV R3, #STRIP_H + 2
        MOV R4, #GREY_BLACK
        CALL lcd_frame
        MOV R8, #GREY_OFF       ; level of the next field
        MOV R9, #STRIP_X
.field: MOV R0, R9
        MOV R1, #Y_STRIP
        MOV R2, #STRIP_STEP
        MOV R3, #STRIP_H
        MOV R4, R8
        CALL lcd_fill_rect
        ADD R9, #STRIP_STEP
        ADD R8, #1
        CMP R8, #4
        BNE .field
        MOV R0, #STRIP_X - 2 - CELL_WIDTH * (s_grey_end - s_grey - 1) - 4
        MOV R1, #Y_STRIP
        MOVW ER2, #s_grey
        MOV R4, #GREY_DARK
        CALL lcd_text
        POP ER8
        POPL #2

; draw_key_line: "KEY " and the two-digit code of the last key taken with
; the count of keys taken in decimal, 0-65535 ("--" before the first key).
;   Changes R0-R7.
draw_key_line:
        PUSHL #8
        MOVW ER0, #v_line
        MOVW ER2, #s_key
        CALL str_copy
        LD R2, [v_key_taken]
        BNE .code
        MOVW ER2, #s_no_key
        CALL str_copy
        BAL .draw
.code:  LD R2, [v_key_ki]
        CALL put_key_digit
        LD R2, [v_key_ko]
        CALL put_key_digit
        MOVW ER2, #s_count
        CALL str_copy
        LD ER2, [v_key_count]
        CALL put_decimal
.draw:  MOV R1, #Y_KEY
        CALL lcd_clear_line
        MOV R0, #0
        MOV R1, #Y_KEY
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        POPL #2

s_title:   .TEXTZ "T6 DEMO FIRMWARE"
s_title_end:
s_rom:     .TEXTZ "ROM "
s_version: .TEXTZ " v"
s_grey:    .TEXTZ "GREY"
s_grey_end:
s_help:    .TEXTZ "F1/2 QR F3/4 BUSY F5 ANIM F6 CHK"
s_key:     .TEXTZ "KEY "
s_no_key:  .TEXTZ "--"
s_count:   .TEXTZ "  #"
s_zero:    .TEXTZ "0"
           .ALIGN 2
