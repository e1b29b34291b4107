@ A miniature page for the GUI tests: a method table whose routines log every call (slot and
@ GuiRecord) and keep the record's state byte as an applet page does, an OnKey that asks to
@ close on key 4 of message 403, and a process whose create handler makes a page, as an alarm
@ does, and ends itself on message 152 for that page.
@
@ Symbols in the order of gui_symbols.h.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "gui_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

@ make_page(methods, free_routine): a zeroed 60-byte GuiRecord from fw_alloc with canvas,
@ methods, free routine and flags 2, handed to fw_create_gui; returns the id.
make_page:
  push {r4, r5, r6, lr}
  mov r4, r0
  mov r5, r1
  mov r0, #60
  svc #fw_alloc
  mov r6, r0
  mov r1, #0
  mov r2, #0
1:
  str r1, [r6, r2]
  add r2, r2, #4
  cmp r2, #60
  blt 1b
  ldr r1, p_canvas
  str r1, [r6]
  str r4, [r6, #4]
  str r5, [r6, #28]
  mov r1, #2
  str r1, [r6, #44]
  mov r0, r6
  svc #fw_create_gui
  ldr r1, p_created_count
  ldr r2, [r1]
  add r3, r2, #1
  cmp r2, #8
  strlt r3, [r1]
  ldrlt r1, p_created_ids
  strlt r0, [r1, r2, lsl #2]
  pop {r4, r5, r6, pc}

@ log_call(slot, record): appends the pair to `log` (room for 64). Keeps r4-r11.
log_call:
  ldr r2, p_log_count
  ldr r3, [r2]
  cmp r3, #64
  bxge lr
  add r12, r3, #1
  str r12, [r2]
  ldr r2, p_log
  add r2, r2, r3, lsl #3
  str r0, [r2]
  str r1, [r2, #4]
  bx lr

on_redraw:
  push {r4, lr}
  mov r1, r0
  mov r0, #0
  bl log_call
  pop {r4, pc}

on_page_create:
  push {r4, lr}
  mov r4, r0
  mov r1, r0
  mov r0, #1
  bl log_call
  mov r0, #1
  strb r0, [r4, #12]
  pop {r4, pc}

on_page_close:
  push {r4, lr}
  mov r4, r0
  mov r1, r0
  mov r0, #2
  bl log_call
  mov r0, #0
  strb r0, [r4, #12]
  pop {r4, pc}

on_focus:
  push {r4, lr}
  mov r4, r0
  mov r1, r0
  mov r0, #3
  bl log_call
  svc #fw_focus_hook
  mov r0, #2
  strb r0, [r4, #12]
  pop {r4, pc}

on_unfocus:
  push {r4, lr}
  mov r4, r0
  mov r1, r0
  mov r0, #4
  bl log_call
  ldrb r0, [r4, #12]
  cmp r0, #2
  moveq r0, #1
  strbeq r0, [r4, #12]
  pop {r4, pc}

@ OnKey(record, event): 1 for message 403 with key 4, else 0. key_mode 1 never returns;
@ key_mode 2 first makes another page from inside OnKey.
on_key:
  push {r4, r5, r6, lr}
  mov r4, r0
  ldr r5, [r1, #4]
  ldrsh r6, [r5, #2]
  ldr r2, p_last_key_code
  str r6, [r2]
  ldr r5, [r5, #4]
  ldr r2, p_last_key_param
  str r5, [r2]
  mov r1, r4
  mov r0, #5
  bl log_call
  ldr r0, p_key_mode
  ldr r0, [r0]
  cmp r0, #1
spin:
  beq spin
  cmp r0, #2
  bne 1f
  ldr r0, p_page_methods
  svc #fw_free_address
  mov r1, r0
  ldr r0, p_page_methods
  bl make_page
1:
  mov r0, #0
  ldr r1, =403
  cmp r6, r1
  cmpeq r5, #4
  moveq r0, #1
  pop {r4, r5, r6, pc}
  .ltorg

method_zero:
  mov r0, #0
  bx lr

kill_data:
  bx r1

@ ---- the process that owns a page ----

applet_main:
  push {r4, lr}
  sub sp, sp, #48
  svc #fw_lock_sched
  ldr r0, p_descriptor
  mov r1, sp
  mov r2, #0
  svc #fw_create_process
  svc #fw_unlock_sched
  mov r0, #0
  add sp, sp, #48
  pop {r4, pc}

@ The create handler clears the state words, makes its page and keeps the id at offset 40.
proc_create:
  push {r4, lr}
  mov r4, r0
  ldr r1, p_proc_record
  str r0, [r1]
  mov r0, #0
  str r0, [r4, #16]
  str r0, [r4, #20]
  svc #fw_free_address
  mov r1, r0
  ldr r0, p_page_methods
  bl make_page
  str r0, [r4, #40]
  pop {r4, pc}

proc_message:
  push {r4, r5, lr}
  mov r4, r0
  ldr r2, p_msg_count
  ldr r3, [r2]
  add r3, r3, #1
  str r3, [r2]
  ldrsh r2, [r1, #2]
  ldr r3, p_last_code
  str r2, [r3]
  ldr r5, [r1, #8]
  ldr r3, p_last_data
  str r5, [r3]
  cmp r2, #152
  bne 1f
  ldr r3, [r4, #40]
  cmp r3, r5
  mvneq r0, #2
  streq r0, [r4, #16]
1:
  mov r0, #1
  pop {r4, r5, pc}

@ close_mode 0: counts and stays loaded; 1: also unloads itself later, as applets do.
proc_close:
  push {r4, lr}
  ldr r1, p_close_count
  ldr r2, [r1]
  add r2, r2, #1
  str r2, [r1]
  ldr r0, p_close_mode
  ldr r0, [r0]
  cmp r0, #1
  adreq r0, killer
  svceq #fw_run_later
  pop {r4, pc}

killer:
  svc #fw_free_address
  mov r1, r0
  ldr r0, p_elf_begin
  b kill_data

p_canvas: ABS canvas
p_page_methods: ABS page_methods
p_descriptor: ABS descriptor
p_proc_record: ABS proc_record
p_msg_count: ABS msg_count
p_last_code: ABS last_code
p_last_data: ABS last_data
p_close_count: ABS close_count
p_close_mode: ABS close_mode
p_key_mode: ABS key_mode
p_last_key_code: ABS last_key_code
p_last_key_param: ABS last_key_param
p_log_count: ABS log_count
p_log: ABS log
p_created_count: ABS created_count
p_created_ids: ABS created_ids
p_elf_begin: ABS _start

canvas: .hword 0, 0, 129, 129

page_methods:
  ABS on_redraw
  ABS on_page_create
  ABS on_page_close
  ABS on_focus
  ABS on_unfocus
  ABS on_key
  .word 0
  ABS kill_data
  ABS method_zero
  ABS method_zero
  .word 0

empty_methods:
  .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

@ OnRedraw points into the unmapped null page.
wild_methods:
  .word 0x00000400
  .word 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

  CSM_DESCRIPTOR proc_message, proc_create, proc_close, 44

  .bss
  .balign 4
name_body: .space 280
proc_record: .space 4
msg_count: .space 4
last_code: .space 4
last_data: .space 4
close_count: .space 4
close_mode: .space 4
key_mode: .space 4
last_key_code: .space 4
last_key_param: .space 4
log_count: .space 4
log: .space 512
created_count: .space 4
created_ids: .space 32
