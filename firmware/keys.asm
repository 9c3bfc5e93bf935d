; The key loop of the main screen and its key table.
;
; key_loop waits for a key (get_key), runs its handler from key_table (the
; SHIFT meaning when SHIFT was pressed before it), redraws the calculator's
; lines, tells the host that the screen changed, and waits for the next key.
; Handlers of the other screens (QR, busy computation, animation, precision
; check) run their own loops and redraw the main screen when they return.

key_loop:
        CALL get_key
        ST R0, [v_key_ki]
        ST R1, [v_key_ko]
        MOV R2, #1
        ST R2, [v_key_taken]
        LD ER2, [v_key_count]
        ADD ER2, #1
        ST ER2, [v_key_count]
        CALL key_dispatch
        CALL calc_draw
        MOV R0, #REQ_SCREEN
        CALL request
        BAL key_loop

; get_key: asks the host for keys until a calculator key comes. (0, 0)
; means no key came in time; pseudo keys (key-out mask 0x80) belong to the
; host's tools.  Out: R0 = key-in mask, R1 = key-out mask.  Changes R0-R2.
get_key:
        PUSHL #8
.again: MOV R0, #REQ_KEY
        CALL request
        MOV R2, R0
        OR R2, R1
        BEQ .again
        CMP R1, #KO_PSEUDO
        BEQ .again
        POPL #2

; key_dispatch: runs the handler of a key.
;   R0 = key-in mask, R1 = key-out mask.  Changes R0-R7.
; SHIFT turns the SHIFT meaning of the next key on and off. Any other key
; looks for its SHIFT entry first when SHIFT was pressed (else for its plain
; one), and turns SHIFT off. A handler is called with R0 = the argument of
; its table entry; it may change R0-R7 and keeps R8-R15.
key_dispatch:
        PUSHL #8
        CMP R0, #KEY_SHIFT_KI
        BNE .other
        CMP R1, #KEY_SHIFT_KO
        BNE .other
        LD R0, [v_shift]
        XOR R0, #1
        ST R0, [v_shift]
        MOV R0, #SYM_SHIFT
        CALL sym_toggle
        CALL sym_draw
        POPL #2
.other: LD R2, [v_shift]
        CALL key_find
        MOV R3, R4
        OR R3, R5
        BNE .found
        MOV R2, #0
        CALL key_find
.found: PUSH ER4                ; the entry (0 when none)
        CALL shift_off
        POP ER4
        MOV R0, R4
        OR R0, R5
        BEQ .done
        LD R0, [ER4+2]
        LD ER2, [ER4+4]
        CALL ER2
.done:  POPL #2

; key_find: the entry of a key.  R0 = key-in mask, R1 = key-out mask,
;   R2 = 1 for a SHIFT entry, 0 for a plain one.
;   Out: ER4 = the entry, 0 when there is none.  Changes R3-R5.
key_find:
        MOVW ER4, #key_table
.next:  LD R3, [ER4]            ; key-in mask; 0 ends the table
        BEQ .none
        CMP R3, R0
        BNE .skip
        LD R3, [ER4+1]
        CMP R3, R1
        BNE .skip
        LD R3, [ER4+3]
        CMP R3, R2
        BNE .skip
        RT
.skip:  ADD ER4, #KEY_ENTRY
        BAL .next
.none:  MOV ER4, #0
        RT

; shift_off: SHIFT no longer pressed.  Changes R0-R7.
shift_off:
        PUSHL #8
        LD R0, [v_shift]
        BEQ .done
        MOV R0, #0
        ST R0, [v_shift]
        MOV R0, #SYM_SHIFT
        CALL sym_toggle
        CALL sym_draw
.done:  POPL #2

KEY_SHIFT_KI = 0x20
KEY_SHIFT_KO = 0x01

