; Reset and interrupt vectors (code words 0x00-0xFE).

        .ORG 0x0000
        .DW STACK_TOP           ; 0x00 initial stack pointer
        .DW reset               ; 0x02 reset
        .DW int_ignore          ; 0x04 BRK
        .DW int_ignore          ; 0x06 (not used)
        ; 0x08-0x2A: the interrupt sources in the host's table order
        .DW int_ignore          ; 0x08 WDTINT (cannot be masked)
        .DW int_key             ; 0x0A XI0INT: the host answered with a key
        .DW int_ignore          ; 0x0C XI1INT
        .DW int_ignore          ; 0x0E XI2INT
        .DW int_ignore          ; 0x10 XI3INT
        .DW int_answer          ; 0x12 TM0INT: every other answer of the host
        .DW int_ignore          ; 0x14 L256SINT
        .DW int_ignore          ; 0x16 L1024SINT
        .DW int_ignore          ; 0x18 L4096SINT
        .DW int_ignore          ; 0x1A L16384SINT
        .DW int_ignore          ; 0x1C SIO0INT
        .DW int_ignore          ; 0x1E I2C0INT
        .DW int_ignore          ; 0x20 I2C1INT
        .DW int_ignore          ; 0x22 BENDINT
        .DW int_ignore          ; 0x24 BLOWINT
        .DW int_ignore          ; 0x26 RTCINT
        .DW int_ignore          ; 0x28 AL0INT
        .DW int_ignore          ; 0x2A AL1INT

        .ORG 0x0080             ; 0x80-0xFE: software interrupts SWI #0-#63
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore
        .DW int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore, int_ignore

        .ORG CODE_START

; The answer handlers only mark the answer; the request routine reads it.
; Taking the interrupt has already cleared its request bit. A bit operation
; on memory changes no register, and RTI restores the flags.
int_key:
        SB [v_wake].1
int_answer:
        SB [v_wake].0
int_ignore:
        RTI
