; The key loop and the key handlers.
;
; key_loop asks the host for a key and waits for it. (0, 0) means no key
; came in time: it asks again. Pseudo keys (key-out mask 0x80) belong to
; the host's tools and are ignored. Any other key is looked up in key_table;
; its handler changes the display, the key line shows the key, the host is
; told that the screen changed, and the loop asks for the next key.

key_loop:
        MOV R0, #REQ_KEY
        CALL request
        MOV R2, R0
        OR R2, R1
        BEQ key_loop            ; (0, 0): ask again
        CMP R1, #KO_PSEUDO
        BEQ key_loop            ; a pseudo key
        ST R0, [v_key_ki]
        ST R1, [v_key_ko]
        LD R2, [v_key_count]
        ADD R2, #1
        ST R2, [v_key_count]
        CALL key_dispatch
        CALL draw_key_line
        MOV R0, #REQ_SCREEN
        CALL request
        JMP key_loop

; key_dispatch: runs the handler of a key.
;   R0 = key-in mask, R1 = key-out mask.  Changes R0-R7.
; A handler is called with R0 = the argument of its table entry; it may
; change R0-R7 and keeps R8-R15.
key_dispatch:
        PUSHL #8
        MOVW ER4, #key_table
.next:  LD R2, [ER4]            ; key-in mask; 0 ends the table
        BEQ .done
        CMP R2, R0
        BNE .skip
        LD R3, [ER4+1]
        CMP R3, R1
        BNE .skip
        LD R0, [ER4+2]
        LD ER2, [ER4+4]
        CALL ER2
        BAL .done
.skip:  ADD ER4, #KEY_ENTRY
        BAL .next
.done:  POPL #2

; Key table: key-in mask, key-out mask (the model's key codes), argument,
; 0, handler. Keys without an entry only show on the key line.
KEY_ENTRY = 6
key_table:
        .DB 0x10, 0x40, '0', 0
        .DW key_digit                   ; 0
        .DB 0x01, 0x01, '1', 0
        .DW key_digit                   ; 1
        .DB 0x01, 0x02, '2', 0
        .DW key_digit                   ; 2
        .DB 0x01, 0x04, '3', 0
        .DW key_digit                   ; 3
        .DB 0x02, 0x01, '4', 0
        .DW key_digit                   ; 4
        .DB 0x02, 0x02, '5', 0
        .DW key_digit                   ; 5
        .DB 0x02, 0x04, '6', 0
        .DW key_digit                   ; 6
        .DB 0x04, 0x01, '7', 0
        .DW key_digit                   ; 7
        .DB 0x04, 0x02, '8', 0
        .DW key_digit                   ; 8
        .DB 0x04, 0x04, '9', 0
        .DW key_digit                   ; 9
        .DB 0x08, 0x40, 0, 0
        .DW key_point                   ; .
        .DB 0x04, 0x08, 0, 0
        .DW key_del                     ; DEL
        .DB 0x04, 0x10, 0, 0
        .DW key_ac                      ; AC
        .DB 0x20, 0x01, 0, 0
        .DW key_shift                   ; SHIFT
        .DB 0x02, 0x40, 0, 0
        .DW key_symbols                 ; S<>D: every status symbol on / off
        .DB 0, 0

        .ALIGN 2

; key_digit: appends the digit R0 to the entry line.
key_digit:
        PUSHL #8
        MOV R2, R0
        CALL entry_append
        CALL draw_entry
        POPL #2

; key_point: appends the decimal point, once per number ("0." on an empty line).
key_point:
        PUSHL #8
        MOVW ER4, #v_entry
.scan:  LD R2, [ER4]
        BEQ .add
        CMP R2, #'.'
        BEQ .done               ; there is one already
        ADD ER4, #1
        BAL .scan
.add:   LD R0, [v_entry_len]
        BNE .point
        MOV R2, #'0'
        CALL entry_append
.point: MOV R2, #'.'
        CALL entry_append
        CALL draw_entry
.done:  POPL #2

; key_del: removes the last character of the entry line.
key_del:
        PUSHL #8
        LD R0, [v_entry_len]
        BEQ .done
        ADD R0, #-1
        ST R0, [v_entry_len]
        MOV R1, #0
        MOV R2, #0
        ST R2, [ER0+v_entry]
        CALL draw_entry
.done:  POPL #2

; key_ac: clears the entry line.
key_ac:
        PUSHL #8
        MOV R0, #0
        ST R0, [v_entry_len]
        ST R0, [v_entry]
        CALL draw_entry
        POPL #2

; key_shift: toggles the SHIFT symbol.
key_shift:
        PUSHL #8
        MOV R0, #SYM_SHIFT
        CALL sym_toggle
        CALL sym_draw
        POPL #2

; key_symbols: shows every status symbol, or again only those set.
key_symbols:
        PUSHL #8
        LD R0, [v_all_syms]
        XOR R0, #1
        ST R0, [v_all_syms]
        CALL sym_draw
        POPL #2

; entry_append: appends a character unless the line is full.
;   R2 = character.  Changes R0-R3.
entry_append:
        LD R0, [v_entry_len]
        CMP R0, #ENTRY_MAX
        BNC .full
        MOV R1, #0
        ST R2, [ER0+v_entry]
        ADD R0, #1
        ST R0, [v_entry_len]
        MOV R3, #0
        ST R3, [ER0+v_entry]
.full:  RT
