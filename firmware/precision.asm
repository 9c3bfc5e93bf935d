; The precision-check mode: the host's test lines answered through data
; memory, without key requests.
;
; The host writes a line (NUL-terminated, at most 255 bytes) at PC_LINE,
; writes 0 to PC_STATUS and sets bit 0 of PC_FLAG. The firmware clears the
; flag and answers with PC_STATUS: 1 when the line is done, 0x0B when a
; chunk (text and NUL within 256 bytes) waits at PC_CHUNK; the host fetches
; it and asks again for the same line, without writing the line again. The
; chunk is always written before the status, and the status is never 0.
;
; The host may drop a line before its last answer (a cancelled run, a result
; file that cannot be written) and has no way to say so. Every host write
; puts a NUL within the line area (PC_LINE, PC_AREA bytes: its line's end),
; whatever bytes the line holds. So once a new line is taken (parsed,
; computed and copied for the screen), the whole area is filled with
; PC_TAKEN (0xFF), before the status: a request that finds the area all
; PC_TAKEN still continues the line, one that finds any other byte there
; (at least the NUL) has a new line written by the host, and whatever an
; earlier line still had to send is dropped.
;
; Lines:
;   "END"                 the end of a test file: status 1; the mode goes on,
;                         since a list of files sends one END after each file
;   empty, or starting with "//", "CP" or "TN"
;                         status 1, no chunk
;   "'" and a text        one chunk: the text as it is (any bytes) and "\n"
;   an expression         one chunk: the result as shown (or the error's
;                         text) and "\n"; the expression in plain characters
;                         (digits . E + - * / ( ) ^2 sqrt( Ans, blanks
;                         ignored), optionally ending with "="
;   an expression ending with "=="
;                         two chunks: the result as shown, then its 23-digit
;                         form (as in the answer record), each with "\n"
;
; A result becomes Ans and is shown on the main screen when the mode ends.
; Between requests the firmware polls AC (request 8) and pauses 10 ms
; (pause request); AC leaves the mode. While a run is going the host asks
; again within microseconds, so after each request served the firmware
; keeps watching the flag without the pause for a while (PC_FAST_ROUNDS
; rounds of PC_SPIN flag checks and an AC poll, some tens of milliseconds)
; and only then falls back to the pause: the idle mode costs as little as
; before.

PC_PAUSE     = 80           ; 10 ms
PC_FAST_ROUNDS = 4000       ; AC polls without the pause after a request (about 30 ms)
PC_SPIN      = 1000         ; flag checks between two of them
PC_LINE_MAX  = 255
Y_PC_LINES   = 14
Y_PC_CHUNKS  = 23
Y_PC_FILES   = 32
Y_PC_LAST    = 44

; precision_mode: serves the host's lines until AC.  Changes R0-R7.
precision_mode:
        PUSHL #8
        MOV R0, #0
        ST R0, [v_pc_left]
        MOV ER0, #0
        ST ER0, [v_pc_fast]
        ST ER0, [v_pc_lines]
        ST ER0, [v_pc_chunks]
        ST ER0, [v_pc_files]
        CALL lcd_clear_all
        CALL sym_draw
        MOV R0, #0
        MOV R1, #Y_TITLE
        MOVW ER2, #s_pc_title
        MOV R4, #GREY_BLACK
        CALL lcd_text
        MOV R0, #0
        MOV R1, #Y_ENTRY
        MOVW ER2, #s_pc_leave
        MOV R4, #GREY_DARK
        CALL lcd_text
        CALL pc_draw
.loop:  TB [PC_FLAG].0
        BEQ .idle
        RB [PC_FLAG].0
        CALL pc_serve
        CALL pc_draw
        MOVW ER0, #PC_FAST_ROUNDS
        ST ER0, [v_pc_fast]
        BAL .loop
.idle:  MOV R0, #REQ_AC_POLL
        CALL request
        DSR #MB_SEG
        LD R0, [off(MB_REQUEST)]
        CMP R0, #1
        BEQ .leave
        LD ER0, [v_pc_fast]     ; shortly after a request: no pause
        MOV R2, R0
        OR R2, R1
        BEQ .pause
        ADD ER0, #-1
        ST ER0, [v_pc_fast]
        CALL pc_spin
        BAL .loop
.pause: MOVW ER0, #PC_PAUSE
        ST R0, [SFR_PAUSE_LO]
        ST R1, [SFR_PAUSE_HI]
        MOV R0, #REQ_PAUSE
        CALL request
        BAL .loop
.leave: CALL screen_main
        POPL #2

; pc_spin: checks the request flag PC_SPIN times, or until it is set.
;   Changes R0, R1.
pc_spin:
        MOVW ER0, #PC_SPIN
.next:  TB [PC_FLAG].0
        BNE .done
        ADD ER0, #-1
        BNE .next
.done:  RT

; pc_serve: answers one request of the host.  Changes R0-R7.
pc_serve:
        PUSHL #8
        PUSH QR8
        CALL pc_is_taken
        BNE .continued
        MOV R0, #0              ; a new line: what the last one left is dropped
        ST R0, [v_pc_left]
        BAL .line
.continued:
        LD R0, [v_pc_left]
        BEQ .finished           ; the line's chunks are all fetched
        ADD R0, #-1
        ST R0, [v_pc_left]
        MOVW ER2, #v_chunk2
        CALL pc_send
        BAL .done
.line:  LD ER0, [v_pc_lines]
        ADD ER0, #1
        ST ER0, [v_pc_lines]
        MOV R0, #0              ; the line ends within its 256 bytes
        ST R0, [PC_LINE + PC_LINE_MAX]
        MOVW ER8, #PC_LINE
        MOVW ER2, #s_pc_end
        CALL pc_is_line
        BNE .not_end
        LD ER0, [v_pc_files]
        ADD ER0, #1
        ST ER0, [v_pc_files]
        BAL .taken
.not_end:
        LD R0, [ER8]
        BEQ .taken
        MOVW ER2, #s_pc_comment
        CALL pc_starts
        BEQ .taken
        MOVW ER2, #s_pc_cp
        CALL pc_starts
        BEQ .taken
        MOVW ER2, #s_pc_tn
        CALL pc_starts
        BEQ .taken
        LD R0, [ER8]
        CMP R0, #0x27           ; '
        BNE .expression
        MOVW ER0, #v_chunk1
        MOVW ER2, #PC_LINE + 1
        CALL put_text
        BAL .one
.expression:
        CALL pc_expression
        BAL .send
.one:   MOVW ER2, #s_pc_newline
        CALL put_text
.send:  CALL pc_take
        MOVW ER2, #v_chunk1
        CALL pc_send
        BAL .done
.taken: CALL pc_take
.finished:
        MOV R0, #PC_DONE
        ST R0, [PC_STATUS]
.done:  POP QR8
        POPL #2

; pc_is_taken: whether the line area holds the line taken last, that is
; whether all its PC_AREA bytes are still PC_TAKEN (a host write leaves at
; least its NUL there), read eight bytes at a time.
;   Out: Z clear when it does.  Changes R0-R8, EA.
pc_is_taken:
        LEA [PC_LINE]
        MOV R8, #PC_AREA / 8
.next:  LD QR0, [EA+]
        AND R0, R1
        AND R0, R2
        AND R0, R3
        AND R0, R4
        AND R0, R5
        AND R0, R6
        AND R0, R7
        CMP R0, #PC_TAKEN
        BNE .new
        ADD R8, #-1
        BNE .next
        MOV R0, #1              ; Z clear
        RT
.new:   MOV R0, #0              ; Z set: a line the host wrote
        RT

; pc_take: the new line at PC_LINE is done with: copied for the screen, and
; the whole line area filled with PC_TAKEN, its NUL included, eight bytes at
; a time.  Changes R0-R8, EA.
pc_take:
        PUSHL #8
        MOVW ER0, #v_pc_shown
        MOVW ER2, #PC_LINE
        CALL str_copy_line
        LEA [PC_LINE]
        MOV ER0, #-1            ; QR0: eight bytes of PC_TAKEN (0xFF)
        MOV ER2, #-1
        MOV ER4, #-1
        MOV ER6, #-1
        MOV R8, #PC_AREA / 8
.fill:  ST QR0, [EA+]
        ADD R8, #-1
        BNE .fill
        POPL #2

; pc_expression: computes the expression line at PC_LINE into v_chunk1 (and
; v_chunk2 with v_pc_left = 1 for "==").  Changes R0-R7.
pc_expression:
        PUSHL #8
        PUSH QR8
        ; Blanks and up to two '=' at the end are cut off; R8 = the '='s.
        MOVW ER0, #PC_LINE
        CALL str_len
        MOV R1, #0
        MOVW ER10, #PC_LINE     ; ER10 = the end of the line
        ADD ER10, ER0
        MOV R8, #0
.trim:  MOVW ER2, #PC_LINE
        CMP ER10, ER2
        BEQ .trimmed
        LD R0, [ER10-1]
        CMP R0, #' '
        BEQ .cut
        CMP R0, #'='
        BNE .trimmed
        CMP R8, #2
        BEQ .trimmed
        ADD R8, #1
.cut:   ADD ER10, #-1
        MOV R0, #0
        ST R0, [ER10]
        BAL .trim
.trimmed:
        CALL pc_read
        CMP R0, #ERR_NONE
        BNE .error
        CALL evaluate
        CMP R0, #ERR_NONE
        BNE .error
        MOVW ER0, #PC_LINE      ; the line is the data block's text
        CALL calc_take_result
        MOVW ER0, #v_caption
        MOVW ER2, #PC_LINE
        CALL str_copy_line
        MOVW ER0, #v_chunk1
        MOVW ER2, #v_message
        CALL put_text
        MOVW ER2, #s_pc_newline
        CALL put_text
        CMP R8, #2
        BNE .done
        MOVW ER0, #v_result
        MOVW ER2, #v_chunk2
        CALL num_format_long
        MOVW ER2, #s_pc_newline
        CALL put_text
        MOV R0, #1
        ST R0, [v_pc_left]
        BAL .done
.error: CALL error_text
        MOVW ER0, #v_chunk1
        CALL put_text
        MOVW ER2, #s_pc_newline
        CALL put_text
.done:  POP QR8
        POPL #2

; pc_read: the expression at PC_LINE in plain characters as items in
; v_expr. A line holds at most PC_LINE_MAX characters and each item takes
; one or more of them, so v_expr (EXPR_SIZE: the items and the 0 item that
; evaluate puts after them) takes the longest line whole.
;   Out: R0 = ERR_NONE or ERR_SYNTAX.  Changes R0-R7.
pc_read:
        PUSHL #8
        PUSH QR8
        MOVW ER8, #PC_LINE      ; the next character
        MOV R10, #0             ; items
        MOV R11, #0             ; the last item (0: none yet)
.next:  LD R0, [ER8]
        BEQ .end
        CMP R0, #' '
        BEQ .skip
        CMP R0, #'0'
        BC .other
        CMP R0, #'9' + 1
        BC .item                ; a digit
.other: CMP R0, #'.'
        BEQ .item
        CMP R0, #'('
        BEQ .item
        CMP R0, #')'
        BEQ .item
        CMP R0, #'+'
        BEQ .plus
        CMP R0, #'-'
        BEQ .minus
        MOV R1, #TK_MUL
        CMP R0, #'*'
        BEQ .as
        MOV R1, #TK_DIV
        CMP R0, #'/'
        BEQ .as
        MOV R1, #TK_EXP
        CMP R0, #'E'
        BEQ .as
        CMP R0, #'e'
        BEQ .as
        MOVW ER2, #s_p_sqr      ; "^2"
        MOV R1, #TK_SQR
        CALL pc_starts
        BEQ .word
        MOVW ER2, #s_p_sqrt     ; "sqrt("
        MOV R1, #TK_SQRT
        CALL pc_starts
        BEQ .word
        MOVW ER2, #s_i_ans      ; "Ans"
        MOV R1, #TK_ANS
        CALL pc_starts
        BEQ .word
.syntax:
        MOV R0, #ERR_SYNTAX
        BAL .done
.plus:  CMP R11, #TK_EXP        ; the sign of an exponent, else added
        BEQ .item
        CALL pc_after_value
        BNE .item
        BAL .skip               ; a plus sign in front of a value
.minus: CALL pc_after_value
        BNE .item               ; a subtraction
        MOV R0, #TK_NEG         ; a negative sign
        BAL .item
.as:    MOV R0, R1
.item:  CMP R10, #EXPR_SIZE - 1 ; no room left (a line never fills it)
        BEQ .syntax
        MOV R2, R10
        MOV R3, #0
        ST R0, [ER2+v_expr]
        MOV R11, R0
        ADD R10, #1
.skip:  ADD ER8, #1
        BAL .next
.word:  CMP R10, #EXPR_SIZE - 1
        BEQ .syntax
        MOV R0, R1              ; R2 = the word's length
        PUSH R2
        MOV R2, R10
        MOV R3, #0
        ST R0, [ER2+v_expr]
        POP R2
        MOV R11, R0
        ADD R10, #1
        MOV R3, #0
        ADD ER8, ER2
        BAL .next
.end:   ST R10, [v_expr_len]
        MOV R0, #ERR_NONE
.done:  POP QR8
        POPL #2

; pc_after_value: whether the last item R11 ends a value (a digit, '.',
; ')', TK_SQR or TK_ANS), so that a '-' after it subtracts.
;   Out: Z clear when it does.  Changes R2.
pc_after_value:
        MOV R2, R11
        CMP R2, #')'
        BEQ .yes
        CMP R2, #TK_SQR
        BEQ .yes
        CMP R2, #TK_ANS
        BEQ .yes
        CMP R2, #'.'
        BEQ .yes
        CMP R2, #'0'
        BC .no
        CMP R2, #'9' + 1
        BNC .no
.yes:   MOV R2, #1              ; Z clear
        RT
.no:    MOV R2, #0              ; Z set
        RT

; pc_starts: whether the text at ER8 starts with the text at ER2.
;   Out: Z set when it does, R2 = the length of the text at ER2.
;   Changes R0, R2-R7.
pc_starts:
        MOV ER4, ER8
        MOV R6, #0
.next:  LD R7, [ER2]
        BEQ .yes
        LD R0, [ER4]
        CMP R0, R7
        BNE .no
        ADD ER2, #1
        ADD ER4, #1
        ADD R6, #1
        BAL .next
.yes:   MOV R2, R6
        MOV R7, #0              ; Z set
        RT
.no:    MOV R7, #1              ; Z clear
        RT

; pc_is_line: whether the line at ER8 is exactly the text at ER2.
;   Out: Z set when it is.  Changes R2-R7.
pc_is_line:
        PUSHL #8
        CALL pc_starts
        BNE .done
        MOV R3, #0
        ADD ER2, ER8
        LD R7, [ER2]            ; nothing after it: Z set
.done:  POPL #2

; pc_send: a chunk to the host: the text at ER2 with its NUL into PC_CHUNK,
; then the status 0x0B.  Changes R0-R5.
pc_send:
        MOVW ER0, #PC_CHUNK
        MOV R5, #0              ; at most 255 characters and the NUL
.copy:  LD R4, [ER2]
        ST R4, [ER0]
        BEQ .sent
        ADD ER0, #1
        ADD ER2, #1
        ADD R5, #1
        CMP R5, #PC_LINE_MAX
        BNE .copy
        MOV R4, #0
        ST R4, [ER0]
.sent:  LD ER0, [v_pc_chunks]
        ADD ER0, #1
        ST ER0, [v_pc_chunks]
        MOV R0, #PC_CHUNK_READY
        ST R0, [PC_STATUS]
        RT

; pc_draw: the counters and the last line, announced to the host.
;   Changes R0-R7.
pc_draw:
        PUSHL #8
        MOVW ER2, #s_pc_lines
        MOVW ER0, #v_pc_lines
        MOV R4, #Y_PC_LINES
        CALL pc_counter
        MOVW ER2, #s_pc_chunks
        MOVW ER0, #v_pc_chunks
        MOV R4, #Y_PC_CHUNKS
        CALL pc_counter
        MOVW ER2, #s_pc_files
        MOVW ER0, #v_pc_files
        MOV R4, #Y_PC_FILES
        CALL pc_counter
        MOV R1, #Y_PC_LAST
        CALL lcd_clear_line
        LD ER0, [v_pc_lines]
        MOV R2, R0
        OR R2, R1
        BEQ .shown
        MOV R0, #0
        MOV R1, #Y_PC_LAST
        MOVW ER2, #v_pc_shown
        MOV R4, #GREY_LIGHT
        CALL lcd_text
.shown: MOV R0, #REQ_SCREEN
        CALL request
        POPL #2

; pc_counter: one counter line: the text at ER2 and the word at ER0, on row
; R4.  Changes R0-R7.
pc_counter:
        PUSHL #8
        PUSH ER8
        PUSH R10
        MOV R10, R4
        MOV ER8, ER0
        MOV R1, R4
        PUSH ER2
        CALL lcd_clear_line
        POP ER2
        MOVW ER0, #v_line
        CALL put_text
        LD ER2, [ER8]
        CALL put_decimal
        MOV R0, #0
        MOV R1, R10
        MOVW ER2, #v_line
        MOV R4, #GREY_DARK
        CALL lcd_text
        POP R10
        POP ER8
        POPL #2

s_pc_title:   .TEXTZ "Precision check"
s_pc_leave:   .TEXTZ "AC leaves the mode"
s_pc_lines:   .TEXTZ "lines  "
s_pc_chunks:  .TEXTZ "chunks "
s_pc_files:   .TEXTZ "files  "
s_pc_end:     .TEXTZ "END"
s_pc_comment: .TEXTZ "//"
s_pc_cp:      .TEXTZ "CP"
s_pc_tn:      .TEXTZ "TN"
s_pc_newline: .DB 0x0A, 0
              .ALIGN 2
