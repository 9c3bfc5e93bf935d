; The busy computation: the sum of 1/k^2 for k = 1 to N (it tends to
; pi^2/6), one term a round, each round followed by an AC poll of the host:
;
;   BUSY_SCREEN  request 2 after each round: the host blanks the LCD (but
;                its status row) and answers whether AC was pressed; the
;                status symbols light up one by one as the rounds go by
;   BUSY_POLL    request 8 after each round (the AC poll alone), a
;                progress line redrawn and announced (request 4) now and then
;
; The answer of either poll stands in the request byte: 1 when AC was
; pressed. AC stops the computation ("BREAK"); otherwise the sum is the
; result (Ans, the answer record and the data block). The key loop then
; announces the main screen with a screen update.

BUSY_SCREEN  = 0            ; variants (the key table's argument)
BUSY_POLL    = 1

BUSY_ROUNDS_SCREEN = 5000   ; N of each variant (a request 2 costs the host more)
BUSY_ROUNDS_POLL = 20000
BUSY_SYMBOL_STEP = 277      ; rounds per status symbol (18 x 277 < 5000)
BUSY_DRAW_STEP = 250        ; rounds between two progress lines
Y_BUSY_PROGRESS = 30

; busy_run: the busy computation, variant R0.  Changes R0-R7.
busy_run:
        PUSHL #8
        PUSH QR8
        MOV R8, R0
        MOVW ER0, #v_saved_syms ; the symbols are progress for a while
        MOVW ER2, #v_symbols
        MOV R4, #3
        CALL mem_copy
        MOV R0, #0
        ST R0, [v_symbols]
        ST R0, [v_symbols + 1]
        ST R0, [v_symbols + 2]
        CALL lcd_clear_all
        CALL sym_draw
        MOV R0, #0
        MOV R1, #Y_TITLE
        MOVW ER2, #s_busy_title
        MOV R4, #GREY_BLACK
        CALL lcd_text
        MOV R0, #0
        MOV R1, #Y_ENTRY
        MOVW ER2, #s_busy_stop
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOVW ER14, #BUSY_ROUNDS_SCREEN
        CMP R8, #BUSY_SCREEN
        BEQ .rounds
        MOVW ER14, #BUSY_ROUNDS_POLL
.rounds:
        MOV ER0, #0
        ST ER0, [v_count]
        CALL busy_progress
        MOV R0, #REQ_SCREEN
        CALL request
        MOVW ER0, #v_busy_k
        CALL num_zero
        MOVW ER0, #v_busy_sum
        CALL num_zero
        MOVW ER10, #0           ; rounds done
        MOV ER12, #0            ; rounds since the last symbol or progress line
.round: MOVW ER0, #v_busy_k     ; k = k + 1
        MOVW ER2, #num_one
        CALL num_add
        MOVW ER0, #v_busy_t     ; t = k^2
        MOVW ER2, #v_busy_k
        CALL num_copy
        CALL num_sqr
        MOVW ER0, #v_busy_r     ; r = 1 / t
        MOVW ER2, #num_one
        CALL num_copy
        MOVW ER2, #v_busy_t
        CALL num_div
        MOVW ER0, #v_busy_sum   ; sum = sum + r
        MOVW ER2, #v_busy_r
        CALL num_add
        ADD ER10, #1
        ST ER10, [v_count]
        ADD ER12, #1
        CMP R8, #BUSY_SCREEN
        BNE .poll
        MOVW ER0, #BUSY_SYMBOL_STEP
        CMP ER12, ER0
        BNE .busy
        MOV ER12, #0
        CALL busy_symbol
.busy:  MOV R0, #REQ_BUSY
        CALL request
        BAL .answer
.poll:  MOVW ER0, #BUSY_DRAW_STEP
        CMP ER12, ER0
        BNE .ac
        MOV ER12, #0
        CALL busy_progress
        MOV R0, #REQ_SCREEN
        CALL request
.ac:    MOV R0, #REQ_AC_POLL
        CALL request
.answer:
        DSR #MB_SEG
        LD R0, [off(MB_REQUEST)]
        CMP R0, #1
        BEQ .break
        CMP ER10, ER14
        BNE .round
        ; Done: the sum is the result.
        CALL busy_restore
        MOVW ER0, #v_result
        MOVW ER2, #v_busy_sum
        CALL num_copy
        MOVW ER0, #v_caption
        MOVW ER2, #s_busy_caption
        CALL put_text
        MOV ER2, ER14
        CALL put_decimal
        MOVW ER0, #v_line       ; the data block's text: sum(1/k^2,k=1..N)
        MOVW ER2, #s_busy_plain
        CALL put_text
        MOV ER2, ER14
        CALL put_decimal
        MOV R2, #')'
        CALL put_char
        MOVW ER0, #v_line
        CALL calc_take_result
        BAL .clear
.break: CALL busy_restore
        MOVW ER0, #v_caption
        MOVW ER2, #s_busy_stopped
        CALL put_text
        MOV ER2, ER10
        CALL put_decimal
        MOVW ER0, #v_message
        MOVW ER2, #s_busy_break
        CALL put_text
        MOV R0, #STATE_ERROR
        ST R0, [v_state]
.clear: MOV R0, #0              ; EXE does not compute an old expression again
        ST R0, [v_expr_len]
        CALL screen_main
        POP QR8
        POPL #2

; busy_symbol: one more status symbol lit.  Changes R0-R7.
busy_symbol:
        PUSHL #8
        LD R0, [v_symbols]
        LD R1, [v_symbols + 1]
        LD R2, [v_symbols + 2]
        SLLC R2, #1
        SLLC R1, #1
        SLL R0, #1
        OR R0, #1
        ST R0, [v_symbols]
        ST R1, [v_symbols + 1]
        ST R2, [v_symbols + 2]
        CALL sym_draw
        POPL #2

; busy_restore: the status symbols as they were before.  Changes R0-R7.
busy_restore:
        MOVW ER0, #v_symbols
        MOVW ER2, #v_saved_syms
        MOV R4, #3
        JMP mem_copy

; busy_progress: "k = <rounds done> of <N>" and a bar.  ER14 = N.
;   Changes R0-R7.
busy_progress:
        PUSHL #8
        MOV R1, #Y_BUSY_PROGRESS
        CALL lcd_clear_line
        MOVW ER0, #v_line
        MOVW ER2, #s_busy_k
        CALL put_text
        LD ER2, [v_count]
        CALL put_decimal
        MOVW ER2, #s_busy_of
        CALL put_text
        MOV ER2, ER14
        CALL put_decimal
        MOV R0, #0
        MOV R1, #Y_BUSY_PROGRESS
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        ; the bar: 180 dots for N rounds
        MOV R0, #6
        MOV R1, #Y_BUSY_PROGRESS + CELL_HEIGHT + 2
        MOV R2, #180
        MOV R3, #4
        MOV R4, #GREY_LIGHT
        CALL lcd_fill_rect
        LD ER0, [v_count]       ; R2 = 180 x rounds / N, in steps of N / 180
        MOV ER2, ER14
        MOV R4, #180
        DIV ER2, R4
        MOV R4, R2              ; (N / 180 is below 256 for N up to 46,000)
        DIV ER0, R4
        CMP R0, #181
        BC .bar
        MOV R0, #180
.bar:   MOV R2, R0
        CMP R2, #0
        BEQ .done
        MOV R0, #6
        MOV R1, #Y_BUSY_PROGRESS + CELL_HEIGHT + 2
        MOV R3, #4
        MOV R4, #GREY_BLACK
        CALL lcd_fill_rect
.done:  POPL #2

s_busy_title:   .TEXTZ "Sum of 1/k^2, k = 1 to N"
s_busy_stop:    .TEXTZ "Busy ... AC stops"
s_busy_k:       .TEXTZ "k = "
s_busy_of:      .TEXTZ " of "
s_busy_caption: .TEXTZ "Sum of 1/k^2, k = 1 to "
s_busy_plain:   .TEXTZ "sum(1/k^2,k=1.."
s_busy_stopped: .TEXTZ "Stopped by AC at k = "
s_busy_break:   .TEXTZ "BREAK"
                .ALIGN 2
