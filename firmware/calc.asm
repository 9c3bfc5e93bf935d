; The calculator of the main screen: the expression typed on the keys, its
; evaluation, the result or error shown, Ans, and the answer record and data
; block that the host's tools read after each result.
;
; States (v_state):
;   STATE_EDIT    the expression is being typed: the key line on row Y_KEY,
;                 the expression right-aligned on the entry row Y_ENTRY
;   STATE_RESULT  v_caption (the expression) above, v_message (the result)
;                 on the entry row; a digit starts a new expression, an
;                 operator continues from Ans, DEL edits the expression again
;   STATE_ERROR   v_caption (what to do) above, v_message (the error) on the
;                 entry row; only AC and DEL act

STATE_EDIT   = 0
STATE_RESULT = 1
STATE_ERROR  = 2

LINE_CELLS   = LCD_WIDTH / CELL_WIDTH

ANSWER_MODE  = 'R'          ; mode character of the answer record: a real number
ANSWER_LENGTH = 63          ; mode, blank, part 1 (30), blank, part 2 (30)

; calc_item: appends the item R0 to the expression (a new expression after a
; result; nothing in the error state).  Changes R0-R7.
calc_item:
        LD R1, [v_state]
        CMP R1, #STATE_ERROR
        BEQ .done
        CMP R1, #STATE_RESULT
        BNE .append
        MOV R1, #0              ; a new expression
        ST R1, [v_expr_len]
        ST R1, [v_state]
.append:
        BAL expr_append
.done:  RT

; calc_operator: appends the operator R0; right after a result the new
; expression starts with Ans.  Changes R0-R7.
calc_operator:
        LD R1, [v_state]
        CMP R1, #STATE_ERROR
        BEQ .done
        CMP R1, #STATE_RESULT
        BNE .append
        MOV R1, #STATE_EDIT
        ST R1, [v_state]
        MOV R1, #1
        ST R1, [v_expr_len]
        MOV R1, #TK_ANS
        ST R1, [v_expr]
.append:
        BAL expr_append
.done:  RT

; expr_append: appends the item R0 unless the expression is full.
;   Changes R0-R3.
expr_append:
        LD R2, [v_expr_len]
        CMP R2, #EXPR_MAX
        BNC .full
        MOV R3, #0
        ST R0, [ER2+v_expr]
        ADD R2, #1
        ST R2, [v_expr_len]
.full:  RT

; calc_del: deletes the last item; under a result or an error it only goes
; back to editing the expression.  Changes R0-R3.
calc_del:
        LD R0, [v_state]
        CMP R0, #STATE_EDIT
        BEQ .delete
        MOV R0, #STATE_EDIT
        ST R0, [v_state]
        RT
.delete:
        LD R0, [v_expr_len]
        BEQ .done
        ADD R0, #-1
        ST R0, [v_expr_len]
.done:  RT

; calc_clear: an empty expression (AC).  Changes R0.
calc_clear:
        MOV R0, #0
        ST R0, [v_expr_len]
        ST R0, [v_state]
        RT

; calc_exe: computes the expression (EXE). Nothing happens for an empty
; expression or in the error state.  Changes R0-R7.
calc_exe:
        PUSHL #8
        LD R0, [v_state]
        CMP R0, #STATE_ERROR
        BEQ .done
        LD R0, [v_expr_len]
        BEQ .done
        CALL calc_run
        CMP R0, #ERR_NONE
        BNE .done
        ; The expression as shown goes above the result.
        CALL expr_render
        MOVW ER0, #v_caption
        MOVW ER2, #v_text
        CALL str_copy_line
.done:  POPL #2

; calc_run: evaluates the expression and takes its outcome: a result
; becomes Ans, v_message, the answer record and the data block (with the
; expression in its plain form); an error fills v_message and v_caption.
;   Out: R0 = ERR_*.  Changes R0-R7.
calc_run:
        PUSHL #8
        CALL evaluate
        CMP R0, #ERR_NONE
        BNE .error
        CALL expr_plain         ; v_text: the expression for the data block
        MOVW ER0, #v_text
        CALL calc_take_result
        MOV R0, #ERR_NONE
        POPL #2
.error: PUSH R0
        CALL calc_show_error
        POP R0
        POPL #2

