; The identification block at code address 0x71FEE, 18 bytes: the host
; shows the two texts and the version ("%02x%02x" of the high byte, then the
; low byte).

FIRMWARE_VERSION = 0x0100

        .ORG ID_BLOCK
        .TEXT "T6DEMO"          ; 6 ASCII bytes
        .TEXT "01"              ; 2 ASCII bytes
        .DW FIRMWARE_VERSION    ; little-endian version word
        .FILL 8                 ; the rest of the block
