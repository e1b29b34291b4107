@ Test guest of the file system and the text, memory and wide-string services: one stub per
@ service, and two routines that use the files as an applet's settings loader does.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
symbols:
  .word main_nothing, open, read, write, close, file_stat
  .word memcpy, zero, strstr, strrchr, strncpy, alloc_ws, str_to_ws, free_ws
  .word load_block, save_block, err_word, scratch

main_nothing:
  mov r0, #0
  bx lr

open:       svc #0xA
            bx lr
read:       svc #0xB
            bx lr
write:      svc #0xC
            bx lr
close:      svc #0xD
            bx lr
file_stat:  svc #0x84
            bx lr
memcpy:     svc #0x11E
            bx lr
zero:       svc #0x11D
            bx lr
strstr:     svc #0x118
            bx lr
strrchr:    svc #0x117
            bx lr
strncpy:    svc #0x116
            bx lr
alloc_ws:   svc #0x125
            bx lr
str_to_ws:  svc #0x16C
            bx lr
free_ws:    svc #0x129
            bx lr

@ load_block(path, dest, n): opens an existing file for reading, reads n bytes into dest and
@ closes it; the bytes read, or -1 when the open fails.
load_block:
  push {r4-r7, lr}
  mov r5, r1
  mov r6, r2
  mov r1, #0x8000
  mov r2, #0
  ldr r3, p_err
  svc #0xA
  cmn r0, #1
  beq 9f
  mov r4, r0
  mov r1, r5
  mov r2, r6
  ldr r3, p_err
  svc #0xB
  mov r7, r0
  mov r0, r4
  ldr r1, p_err
  svc #0xD
  mov r0, r7
9:
  pop {r4-r7, pc}

@ save_block(path, src, n): creates or truncates the file, writes n bytes from src and closes
@ it; the bytes written, or -1 when the open fails.
save_block:
  push {r4-r7, lr}
  mov r5, r1
  mov r6, r2
  ldr r1, =0x302
  mov r2, #0x180
  ldr r3, p_err
  svc #0xA
  cmn r0, #1
  beq 9f
  mov r4, r0
  mov r1, r5
  mov r2, r6
  ldr r3, p_err
  svc #0xC
  mov r7, r0
  mov r0, r4
  ldr r1, p_err
  svc #0xD
  mov r0, r7
9:
  pop {r4-r7, pc}
  .ltorg

p_err: ABS err_word

  .bss
  .balign 4
err_word: .space 4
scratch:  .space 4096