; calc_take_result: v_result becomes Ans and the shown result; the answer
; record and the data block (ER0 = the text before '=') are written.
;   Changes R0-R7.
calc_take_result:
        PUSHL #8
        PUSH ER0
        MOVW ER0, #v_ans
        MOVW ER2, #v_result
        CALL num_copy
        MOVW ER0, #v_result
        MOVW ER2, #v_message
        CALL num_format
        MOV R0, #STATE_RESULT
        ST R0, [v_state]
        CALL write_answer
        POP ER0
        CALL write_data_block
        POPL #2

; calc_show_error: the error state for the error R0.  Changes R0-R7.
calc_show_error:
        PUSHL #8
        CALL error_text
        MOVW ER0, #v_message
        CALL str_copy
        MOVW ER0, #v_caption
        MOVW ER2, #s_error_help
        CALL str_copy
        MOV R0, #STATE_ERROR
        ST R0, [v_state]
        POPL #2

; error_text: the text of the error R0 (ERR_DIV0..ERR_DEPTH).
;   Out: ER2 = the text.  Changes R0-R3.
error_text:
        ADD R0, #-1
        SLL R0, #1
        MOV R1, #0
        MOVW ER2, #error_texts
        ADD ER2, ER0
        LD ER2, [ER2]
        RT

; str_copy_line: copies a text, cut to one line of LINE_CELLS characters.
;   ER0 = target, ER2 = text.  Changes R0-R5.
str_copy_line:
        MOV R5, #LINE_CELLS
.next:  LD R4, [ER2]
        ST R4, [ER0]
        BEQ .done
        ADD ER0, #1
        ADD ER2, #1
        ADD R5, #-1
        BNE .next
        MOV R4, #0
        ST R4, [ER0]
.done:  RT

