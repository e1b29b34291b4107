@ Test guest of services that no firmware part answers but a plugin does (test_plugin.c): one
@ stub per service number, and one number that nobody declares.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "plugged_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

tick:       svc #0x1F0
            bx lr
sum:        svc #0x1F1
            bx lr
unlink:     svc #0x1F2
            bx lr
rename:     svc #0x1F3
            bx lr
fill:       svc #0x1F4
            bx lr
save:       svc #0x1F5
            bx lr
hold:       svc #0x1F6
            bx lr
release:    svc #0x1F7
            bx lr
folder:     svc #0x1F8
            bx lr
shout:      svc #0x1F9
            bx lr
undeclared: svc #0x1FF
            bx lr
later:      svc #0x1FA
            bx lr

@ bump(timer): the timer's callback, counts its runs in `bumps`.
bump:
  ldr r1, p_bumps
  ldr r0, [r1]
  add r0, r0, #1
  str r0, [r1]
  bx lr

p_bumps: ABS bumps

  .bss
  .balign 4
err_word: .space 4
pair:     .space 8
timer:    .space 16
bumps:    .space 4
scratch:  .space 4096
