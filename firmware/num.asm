; Decimal numbers: 15 significant digits and an exponent, computed by the
; BCD unit.
;
; A number record (NUM_SIZE = 12 bytes, at an even address):
;   +0      sign: 0 positive, 1 negative
;   +1      0
;   +2, +3  exponent X (signed word): the value is d1.d2d3...d15 x 10^X
;   +4-+11  the digits in the layout of bytes 4-11 of a BCD register: d1 is
;           digit 22 (low half of byte 11), d15 digit 8 (low half of byte 4);
;           digit 23 is 0.
; Zero is all 0. Any other value has d1 > 0, so byte 11 is 0 only for zero.
; Exponents run from -99 to 99; a smaller result becomes 0, a larger one is
; the error ERR_RANGE.
;
; The arithmetic works on BCD register 0 as a 24-digit integer R with the
; exponent v_wexp and the sign v_wsign: the value is R x 10^(v_wexp - 22), so
; a record loaded into the register (num_to_reg) keeps its exponent, and the
; 8 digits below the record's digits hold what a result has beyond 15 digits.
; num_finish rounds R half away from zero to 15 digits and stores it.

NUM_SIGN     = 0
NUM_EXP      = 2
NUM_DIGITS   = 4            ; offset of the digit bytes
NUM_TOP      = 11           ; the byte that holds d1

EXP_MAX      = 99

ERR_NONE     = 0
ERR_DIV0     = 1            ; division by zero
ERR_RANGE    = 2            ; a result beyond the exponent range
ERR_ROOT     = 3            ; square root of a negative number
ERR_SYNTAX   = 4            ; the expression is malformed
ERR_DEPTH    = 5            ; parentheses nested too deeply

SQRT_DIGITS  = 17           ; digits of a root before rounding

        .ALIGN 2
num_one:                        ; the record of 1
        .DB 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01

; num_zero: sets the record at ER0 to 0.  Changes R2-R3.
num_zero:
        MOV ER2, #0
        ST ER2, [ER0]
        ST ER2, [ER0+2]
        ST ER2, [ER0+4]
        ST ER2, [ER0+6]
        ST ER2, [ER0+8]
        ST ER2, [ER0+10]
        RT

; num_copy: copies the record at ER2 to ER0.  Changes R4-R5.
num_copy:
        LD ER4, [ER2]
        ST ER4, [ER0]
        LD ER4, [ER2+2]
        ST ER4, [ER0+2]
        LD ER4, [ER2+4]
        ST ER4, [ER0+4]
        LD ER4, [ER2+6]
        ST ER4, [ER0+6]
        LD ER4, [ER2+8]
        ST ER4, [ER0+8]
        LD ER4, [ER2+10]
        ST ER4, [ER0+10]
        RT

; num_neg: changes the sign of the record at ER0 (0 stays 0).  Changes R2.
num_neg:
        LD R2, [ER0+NUM_TOP]
        BEQ .done
        LD R2, [ER0+NUM_SIGN]
        XOR R2, #1
        ST R2, [ER0+NUM_SIGN]
.done:  RT

; num_to_reg: loads the digits of the record at ER0 into BCD register R2
; (bytes 4-11), its digits 0-7 cleared.  Changes R4-R7.
num_to_reg:
        PUSHL #8
        PUSH XR0
        MOV R4, R2              ; ER0 = BCD_REG0 + 32 r
        SLL R4, #5
        ADD R4, #lo(BCD_REG0)
        MOV R5, #hi(BCD_REG0)
        MOV ER2, ER0
        MOV ER0, ER4
        CALL num_copy
        MOV ER4, #0             ; sign and exponent landed on digits 0-7
        ST ER4, [ER0]
        ST ER4, [ER0+2]
        POP XR0
        POPL #2

; bcd_shift: shifts a BCD register by 1-32 digits, 0 entering (0 digits: no
; change).  R0 = digits, R1 = BCD_SHIFT_UP or BCD_SHIFT_DOWN | register.
;   Changes R0.
bcd_shift:
        CMP R0, #0
        BEQ .done
        ADD R0, #-1
        ST R0, [BCD_LOOP]
        ST R1, [BCD_MACRO]
.done:  RT