; expr_render: the expression as shown, into v_text.  Out: ER0 = its length.
; expr_plain: the expression in plain characters (as a precision-check line
; writes it: * / - ^2 sqrt( Ans), into v_text.  Out: ER0 = its length.
;   Changes R0-R7.
expr_render:
        MOVW ER4, #item_shown
        BAL expr_write
expr_plain:
        MOVW ER4, #item_plain
expr_write:
        PUSHL #8
        PUSH QR8
        MOV ER12, ER4           ; texts of the items TK_MUL..TK_LAST
        MOVW ER8, #v_expr       ; the next item
        LD R10, [v_expr_len]
        MOVW ER0, #v_text
        MOV R2, #0
        ST R2, [ER0]
.next:  CMP R10, #0
        BEQ .done
        LD R2, [ER8]
        CMP R2, #TK_MUL
        BC .char
        ADD R2, #-TK_MUL        ; ER2 = its text
        SLL R2, #1
        MOV R3, #0
        ADD ER2, ER12
        LD ER2, [ER2]
        CALL str_copy
        BAL .item_done
.char:  CALL put_char
.item_done:
        ADD ER8, #1
        ADD R10, #-1
        BAL .next
.done:  MOVW ER2, #v_text       ; ER0 = the length
        SUB R0, R2
        SUBC R1, R3
        POP QR8
        POPL #2

; write_answer: the answer record at MB_ANSWER for v_result: its 16-bit
; length (63) and the text: the mode character, a blank, the result in 30
; characters (num_format_long), a blank, 0 in the same form (the second
; part, used by complex results), NUL.  Changes R0-R7.
write_answer:
        PUSHL #8
        MOV R0, #ANSWER_MODE
        ST R0, [v_answer]
        MOV R0, #' '
        ST R0, [v_answer + 1]
        MOVW ER0, #v_result
        MOVW ER2, #v_answer + 2
        CALL num_format_long
        MOV R2, #' '
        CALL put_char
        PUSH ER0
        MOVW ER0, #v_tmp
        CALL num_zero
        POP ER2
        CALL num_format_long
        MOVW ER2, #ANSWER_LENGTH
        DSR #MB_SEG
        ST ER2, [off(MB_ANSWER)]
        MOVW ER0, #off(MB_ANSWER_TEXT)
        MOVW ER2, #v_answer
        CALL seg8_put_text
        MOV R2, #0
        DSR #MB_SEG
        ST R2, [ER0]
        POPL #2

; write_data_block: the data block at MB_DATA: four hexadecimal digits of
; its length N, then N bytes: the text at ER0, '=' and the shown result.
;   Changes R0-R7.
write_data_block:
        PUSHL #8
        MOV ER2, ER0
        MOVW ER0, #off(MB_DATA_BYTES)
        CALL seg8_put_text
        MOVW ER2, #s_equals
        CALL seg8_put_text
        MOVW ER2, #v_message
        CALL seg8_put_text
        MOVW ER2, #off(MB_DATA_BYTES)
        SUB R0, R2
        SUBC R1, R3
        MOV ER2, ER0
        MOVW ER0, #v_line
        CALL put_hex16
        MOVW ER0, #off(MB_DATA)
        MOVW ER2, #v_line
        CALL seg8_put_text
        POPL #2

; seg8_put_text: copies a text (without its NUL) into data segment 8.
;   ER0 = offset there, ER2 = text.  Out: ER0 = the offset after it.
;   Changes R0-R4.
seg8_put_text:
.next:  LD R4, [ER2]
        BEQ .done
        DSR #MB_SEG
        ST R4, [ER0]
        ADD ER0, #1
        ADD ER2, #1
        BAL .next
.done:  RT

; calc_draw: the two lines of the calculator: in STATE_EDIT the key line
; and the expression (its last LINE_CELLS characters, "0" while empty),
; else v_caption and v_message.  Changes R0-R7.
calc_draw:
        PUSHL #8
        LD R0, [v_state]
        CMP R0, #STATE_EDIT
        BNE .message
        CALL draw_key_line
        MOV R1, #Y_ENTRY
        CALL lcd_clear_line
        CALL expr_render        ; ER0 = its length
        MOVW ER2, #v_text
        MOV R4, R0
        OR R4, R1
        BNE .long
        MOVW ER2, #s_zero
.long:  MOVW ER4, #LINE_CELLS   ; only the end of a long expression
        CMP ER0, ER4
        BLE .draw
        ADD ER2, ER0
        MOVW ER4, #-LINE_CELLS
        ADD ER2, ER4
.draw:  MOV R1, #Y_ENTRY
        MOV R4, #GREY_BLACK
        CALL lcd_text_right
        POPL #2
.message:
        MOV R1, #Y_KEY
        CALL lcd_clear_line
        MOV R0, #0
        MOV R1, #Y_KEY
        MOVW ER2, #v_caption
        MOV R4, #GREY_DARK
        CALL lcd_text
        MOV R1, #Y_ENTRY
        CALL lcd_clear_line
        MOV R1, #Y_ENTRY
        MOVW ER2, #v_message
        MOV R4, #GREY_BLACK
        CALL lcd_text_right
        POPL #2

        .ALIGN 2
; Texts of the items TK_MUL..TK_LAST: as shown, and as plain characters.
item_shown:
        .DW s_i_mul, s_i_div, s_i_neg, s_i_sqr, s_i_sqrt, s_i_ans
item_plain:
        .DW s_p_mul, s_p_div, s_p_neg, s_p_sqr, s_p_sqrt, s_i_ans
; Texts of ERR_DIV0..ERR_DEPTH.
error_texts:
        .DW s_err_div0, s_err_range, s_err_root, s_err_syntax, s_err_depth

s_i_mul:      .DB CH_TIMES, 0
s_i_div:      .DB CH_DIVIDE, 0
s_i_neg:      .DB CH_NEGATIVE, 0
s_i_sqr:      .DB CH_SQUARE, 0
s_i_sqrt:     .DB CH_ROOT, '(', 0
s_i_ans:      .TEXTZ "Ans"
s_p_mul:      .TEXTZ "*"
s_p_div:      .TEXTZ "/"
s_p_neg:      .TEXTZ "-"
s_p_sqr:      .TEXTZ "^2"
s_p_sqrt:     .TEXTZ "sqrt("
s_equals:     .TEXTZ "="
s_err_div0:   .TEXTZ "Division by zero"
s_err_range:  .TEXTZ "Result out of range"
s_err_root:   .TEXTZ "Root of a negative"
s_err_syntax: .TEXTZ "Invalid expression"
s_err_depth:  .TEXTZ "Nested too deeply"
s_error_help: .TEXTZ "Error   AC: clear   DEL: edit"
              .ALIGN 2
