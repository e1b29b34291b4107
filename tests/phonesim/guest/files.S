@ Test guest of the file system and the text, memory and wide-string services: one stub per
@ service, and two routines that use the files as an applet's settings loader does.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "files_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

open:       svc #fw_open
            bx lr
read:       svc #fw_read
            bx lr
write:      svc #fw_write
            bx lr
close:      svc #fw_close
            bx lr
file_stat:  svc #fw_file_stat
            bx lr
memcpy:     svc #fw_memcpy
            bx lr
zero:       svc #fw_zero
            bx lr
strstr:     svc #fw_strstr
            bx lr
strrchr:    svc #fw_strrchr
            bx lr
strncpy:    svc #fw_strncpy
            bx lr
alloc_ws:   svc #fw_alloc_ws
            bx lr
str_to_ws:  svc #fw_str_to_ws
            bx lr
free_ws:    svc #fw_free_ws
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
  svc #fw_open
  cmn r0, #1
  beq 9f
  mov r4, r0
  mov r1, r5
  mov r2, r6
  ldr r3, p_err
  svc #fw_read
  mov r7, r0
  mov r0, r4
  ldr r1, p_err
  svc #fw_close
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
  svc #fw_open
  cmn r0, #1
  beq 9f
  mov r4, r0
  mov r1, r5
  mov r2, r6
  ldr r3, p_err
  svc #fw_write
  mov r7, r0
  mov r0, r4
  ldr r1, p_err
  svc #fw_close
  mov r0, r7
9:
  pop {r4-r7, pc}
  .ltorg

p_err: ABS err_word

  .bss
  .balign 4
err_word: .space 4
scratch:  .space 4096