; num_finish: rounds the working value (BCD register 0, v_wexp, v_wsign) to
; 15 digits and stores it into the record at ER0.
;   Out: R0 = ERR_NONE or ERR_RANGE (the record is then unchanged).
;   Changes R0-R7.
num_finish:
        PUSHL #8
        PUSH ER8
        MOV ER8, ER0
        MOV R0, #BCD_COUNT | 0
        ST R0, [BCD_CMD]
        LD R0, [BCD_HIGH_ZEROS]
        CMP R0, #BCD_DIGITS
        BEQ .zero
        CALL finish_align       ; d1 to digit 22
        ; Half away from zero: 5 added at digit 7, the highest digit cut.
        MOV R0, #BCD_SET | 1
        ST R0, [BCD_CMD]
        MOV R0, #0x50
        ST R0, [BCD_REG1 + 3]
        MOV R0, #BCD_ADD | (1 << 2) | 0
        ST R0, [BCD_CMD]
        MOV R0, #BCD_COUNT | 0
        ST R0, [BCD_CMD]
        LD R0, [BCD_HIGH_ZEROS]
        CALL finish_align       ; 9.99...95 became 10.0...: down one digit
        MOV ER0, #0
        ST ER0, [BCD_REG0]
        ST ER0, [BCD_REG0 + 2]
        LD ER0, [v_wexp]
        MOVW ER2, #EXP_MAX
        CMP ER0, ER2
        BGT .range
        MOVW ER2, #-EXP_MAX
        CMP ER0, ER2
        BLT .zero               ; too small: 0
        ; Bytes 4-11 of register 0, then the sign and the exponent.
        PUSH ER0
        MOV ER0, ER8
        MOVW ER2, #BCD_REG0
        CALL num_copy
        POP ER0
        ST ER0, [ER8+NUM_EXP]
        LD R2, [v_wsign]
        MOV R3, #0
        ST ER2, [ER8+NUM_SIGN]
        MOV R0, #ERR_NONE
        BAL .done
.zero:  MOV ER0, ER8
        CALL num_zero
        MOV R0, #ERR_NONE
        BAL .done
.range: MOV R0, #ERR_RANGE
.done:  POP ER8
        POPL #2

; finish_align: shifts register 0 so that its highest non-zero digit is
; digit 22, and corrects v_wexp.  R0 = its high zero count (0-23).
;   Changes R0-R3.
finish_align:
        PUSHL #8
        CMP R0, #1
        BEQ .done
        BC .down                ; count 0: digit 23 is used
        ADD R0, #-1             ; up by count - 1 digits
        MOV R2, R0
        MOV R1, #BCD_SHIFT_UP | 0
        CALL bcd_shift
        LD ER0, [v_wexp]
        MOV R3, #0
        SUB R0, R2
        SUBC R1, R3
        ST ER0, [v_wexp]
        BAL .done
.down:  MOV R0, #BCD_DOWN | 0
        ST R0, [BCD_CMD]
        LD ER0, [v_wexp]
        ADD ER0, #1
        ST ER0, [v_wexp]
.done:  POPL #2

; num_add: a := a + b.  ER0 = a, ER2 = b (records; b may be a).
;   Out: R0 = ERR_NONE or ERR_RANGE.  Changes R0-R7.
num_add:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0            ; a, the result
        MOV ER10, ER2           ; b
        LD R0, [ER10+NUM_TOP]
        BEQ .keep               ; b = 0
        LD R0, [ER8+NUM_TOP]
        BNE .both
        MOV ER0, ER8            ; a = 0: the sum is b
        MOV ER2, ER10
        CALL num_copy
.keep:  MOV R0, #ERR_NONE
        BAL .done
.both:  ; ER12 = the record with the larger exponent, ER14 the other
        MOV ER12, ER8
        MOV ER14, ER10
        LD ER0, [ER8+NUM_EXP]
        LD ER2, [ER10+NUM_EXP]
        CMP ER0, ER2
        BGE .ordered
        MOV ER12, ER10
        MOV ER14, ER8
