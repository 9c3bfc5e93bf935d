; Texts in memory: length, copying, number formatting.

; str_len: length of a NUL-terminated text.
;   ER0 = data address.  Out: R0 = length (0-255).  Changes R0-R3.
str_len:
        MOV ER2, ER0
        MOV R0, #0
.next:  LD R1, [ER2]            ; Z set by a 0 byte
        BEQ .done
        ADD R0, #1
        ADD ER2, #1
        BAL .next
.done:  RT

; str_copy: copies a NUL-terminated text (without its NUL).
;   ER0 = target, ER2 = source (data addresses).
;   Out: ER0 = target address after the copied text (its NUL is written
;   there).  Changes R0-R4.
str_copy:
.next:  LD R4, [ER2]
        ST R4, [ER0]
        BEQ .done               ; the NUL is copied, but ER0 stays on it
        ADD ER0, #1
        ADD ER2, #1
        BAL .next
.done:  RT

; put_char: appends one character to a text being composed.
;   ER0 = target, R2 = character.  Out: ER0 moved on, NUL written after it.
;   Changes R0-R3.
put_char:
        ST R2, [ER0]
        ADD ER0, #1
        MOV R3, #0
        ST R3, [ER0]
        RT

; put_hex8: appends a byte as two lower-case hexadecimal digits.
;   ER0 = target, R2 = byte.  Out: ER0 moved on.  Changes R0-R5.
put_hex8:
        PUSHL #8
        MOV R5, R2
        SRL R2, #4
        CALL .digit
        MOV R2, R5
        AND R2, #0x0F
        CALL .digit
        POPL #2
.digit: CMP R2, #10             ; 0-9 -> '0'-'9', 10-15 -> 'a'-'f'
        BC .dec
        ADD R2, #'a' - 10 - '0'
.dec:   ADD R2, #'0'
        BAL put_char

; put_key_digit: appends the digit of a one-hot key mask: the bit index
; plus 1 ('1' for 0x01 ... '8' for 0x80; '0' for no bit).
;   ER0 = target, R2 = mask.  Out: ER0 moved on.  Changes R0-R4.
put_key_digit:
        MOV R4, #'0'
.count: CMP R2, #0
        BEQ .done
        SRL R2, #1
        ADD R4, #1
        BAL .count
.done:  MOV R2, R4
        BAL put_char

; put_text: appends a NUL-terminated text (str_copy under the name of the
; other put_ routines).  ER0 = target, ER2 = text.  Out: ER0 moved on.
;   Changes R0-R4.
put_text:
        BAL str_copy

; put_hex16: appends a word as four hexadecimal digits (put_hex8 of its
; high byte, then of its low byte).
;   ER0 = target, ER2 = value.  Out: ER0 moved on.  Changes R0-R5.
put_hex16:
        PUSHL #8
        PUSH R2
        MOV R2, R3
        CALL put_hex8
        POP R2
        CALL put_hex8
        POPL #2

; mem_copy: copies R4 bytes (1-255) from ER2 to ER0.  Changes R0-R5.
mem_copy:
.next:  LD R5, [ER2]
        ST R5, [ER0]
        ADD ER0, #1
        ADD ER2, #1
        ADD R4, #-1
        BNE .next
        RT

; put_decimal: appends a word as a decimal number without leading zeros.
;   ER0 = target, ER2 = value.  Out: ER0 moved on.  Changes R0-R7.
put_decimal:
        PUSHL #8
        PUSH ER8
        MOV ER8, ER0
        MOV R6, #0              ; digits on the stack
.split: MOV R4, #10             ; ER2 = ER2 / 10, remainder in R4
        DIV ER2, R4
        PUSH R4
        ADD R6, #1
        MOV ER4, ER2
        MOV R0, R4
        OR R0, R5
        BNE .split
        MOV ER0, ER8
.put:   POP R2
        ADD R2, #'0'
        PUSH R6
        CALL put_char
        POP R6
        ADD R6, #-1
        BNE .put
        POP ER8
        POPL #2
