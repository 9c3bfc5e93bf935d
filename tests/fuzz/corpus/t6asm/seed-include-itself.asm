        .INCLUDE "main.asm"