.ordered:
        LD ER0, [ER12+NUM_EXP]
        ST ER0, [v_wexp]
        MOV ER0, ER12
        MOV R2, #0
        CALL num_to_reg
        MOV ER0, ER14
        MOV R2, #1
        CALL num_to_reg
        LD ER0, [ER12+NUM_EXP]  ; ER0 = the exponents' difference (0 or more)
        LD ER2, [ER14+NUM_EXP]
        SUB R0, R2
        SUBC R1, R3
        CALL align_reg1
        LD R0, [ER12+NUM_SIGN]
        ST R0, [v_wsign]
        LD R1, [ER14+NUM_SIGN]
        CMP R0, R1
        BNE .differ
        MOV R0, #BCD_ADD | (1 << 2) | 0
        ST R0, [BCD_CMD]
        BAL .finish
.differ:
        MOV R0, #BCD_SUB | (1 << 2) | 0
        ST R0, [BCD_CMD]
        TB [BCD_STATUS].BCD_CARRY
        BEQ .finish             ; no borrow: the larger magnitude came first
        ; Register 0 holds 10^24 - (|Q| - |P|): negate it, the sign is Q's.
        MOV R0, #BCD_SET | 1
        ST R0, [BCD_CMD]
        MOV R0, #BCD_SUB | (0 << 2) | 1
        ST R0, [BCD_CMD]
        MOV R0, #BCD_COPY | (1 << 2) | 0
        ST R0, [BCD_CMD]
        LD R0, [ER14+NUM_SIGN]
        ST R0, [v_wsign]
.finish:
        MOV ER0, ER8
        CALL num_finish
.done:  POP QR8
        POPL #2

; align_reg1: shifts BCD register 1 down by ER0 digits (the difference of
; two exponents). A non-zero digit shifted out leaves digit 0 odd, so that a
; sum or difference never looks exactly half-way to the rounding.
;   Changes R0-R5.
align_reg1:
        PUSHL #8
        CMP R1, #0
        BNE .all                ; 256 digits or more
        CMP R0, #0
        BEQ .done
        CMP R0, #BCD_DIGITS
        BNC .all
        MOV R4, R0
        MOV R0, #BCD_COUNT | 1
        ST R0, [BCD_CMD]
        LD R5, [BCD_LOW_ZEROS]
        MOV R0, R4
        MOV R1, #BCD_SHIFT_DOWN | 1
        CALL bcd_shift
        CMP R5, R4
        BNC .done               ; only zeros went out
.sticky:
        LD R0, [BCD_REG1]
        OR R0, #1
        ST R0, [BCD_REG1]
.done:  POPL #2
.all:   MOV R0, #BCD_SET | 1
        ST R0, [BCD_CMD]
        BAL .sticky

; num_sub: a := a - b.  ER0 = a, ER2 = b.  Out: R0 as num_add.
;   Changes R0-R7.
num_sub:
        PUSHL #8
        PUSH ER0
        MOVW ER0, #v_tmp
        CALL num_copy
        CALL num_neg
        MOV ER2, ER0
        POP ER0
        CALL num_add
        POPL #2

; num_mul: a := a x b.  ER0 = a, ER2 = b (b may be a).
;   Out: R0 = ERR_NONE or ERR_RANGE.  Changes R0-R7.
; The 15-digit integers of both go to the bottom of registers 1 and 0; the
; multiplication macro leaves the product's high digits in register 1 and
; its 14 low digits at the top of register 0, and one shift with fill puts
; the 24 highest digits of the product together in register 1.
num_mul:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0
        MOV ER10, ER2
        LD R0, [ER8+NUM_TOP]
        BEQ .zero
        LD R0, [ER10+NUM_TOP]
        BEQ .zero
        LD ER0, [ER8+NUM_EXP]
        LD ER2, [ER10+NUM_EXP]
        ADD ER0, ER2
        ST ER0, [v_wexp]
        MOV R0, #1              ; multiplicand a in register 1, multiplier b in 0
        CALL num_pair
        MOV R0, #14             ; 15 multiplier digits
        ST R0, [BCD_LOOP]
        MOV R0, #BCD_MUL
        ST R0, [BCD_MACRO]
        MOV R0, #BCD_UP_FILL | (3 << 2) | 1
        ST R0, [BCD_CMD]
        MOV R0, #BCD_COPY | (1 << 2) | 0
        ST R0, [BCD_CMD]
        MOV ER0, ER8
        CALL num_finish
        BAL .done
.zero:  MOV ER0, ER8
        CALL num_zero
        MOV R0, #ERR_NONE
.done:  POP QR8
        POPL #2

