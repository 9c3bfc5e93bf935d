; The demo firmware of the emulator: boot, display, status symbols, the key
; loop and the identification block. See README.md for the memory map, the
; request routine and how to add a screen or a key handler.

        .INCLUDE "defs.inc"
        .INCLUDE "ram.inc"

        .INCLUDE "vectors.asm"  ; 0x0000-0x00FF, then the answer handlers
        .INCLUDE "boot.asm"
        .INCLUDE "request.asm"
        .INCLUDE "keys.asm"
        .INCLUDE "screen.asm"
        .INCLUDE "symbols.asm"
        .INCLUDE "lcd.asm"
        .INCLUDE "text.asm"
        .INCLUDE "font.asm"
code_end:                       ; everything above lies below ROM_WINDOW

        .INCLUDE "idblock.asm"
