; The demo firmware of the emulator: boot, the main screen with its
; calculator, the QR, busy, animation, OFF and precision-check screens, and
; the identification block. See README.md for the key map, the memory map,
; the request routine and how to add a screen or a key handler.

        .INCLUDE "defs.inc"
        .INCLUDE "ram.inc"

        .INCLUDE "vectors.asm"  ; 0x0000-0x00FF, then the answer handlers
        .INCLUDE "boot.asm"
        .INCLUDE "request.asm"
        .INCLUDE "keys.asm"
        .INCLUDE "screen.asm"
        .INCLUDE "calc.asm"
        .INCLUDE "eval.asm"
        .INCLUDE "num.asm"
        .INCLUDE "qr.asm"
        .INCLUDE "busy.asm"
        .INCLUDE "anim.asm"
        .INCLUDE "precision.asm"
        .INCLUDE "power.asm"
        .INCLUDE "symbols.asm"
        .INCLUDE "lcd.asm"
        .INCLUDE "text.asm"
        .INCLUDE "font.asm"
        .INCLUDE "qrdata.inc"   ; made at build time by tools/qrgen
code_end:                       ; everything above lies below ROM_WINDOW

        .INCLUDE "idblock.asm"