; num_pair: the common start of a x b and a / b (records at ER8, ER10): the
; sign of the result in v_wsign, the 15-digit integer of a at the bottom of
; BCD register R0 and that of b at the bottom of register 1 - R0.
;   Changes R0-R7.
num_pair:
        PUSHL #8
        MOV R3, R0
        LD R0, [ER8+NUM_SIGN]
        LD R1, [ER10+NUM_SIGN]
        XOR R0, R1
        ST R0, [v_wsign]
        MOV ER0, ER8
        MOV R2, R3
        CALL num_to_reg
        MOV ER0, ER10
        MOV R2, R3
        XOR R2, #1
        CALL num_to_reg
        MOV R0, #BCD_DOWN | (3 << 2) | 0
        ST R0, [BCD_CMD]
        MOV R0, #BCD_DOWN | (3 << 2) | 1
        ST R0, [BCD_CMD]
        POPL #2

; num_div: a := a / b.  ER0 = a, ER2 = b (b may be a).
;   Out: R0 = ERR_NONE, ERR_DIV0 (b = 0) or ERR_RANGE.  Changes R0-R7.
; The division macro computes 17 quotient digits of the two 15-digit
; integers: the quotient of d1.d2... / e1.e2... x 10^16.
num_div:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0
        MOV ER10, ER2
        LD R0, [ER10+NUM_TOP]
        BEQ .div0
        LD R0, [ER8+NUM_TOP]
        BEQ .zero
        LD ER0, [ER8+NUM_EXP]   ; the quotient's 17 digits: X = Xa - Xb + 6
        LD ER2, [ER10+NUM_EXP]
        SUB R0, R2
        SUBC R1, R3
        ADD ER0, #6
        ST ER0, [v_wexp]
        MOV R0, #0              ; dividend a in register 0, divisor b in 1
        CALL num_pair
        MOV R0, #16             ; 17 quotient digits
        ST R0, [BCD_LOOP]
        MOV R0, #BCD_DIV
        ST R0, [BCD_MACRO]
        MOV ER0, ER8
        CALL num_finish
        BAL .done
.div0:  MOV R0, #ERR_DIV0
        BAL .done
.zero:  MOV ER0, ER8
        CALL num_zero
        MOV R0, #ERR_NONE
.done:  POP QR8
        POPL #2

; num_sqr: a := a x a.  ER0 = a.  Out: R0 as num_mul.  Changes R0-R7.
num_sqr:
        MOV ER2, ER0
        BAL num_mul

; num_sqrt: a := square root of a.  ER0 = a.
;   Out: R0 = ERR_NONE or ERR_ROOT (a < 0).  Changes R0-R7.
; Digit by digit: the remainder takes the radicand's digits two at a time
; (a shift of register 1 with the top of register 0 entering), and each
; root digit d is the number of odd steps t, t + 2, ... that the remainder
; can give, where t = 20 x (root so far) + 1. Register 2 holds t, register 3
; the step. Seventeen digits, then rounded.
num_sqrt:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0
        LD R0, [ER8+NUM_TOP]
        BEQ .ok                 ; the root of 0 is 0
        LD R0, [ER8+NUM_SIGN]
        BNE .negative
        ST R0, [v_wsign]
        MOV ER0, ER8
        MOV R2, #0
        CALL num_to_reg
        ; X even: the root of d1.d2... x 10^X is that of d1.d2... x 10^(X/2);
        ; X odd: that of d1d2.d3... x 10^((X-1)/2). Either way the exponent
        ; is X >> 1 (rounded down) and the first pair is digits 23-22.
        LD ER0, [ER8+NUM_EXP]
        TB R0.0
        BEQ .even
        MOV R2, #BCD_UP | 0
        ST R2, [BCD_CMD]
.even:  SRLC R0, #1              ; ER0 >> 1, the sign kept
        SRA R1, #1
        ST ER0, [v_wexp]
        MOV R0, #BCD_SET | 1    ; remainder 0
        ST R0, [BCD_CMD]
        MOV R0, #BCD_SET | (1 << 2) | 2 ; t = 1
        ST R0, [BCD_CMD]
        MOV R10, #0             ; digits found
