; The expression evaluator: items of v_expr computed with the usual
; precedence by recursive descent, values on a stack of number records.
;
;   expression := term { ('+' | '-') term }
;   term       := factor { (TK_MUL | TK_DIV) factor | factor after it directly,
;                 when that starts with '(', TK_SQRT or TK_ANS }
;   factor     := { TK_NEG } postfix          (so -3² is -(3²))
;   postfix    := primary { TK_SQR }
;   primary    := number | TK_ANS | '(' expression [')'] | TK_SQRT expression [')']
;
; Closing parentheses may be left out at the end. An error anywhere ends the
; whole evaluation at once: eval_fail puts the stack pointer back to where
; evaluate saved it.

; Items of an expression (what the keys enter and the precision-check
; lines are read into). Digits, '.', '+', '-', '(' and ')' stand for
; themselves; the others are the font's signs.
TK_EXP       = 'E'          ; x 10 to the power of the digits after it
TK_MUL       = CH_TIMES
TK_DIV       = CH_DIVIDE
TK_NEG       = CH_NEGATIVE  ; sign of the number after it
TK_SQR       = CH_SQUARE    ; square of what stands before it
TK_SQRT      = CH_ROOT      ; square root; opens a parenthesis ("√(")
TK_ANS       = 0x85         ; the last result ("Ans")
TK_LAST      = TK_ANS

DEPTH_MAX    = 24           ; open parentheses at most

; evaluate: computes the v_expr_len items at v_expr.
;   Out: R0 = ERR_*; with ERR_NONE the value is in v_result.  Changes R0-R7.
evaluate:
        PUSHL #8
        PUSH QR8
        MOV ER0, SP
        ST ER0, [v_eval_sp]
        MOVW ER0, #v_expr
        ST ER0, [v_pos]
        LD R2, [v_expr_len]     ; a 0 item ends the expression
        MOV R3, #0
        ADD ER2, ER0
        MOV R0, #0
        ST R0, [ER2]
        MOVW ER0, #v_vstack
        ST ER0, [v_vsp]
        MOV R0, #0
        ST R0, [v_depth]
        CALL eval_expr
        CALL peek
        BNE eval_syntax         ; something is left over
        LD ER2, [v_vsp]
        ADD ER2, #-NUM_SIZE
        MOVW ER0, #v_result
        CALL num_copy
        MOV R0, #ERR_NONE
eval_return:
        POP QR8
        POPL #2

; eval_fail: ends the evaluation with the error R0, from any depth.
eval_syntax:
        MOV R0, #ERR_SYNTAX
eval_fail:
        LD ER2, [v_eval_sp]
        MOV SP, ER2
        BAL eval_return

; peek: R0 = the next item (0 at the end, Z set then).  Changes R0, R2-R3.
peek:
        LD ER2, [v_pos]
        LD R0, [ER2]
        RT

; advance: moves past the next item.  Changes R2-R3.
advance:
        LD ER2, [v_pos]
        ADD ER2, #1
        ST ER2, [v_pos]
        RT

; push_slot: a new record on the value stack.  Out: ER0 = its address.
;   Changes R0-R3.
push_slot:
        LD ER0, [v_vsp]
        MOVW ER2, #v_vstack + VSTACK_SIZE * NUM_SIZE
        CMP ER0, ER2
        BEQ .full
        MOV ER2, ER0
        ADD ER2, #NUM_SIZE
        ST ER2, [v_vsp]
        RT
.full:  MOV R0, #ERR_DEPTH
        BAL eval_fail

; apply2: a := fn(a, b) for the two records on top of the stack (b on top),
; b dropped. ER0 = the routine (num_add ...).  Changes R0-R7.
apply2:
        PUSHL #8
        MOV ER4, ER0
        LD ER2, [v_vsp]
        ADD ER2, #-NUM_SIZE
        ST ER2, [v_vsp]
        MOV ER0, ER2
        ADD ER0, #-NUM_SIZE
        CALL ER4
        CMP R0, #ERR_NONE
        BNE eval_fail
        POPL #2

