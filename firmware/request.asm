; The request routine: every service of the host goes through here.
;
; request: asks the host for a service and waits for its answer.
;   In:  R0 = request code (REQ_*)
;   Out: R0 = key-in mask, R1 = key-out mask of the answer (both 0 when the
;        answer carries no key)
;   Changes R0-R2.
;
; The request code goes to the mailbox, the core arms STOP (0x50 then 0xA0 to
; the stop acceptor, nothing written there in between) and stops. The host
; serves the request and raises the key or the answer interrupt; that wakes
; the core, the interrupt is taken after the instruction behind the stop, and
; its handler marks the answer in v_wake. A STOP that the core refused (no
; answer marked) is simply asked for again: the firmware never waits in HALT
; and never spins on the mailbox.
request:
        MOV R2, #0
        ST R2, [v_wake]
.again:
        DSR #MB_SEG
        ST R0, [off(MB_REQUEST)]
        MOV R2, #0x50
        ST R2, [SFR_STOP_ACC]
        MOV R2, #0xA0
        ST R2, [SFR_STOP_ACC]
        SB [SFR_STANDBY].1      ; STOP: the core waits here for the host
        NOP                     ; the answer's interrupt is taken after this
        TB [v_wake].0
        BEQ .again
        DSR #MB_SEG
        LD R0, [off(MB_KEY_KI)]
        DSR #MB_SEG
        LD R1, [off(MB_KEY_KO)]
        RT