.digit: MOV R0, #BCD_UP_FILL | (1 << 2) | 1 ; remainder x 100 + the next pair
        ST R0, [BCD_CMD]
        MOV R0, #BCD_UP | (1 << 2) | 0      ; the pair is used
        ST R0, [BCD_CMD]
        MOV R0, #BCD_SET | (2 << 2) | 3     ; step 2
        ST R0, [BCD_CMD]
        MOV R11, #0             ; the digit
.try:   MOV R0, #BCD_SUB | (2 << 2) | 1
        ST R0, [BCD_CMD]
        TB [BCD_STATUS].BCD_CARRY
        BNE .over
        MOV R0, #BCD_ADD | (3 << 2) | 2
        ST R0, [BCD_CMD]
        ADD R11, #1
        BAL .try
.over:  MOV R0, #BCD_ADD | (2 << 2) | 1     ; undo the step that did not fit
        ST R0, [BCD_CMD]
        MOV R0, R10
        MOV R1, #0
        ST R11, [ER0+v_digits]
        ; t = 10 (t - 1) + 1 = 20 x (the root with its new digit) + 1
        MOV R0, #BCD_SET | (1 << 2) | 3
        ST R0, [BCD_CMD]
        MOV R0, #BCD_SUB | (3 << 2) | 2
        ST R0, [BCD_CMD]
        MOV R0, #BCD_UP | 2
        ST R0, [BCD_CMD]
        MOV R0, #BCD_ADD | (3 << 2) | 2
        ST R0, [BCD_CMD]
        ADD R10, #1
        CMP R10, #SQRT_DIGITS
        BNE .digit
        ; The root's digits into register 0 from digit 22 down.
        MOV R0, #BCD_SET | 0
        ST R0, [BCD_CMD]
        LD R0, [v_digits]
        ST R0, [BCD_REG0 + 11]
        MOVW ER2, #v_digits + 1
        MOVW ER4, #BCD_REG0 + 10
.pack:  LD R0, [ER2]
        SLL R0, #4
        LD R1, [ER2+1]
        OR R0, R1
        ST R0, [ER4]
        ADD ER2, #2
        ADD ER4, #-1
        MOV R0, R4
        CMP R0, #lo(BCD_REG0 + 2)
        BNE .pack
        MOV ER0, ER8
        CALL num_finish
        BAL .done
.negative:
        MOV R0, #ERR_ROOT
        BAL .done
.ok:    MOV R0, #ERR_NONE
.done:  POP QR8
        POPL #2

; num_parse: reads a number from the items at ER0 (see calc.asm): digits
; with at most one decimal point, then optionally TK_EXP, a sign (TK_NEG,
; '-' or '+') and the exponent's digits. TK_EXP with nothing before it
; stands for 1 x 10^... Digits beyond the 23rd significant one are cut
; before the rounding to 15 digits.
;   ER0 = first item, ER2 = record.
;   Out: ER0 = the item after the number, R2 = ERR_NONE, ERR_SYNTAX or
;   ERR_RANGE.  Changes R0-R7.
num_parse:
        PUSHL #8
        PUSH QR8
        PUSH ER2
        MOV ER8, ER0            ; the next item
        MOV R0, #BCD_SET | 0
        ST R0, [BCD_CMD]
        MOV R10, #22            ; where the next significant digit goes (below 0: cut)
        MOV R11, #0             ; bit 0 a digit seen, bit 1 a significant one, bit 2 the point
        MOV ER12, #-1           ; the exponent X
.next:  LD R0, [ER8]
        CMP R0, #'.'
        BEQ .point
        CMP R0, #'0'
        BC .mantissa_end
        CMP R0, #'9' + 1
        BNC .mantissa_end
        ADD R0, #-'0'
        OR R11, #1
        TB R11.1
        BNE .significant
        CMP R0, #0
        BNE .first
        TB R11.2                ; a leading zero; after the point it lowers X
        BEQ .skip
        ADD ER12, #-1
        BAL .skip
.first: OR R11, #2
.significant:
        TB R11.2
        BNE .place
        ADD ER12, #1            ; a digit before the point raises X
.place: TB R10.7
        BNE .skip               ; beyond the 23rd digit
        MOV R2, R10             ; ER2 = byte of the digit
        SRL R2, #1
        MOV R3, #0
        LD R1, [ER2+BCD_REG0]
        TB R10.0
        BEQ .low
        SLL R0, #4
