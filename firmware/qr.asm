; The QR screens: a QR code on the LCD, its text handed to the host.
;
; The code's square is where the host's QR window reads it: type 3 is the
; 58 x 58 dots at columns 64-121, rows 2-59, type 11 the 61 x 61 dots at
; columns 64-124, rows 2-62. The matrices (qrdata.inc) are encoded at build
; time: a version 10 code of 57 modules for type 3 (its last column and row
; stay white), a version 11 code of 61 modules for type 11; one module is
; one dot, black on white, and the window adds the quiet zone.
;
; The text goes to MB_TEXT, announced with request 7 (type 3) or 5 (type
; 11); the host shows the QR window at the key requests that follow. Two
; variants hold a text longer than any such code can carry (5,000 and
; exactly 4,096 bytes: the short address with "?pad=" and digits), so that
; the host measures it over two chunks; they still draw the short code.
; AC, EXE or DEL leaves the screen with request 6.

QR_TYPE3       = 0          ; variants (the key table's argument)
QR_TYPE3_LONG  = 1
QR_TYPE11      = 2
QR_TYPE11_LONG = 3

QR_X_BYTE    = 8            ; column 64
QR_Y         = 2
QR_LONG3     = 5000         ; text lengths of the long variants
QR_LONG11    = 4096
QR_PANEL_X   = 132          ; the texts right of the code

; qr_screen: the QR screen of variant R0 until AC, EXE or DEL.
;   Changes R0-R7.
qr_screen:
        PUSHL #8
        PUSH QR8
        MOV R8, R0
        CALL lcd_clear_all
        CALL sym_draw
        MOVW ER10, #qr3_text    ; ER10 = the code's text, R9 = its size, R12 = the request
        MOVW ER0, #qr3_rows
        MOV R9, #qr3_SIZE
        MOV R12, #REQ_TEXT3
        CMP R8, #QR_TYPE11
        BC .draw
        MOVW ER10, #qr11_text
        MOVW ER0, #qr11_rows
        MOV R9, #qr11_SIZE
        MOV R12, #REQ_TEXT11
.draw:  MOV R2, R9
        CALL qr_draw
        ; The text at MB_TEXT; ER14 = its length.
        MOVW ER0, #off(MB_TEXT)
        MOV ER2, ER10
        CALL seg8_put_text
        MOVW ER14, #QR_LONG3
        CMP R8, #QR_TYPE3_LONG
        BEQ .long
        MOVW ER14, #QR_LONG11
        CMP R8, #QR_TYPE11_LONG
        BEQ .long
        MOVW ER2, #off(MB_TEXT)
        MOV ER14, ER0
        SUB R14, R2
        SUBC R15, R3
        BAL .ended
.long:  MOVW ER2, #s_qr_pad
        CALL seg8_put_text
        MOVW ER2, #off(MB_TEXT)   ; ER4 = the end of the text
        MOV ER4, ER14
        ADD ER4, ER2
        MOV R2, #'0'
.fill:  CMP ER0, ER4
        BEQ .ended
        DSR #MB_SEG
        ST R2, [ER0]
        ADD ER0, #1
        ADD R2, #1
        CMP R2, #'9' + 1
        BNE .fill
        MOV R2, #'0'
        BAL .fill
.ended: MOV R2, #0
        DSR #MB_SEG
        ST R2, [ER0]
        ; The texts beside the code.
        MOV R0, #0
        MOV R1, #4
        MOVW ER2, #s_qr_title
        MOV R4, #GREY_BLACK
        CALL lcd_text
        MOVW ER0, #v_line
        MOVW ER2, #s_qr_type
        CALL put_text
        MOV R2, #3
        CMP R12, #REQ_TEXT3
        BEQ .type
        MOV R2, #11
.type:  MOV R3, #0
        CALL put_decimal
        MOV R0, #0
        MOV R1, #14
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R0, #0
        MOV R1, #46
        MOVW ER2, #s_qr_back
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R0, #QR_PANEL_X
        MOV R1, #4
        MOVW ER2, #s_qr_text
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOVW ER0, #v_line
        MOV ER2, ER14
        CALL put_decimal
        MOVW ER2, #s_qr_bytes
        CALL put_text
        MOV R0, #QR_PANEL_X
        MOV R1, #14
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R0, R12
        CALL request
        ; Keys until one leaves the screen.
.wait:  CALL get_key
        CMP R0, #0x04
        BNE .exe
        CMP R1, #0x10           ; AC
        BEQ .leave
        CMP R1, #0x08           ; DEL
        BEQ .leave
        BAL .wait
.exe:   CMP R0, #0x01
        BNE .wait
        CMP R1, #0x40           ; EXE
        BNE .wait
.leave: MOV R0, #REQ_TEXT_END
        CALL request
        CALL screen_main
        POP QR8
        POPL #2

; qr_draw: a QR matrix into the square, black on white.
;   ER0 = its rows (8 bytes each, the leftmost module in bit 7), R2 = rows.
;   Changes R0-R7.
qr_draw:
        MOVW ER4, #QR_Y * LCD_ROW_BYTES + QR_X_BYTE ; the row's offset in a plane
.row:   MOV R3, #4
.word:  LD ER6, [ER0]
        ST ER6, [ER4+LCD_PLANE0]
        DSR #LCD_PLANE1_SEG
        ST ER6, [ER4+off(LCD_PLANE1)]
        ADD ER0, #2
        ADD ER4, #2
        ADD R3, #-1
        BNE .word
        ADD ER4, #LCD_ROW_BYTES - 8
        ADD R2, #-1
        BNE .row
        RT

s_qr_title: .TEXTZ "QR code"
s_qr_type:  .TEXTZ "type "
s_qr_back:  .TEXTZ "AC: back"
s_qr_text:  .TEXTZ "text:"
s_qr_bytes: .TEXTZ " bytes"
s_qr_pad:   .TEXTZ "?pad="
            .ALIGN 2
