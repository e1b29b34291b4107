@ Test guest of the drawing services: one routine per service that issues it with the caller's
@ arguments (stack arguments stay where the caller put them), a picture routine that builds its
@ rectangle and drawing object on its own stack the way applets do, and a small 0x88 picture.
@ Symbols in the order of drawing_symbols.h.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "drawing_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

palette_color:
  svc #fw_palette_color
  bx lr
draw_rect:
  svc #fw_draw_rect
  bx lr
draw_string:
  svc #fw_draw_string
  bx lr
rect_from_xywh:
  svc #fw_rect_from_xywh
  bx lr
image_object:
  svc #fw_image_object
  bx lr
object_colors:
  svc #fw_object_colors
  bx lr
draw_object:
  svc #fw_draw_object
  bx lr

@ drw_img(header, x, y, colour a, colour b): the picture with its top-left at (x, y), in its own
@ width and height. Stack frame: [sp] the fifth argument of fw_rect_from_xywh, sp+8 the
@ ScreenRect, sp+16 the 36-byte DrawingObject.
drw_img:
  push {r4-r8, lr}
  ldr r8, [sp, #24]
  mov r4, r0
  mov r7, r3
  sub sp, sp, #56
  ldrb r12, [r4, #1]
  str r12, [sp]
  ldrb r3, [r4]
  add r0, sp, #8
  svc #fw_rect_from_xywh
  add r0, sp, #16
  add r1, sp, #8
  mov r2, #0
  mov r3, r4
  svc #fw_image_object
  add r0, sp, #16
  mov r1, r7
  mov r2, r8
  svc #fw_object_colors
  add r0, sp, #16
  svc #fw_draw_object
  add sp, sp, #56
  pop {r4-r8, pc}

@ 12 x 8: a frame of colour a (1) around blocks of colour b (2) and of the mix (3), with a
@ transparent (0) ring between frame and blocks.
  .balign 4
picture_header:
  .byte 12, 8
  .hword 0x88
  ABS picture_bits
picture_bits:
  .byte 0x55, 0x55, 0x55
  .byte 0x40, 0x00, 0x01
  .byte 0x4A, 0xAF, 0xF1
  .byte 0x4A, 0xAF, 0xF1
  .byte 0x4F, 0xFA, 0xA1
  .byte 0x4F, 0xFA, 0xA1
  .byte 0x40, 0x00, 0x01
  .byte 0x55, 0x55, 0x55
  .balign 4