.low:   OR R1, R0
        ST R1, [ER2+BCD_REG0]
        ADD R10, #-1
.skip:  ADD ER8, #1
        BAL .next
.point: TB R11.2
        BNE .syntax             ; a second point
        OR R11, #4
        ADD ER8, #1
        BAL .next
.mantissa_end:
        CMP R0, #TK_EXP
        BNE .check
        CMP R11, #0
        BNE .exponent
        MOV R0, #0x01           ; nothing before the exponent: 1
        ST R0, [BCD_REG0 + 11]
        MOV R11, #3
        MOV ER12, #0
.exponent:
        ADD ER8, #1
        MOV R6, #0              ; 1: a negative exponent
        LD R0, [ER8]
        CMP R0, #TK_NEG
        BEQ .minus
        CMP R0, #'-'
        BEQ .minus
        CMP R0, #'+'
        BNE .exp_start
        BAL .sign
.minus: MOV R6, #1
.sign:  ADD ER8, #1
.exp_start:
        MOV ER14, #0            ; the exponent's value, held at 9999 at most
        MOV R7, #0              ; its digits
.exp_digit:
        LD R0, [ER8]
        CMP R0, #'0'
        BC .exp_end
        CMP R0, #'9' + 1
        BNC .exp_end
        ADD R0, #-'0'
        MOV R1, #0
        MOV R7, #1
        MOVW ER2, #1000
        CMP ER14, ER2
        BGE .exp_big
        MOV ER2, ER14           ; ER14 = 10 x ER14 + digit
        ADD ER14, ER14
        ADD ER14, ER14
        ADD ER14, ER2
        ADD ER14, ER14
        ADD ER14, ER0
        BAL .exp_next
.exp_big:
        MOVW ER14, #9999
.exp_next:
        ADD ER8, #1
        BAL .exp_digit
.exp_end:
        CMP R7, #0
        BEQ .syntax
        CMP R6, #0
        BNE .exp_sub
        ADD ER12, ER14
        BAL .check
.exp_sub:
        SUB R12, R14
        SUBC R13, R15
.check: TB R11.0
        BEQ .syntax             ; no digit at all
        TB R11.1
        BEQ .zero               ; zeros only
        ST ER12, [v_wexp]
        MOV R0, #0
        ST R0, [v_wsign]
        POP ER0
        CALL num_finish
        MOV R2, R0
        BAL .done
.zero:  POP ER0
        CALL num_zero
        MOV R2, #ERR_NONE
        BAL .done
.syntax:
        POP ER0
        MOV R2, #ERR_SYNTAX
.done:  MOV ER0, ER8
        POP QR8
        POPL #2

; num_digits: the 15 digits of the record at ER0 into v_digits (d1 first).
;   Out: R0 = significant digits (1-15; trailing zeros not counted, 1 for
;   zero).  Changes R0-R7.
num_digits:
        LD R2, [ER0+NUM_TOP]
        ST R2, [v_digits]
        MOVW ER2, #v_digits + 1
        MOV ER4, ER0
        ADD ER4, #NUM_TOP - 1
        MOV R6, #7              ; bytes 10-4, two digits each
.split: LD R1, [ER4]
        MOV R7, R1
        SRL R7, #4
        ST R7, [ER2]
        AND R1, #0x0F
        ST R1, [ER2+1]
        ADD ER2, #2
        ADD ER4, #-1
        ADD R6, #-1
        BNE .split
        MOV R0, #15
.trim:  CMP R0, #1
        BEQ .done
        MOV R2, R0
        MOV R3, #0
        LD R1, [ER2+v_digits-1]
        BNE .done
        ADD R0, #-1
        BAL .trim
.done:  RT

; put_digits: appends digits R4 to R5 - 1 of v_digits as characters.
;   ER0 = target.  Out: ER0 moved on.  Changes R0-R4.
put_digits:
        PUSHL #8
.next:  CMP R4, R5
        BNC .done
        MOV R2, R4
        MOV R3, #0
        LD R2, [ER2+v_digits]
        ADD R2, #'0'
        CALL put_char
        ADD R4, #1
        BAL .next
.done:  POPL #2

