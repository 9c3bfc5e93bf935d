  FROB R1, R2
  JMP nowhere
x:  NOP
x:  NOP
  .ORG 0x1000
  BAL 0x1102
  BNE 0x1003
  MOV R0, #256
  MOV ER3, #1
  LD R0, [BP+32]
  .ORG later
later:
  .DB 1 / 0, 1 << 63, 0x1FFFFFFFF
  .DB "open
  .WHAT 1
R3: NOP
A = B
B = A
  .DB A
  .INCLUDE "none.asm"
  MOVW ER15, #1
  .ORG 0x10
  .DW 1
  .ORG 0x11
  .DB 2