; apply1: a := fn(a) for the record on top.  ER0 = the routine.
;   Changes R0-R7.
apply1:
        PUSHL #8
        MOV ER4, ER0
        LD ER0, [v_vsp]
        ADD ER0, #-NUM_SIZE
        CALL ER4
        CMP R0, #ERR_NONE
        BNE eval_fail
        POPL #2

eval_expr:
        PUSHL #8
        CALL eval_term
.loop:  CALL peek
        CMP R0, #'+'
        BEQ .add
        CMP R0, #'-'
        BEQ .sub
        POPL #2
.add:   CALL advance
        CALL eval_term
        MOVW ER0, #num_add
        CALL apply2
        BAL .loop
.sub:   CALL advance
        CALL eval_term
        MOVW ER0, #num_sub
        CALL apply2
        BAL .loop

eval_term:
        PUSHL #8
        CALL eval_factor
.loop:  CALL peek
        CMP R0, #TK_MUL
        BEQ .mul
        CMP R0, #TK_DIV
        BEQ .div
        CMP R0, #'('
        BEQ .times
        CMP R0, #TK_SQRT
        BEQ .times
        CMP R0, #TK_ANS
        BEQ .times
        POPL #2
.mul:   CALL advance
.times: CALL eval_factor
        MOVW ER0, #num_mul
        CALL apply2
        BAL .loop
.div:   CALL advance
        CALL eval_factor
        MOVW ER0, #num_div
        CALL apply2
        BAL .loop

eval_factor:
        PUSHL #8
        PUSH ER8
        MOV R8, #0              ; odd: negative
.neg:   CALL peek
        CMP R0, #TK_NEG
        BNE .value
        CALL advance
        XOR R8, #1
        BAL .neg
.value: CALL eval_postfix
        CMP R8, #0
        BEQ .done
        LD ER0, [v_vsp]
        ADD ER0, #-NUM_SIZE
        CALL num_neg
.done:  POP ER8
        POPL #2

eval_postfix:
        PUSHL #8
        CALL eval_primary
.loop:  CALL peek
        CMP R0, #TK_SQR
        BNE .done
        CALL advance
        MOVW ER0, #num_sqr
        CALL apply1
        BAL .loop
.done:  POPL #2

eval_primary:
        PUSHL #8
        CALL peek
        BEQ .syntax
        CMP R0, #'('
        BEQ .paren
        CMP R0, #TK_SQRT
        BEQ .root
        CMP R0, #TK_ANS
        BEQ .ans
        CMP R0, #'.'
        BEQ .number
        CMP R0, #TK_EXP
        BEQ .number
        CMP R0, #'0'
        BC .syntax
        CMP R0, #'9' + 1
        BNC .syntax
.number:
        CALL push_slot
        MOV ER2, ER0
        LD ER0, [v_pos]
        CALL num_parse
        ST ER0, [v_pos]
        MOV R0, R2
        CMP R0, #ERR_NONE
        BNE .fail
        POPL #2
.ans:   CALL advance
        CALL push_slot
        MOVW ER2, #v_ans
        CALL num_copy
        POPL #2
.paren: CALL inner
        POPL #2
.root:  CALL inner
        MOVW ER0, #num_sqrt
        CALL apply1
        POPL #2
.syntax:
        MOV R0, #ERR_SYNTAX
.fail:  JMP eval_fail

; inner: the opening item, a whole expression and its closing parenthesis
; (which may be missing at the end).  Changes R0-R7.
inner:
        PUSHL #8
        CALL advance
        LD R0, [v_depth]
        ADD R0, #1
        ST R0, [v_depth]
        CMP R0, #DEPTH_MAX + 1
        BEQ .deep
        CALL eval_expr
        CALL peek
        BEQ .closed
        CMP R0, #')'
        BNE .syntax
        CALL advance
.closed:
        LD R0, [v_depth]
        ADD R0, #-1
        ST R0, [v_depth]
        POPL #2
.deep:  MOV R0, #ERR_DEPTH
        JMP eval_fail
.syntax:
        MOV R0, #ERR_SYNTAX
        JMP eval_fail