; num_format: the record at ER0 as it is shown: plain ("-12.5",
; "0.000125") when its exponent lies in -9..14, else with an exponent
; ("1.5E20", "-2E-12"); trailing zeros of the 15 digits are left out.
;   ER0 = record, ER2 = text.  Out: ER0 = the text's end (its NUL).
;   Changes R0-R7.
num_format:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0
        MOV ER10, ER2
        CALL num_digits
        MOV R12, R0             ; significant digits
        MOV ER0, ER10
        MOV R2, #0
        ST R2, [ER0]
        LD R2, [ER8+NUM_TOP]
        BNE .nonzero
        MOV R2, #'0'
        CALL put_char
        BAL .done
.nonzero:
        LD R2, [ER8+NUM_SIGN]
        BEQ .positive
        MOV R2, #'-'
        CALL put_char
.positive:
        LD ER14, [ER8+NUM_EXP]
        MOV ER4, #14
        CMP ER14, ER4
        BGT .sci
        MOV ER4, #-9
        CMP ER14, ER4
        BLT .sci
        TB R15.7
        BNE .small
        MOV R4, #0              ; the integer part: digits 0 to X
        MOV R5, R14
        ADD R5, #1
        CALL put_digits
        CMP R12, R5
        BLS .done               ; no fraction
        MOV R2, #'.'
        CALL put_char
        MOV R4, R5
        MOV R5, R12
        CALL put_digits
        BAL .done
.small: MOV R2, #'0'            ; "0." and -X-1 zeros before the digits
        CALL put_char
        MOV R2, #'.'
        CALL put_char
        MOV R13, R14
        XOR R13, #0xFF
.zeros: CMP R13, #0
        BEQ .fraction
        MOV R2, #'0'
        CALL put_char
        ADD R13, #-1
        BAL .zeros
.fraction:
        MOV R4, #0
        MOV R5, R12
        CALL put_digits
        BAL .done
.sci:   MOV R4, #0
        MOV R5, #1
        CALL put_digits
        CMP R12, #1
        BEQ .exp
        MOV R2, #'.'
        CALL put_char
        MOV R4, #1
        MOV R5, R12
        CALL put_digits
.exp:   MOV R2, #'E'
        CALL put_char
        TB R15.7
        BEQ .exp_digits
        MOV R2, #'-'
        CALL put_char
        NEG R14                 ; |X| is at most 99
.exp_digits:
        MOV R4, R14
        MOV R5, #0
        MOV R6, #10
        DIV ER4, R6             ; R4 tens, R6 ones
        CMP R4, #0
        BEQ .ones
        MOV R2, R4
        ADD R2, #'0'
        CALL put_char
.ones:  MOV R2, R6
        ADD R2, #'0'
        CALL put_char
.done:  POP QR8
        POPL #2

; num_format_long: the record at ER0 in 30 characters with 23 digits:
; sign (' ' or '-'), d1, '.', d2-d23 (d16-d23 are 0), 'E', the exponent's
; sign and three digits: " 6.6666666666666700000000E-001".
;   ER0 = record, ER2 = text (31 bytes).  Out: ER0 = the text's end.
;   Changes R0-R7.
num_format_long:
        PUSHL #8
        PUSH QR8
        MOV ER8, ER0
        MOV ER10, ER2
        CALL num_digits
        MOV ER0, ER10
        LD R4, [ER8+NUM_SIGN]
        MOV R2, #' '
        CMP R4, #0
        BEQ .sign
        MOV R2, #'-'
.sign:  CALL put_char
        MOV R4, #0
        MOV R5, #1
        CALL put_digits
        MOV R2, #'.'
        CALL put_char
        MOV R4, #1
        MOV R5, #15
        CALL put_digits
        MOV R12, #8
.pad:   MOV R2, #'0'
        CALL put_char
        ADD R12, #-1
        BNE .pad
        MOV R2, #'E'
        CALL put_char
        LD ER14, [ER8+NUM_EXP]
        MOV R2, #'+'
        TB R15.7
        BEQ .exp_sign
        MOV R2, #'-'
        NEG R14
.exp_sign:
        CALL put_char
        MOV R2, #'0'
        CALL put_char
        MOV R4, R14
        MOV R5, #0
        MOV R6, #10
        DIV ER4, R6
        MOV R2, R4
        ADD R2, #'0'
        CALL put_char
        MOV R2, R6
        ADD R2, #'0'
        CALL put_char
        POP QR8
        POPL #2