; Key table: key-in mask, key-out mask (the model's key codes), argument,
; 1 for the SHIFT meaning (else 0), handler. Keys without an entry only
; show on the key line.
KEY_ENTRY = 6
        .ALIGN 2
key_table:
        .DB 0x10, 0x40, '0', 0
        .DW calc_item                   ; 0
        .DB 0x01, 0x01, '1', 0
        .DW calc_item                   ; 1
        .DB 0x01, 0x02, '2', 0
        .DW calc_item                   ; 2
        .DB 0x01, 0x04, '3', 0
        .DW calc_item                   ; 3
        .DB 0x02, 0x01, '4', 0
        .DW calc_item                   ; 4
        .DB 0x02, 0x02, '5', 0
        .DW calc_item                   ; 5
        .DB 0x02, 0x04, '6', 0
        .DW calc_item                   ; 6
        .DB 0x04, 0x01, '7', 0
        .DW calc_item                   ; 7
        .DB 0x04, 0x02, '8', 0
        .DW calc_item                   ; 8
        .DB 0x04, 0x04, '9', 0
        .DW calc_item                   ; 9
        .DB 0x08, 0x40, '.', 0
        .DW calc_item                   ; .
        .DB 0x04, 0x40, TK_EXP, 0
        .DW calc_item                   ; x10^x
        .DB 0x08, 0x01, TK_NEG, 0
        .DW calc_item                   ; (-)
        .DB 0x08, 0x01, TK_ANS, 1
        .DW calc_item                   ; SHIFT (-): Ans
        .DB 0x08, 0x10, '(', 0
        .DW calc_item                   ; (
        .DB 0x08, 0x20, ')', 0
        .DW calc_item                   ; )
        .DB 0x10, 0x04, TK_SQRT, 0
        .DW calc_item                   ; square root
        .DB 0x01, 0x08, '+', 0
        .DW calc_operator               ; +
        .DB 0x01, 0x10, '-', 0
        .DW calc_operator               ; -
        .DB 0x02, 0x08, TK_MUL, 0
        .DW calc_operator               ; x
        .DB 0x02, 0x10, TK_DIV, 0
        .DW calc_operator               ; division
        .DB 0x10, 0x10, TK_SQR, 0
        .DW calc_operator               ; x^2
        .DB 0x04, 0x08, 0, 0
        .DW calc_del                    ; DEL
        .DB 0x04, 0x10, 0, 0
        .DW calc_clear                  ; AC
        .DB 0x04, 0x10, 0, 1
        .DW power_off                   ; SHIFT AC: OFF
        .DB 0x01, 0x40, 0, 0
        .DW calc_exe                    ; EXE
        .DB 0x02, 0x40, 0, 0
        .DW key_symbols                 ; S<>D: every status symbol on / off
        .DB 0x80, 0x02, QR_TYPE3, 0
        .DW qr_screen                   ; F1: QR code, type 3
        .DB 0x80, 0x02, QR_TYPE3_LONG, 1
        .DW qr_screen                   ; SHIFT F1: type 3, a 5,000-byte text
        .DB 0x80, 0x20, QR_TYPE11, 0
        .DW qr_screen                   ; F2: QR code, type 11
        .DB 0x80, 0x20, QR_TYPE11_LONG, 1
        .DW qr_screen                   ; SHIFT F2: type 11, a 4,096-byte text
        .DB 0x40, 0x01, BUSY_SCREEN, 0
        .DW busy_run                    ; F3: busy computation, busy screen
        .DB 0x40, 0x02, BUSY_POLL, 0
        .DW busy_run                    ; F4: busy computation, AC polled
        .DB 0x40, 0x20, 0, 0
        .DW animation                   ; F5: animation
        .DB 0x20, 0x02, 0, 0
        .DW precision_mode              ; F6: precision-check mode
        .DB 0, 0

        .ALIGN 2

; key_symbols: shows every status symbol, or again only those set.
key_symbols:
        PUSHL #8
        LD R0, [v_all_syms]
        XOR R0, #1
        ST R0, [v_all_syms]
        CALL sym_draw
        POPL #2
