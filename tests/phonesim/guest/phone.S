@ Test guest of the phone-state and sound services: one routine per service that passes its
@ arguments straight on, a caller of the shortcut that fw_shortcut_function resolves, and a
@ small applet whose handlers start playbacks and switch the vibration on, so that what an image
@ leaves running when it unloads can be seen. Symbol order: phone_symbols.h.

  .include "guest_macros.inc"

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "phone_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

set_light:        svc #fw_set_light
                  bx lr
set_vibration:    svc #fw_set_vibration
                  bx lr
get_profile:      svc #fw_get_profile
                  bx lr
set_profile:      svc #fw_set_profile
                  bx lr
postpone_check:   svc #fw_postpone_check
                  bx lr
alarm_clock_ring: svc #fw_alarm_clock_ring
                  bx lr
shortcut_function: svc #fw_shortcut_function
                  bx lr
current_process:  svc #fw_current_process
                  bx lr
day_of_week:      svc #fw_day_of_week
                  bx lr
play_file:        svc #fw_play_file          @ arguments 5 to 7 lie on the caller's stack
                  bx lr
stop_playback:    svc #fw_stop_playback
                  bx lr
light_settings:   svc #fw_light_settings
                  bx lr
screen_width:     svc #fw_screen_width
                  bx lr
screen_height:    svc #fw_screen_height
                  bx lr

@ run_shortcut(name): resolves the name and calls the routine with no arguments if there is one;
@ returns the routine's address or 0.
run_shortcut:
  push {r4, lr}
  svc #fw_shortcut_function
  movs r4, r0
  beq 1f
  blx r4
1:
  mov r0, r4
  pop {r4, pc}

@ play_from_words(): fw_play_file(0xC, arg_folder, arg_name, 0, fw_current_process(1), 0x174,
@ arg_options), the handle kept in `handle`.
play_from_words:
  push {r4, lr}
  sub sp, sp, #16
  mov r0, #1
  svc #fw_current_process
  str r0, [sp]
  ldr r0, =0x174
  str r0, [sp, #4]
  ldr r0, p_arg_options
  ldr r0, [r0]
  str r0, [sp, #8]
  ldr r1, p_arg_folder
  ldr r1, [r1]
  ldr r2, p_arg_name
  ldr r2, [r2]
  mov r0, #0xC
  mov r3, #0
  svc #fw_play_file
  ldr r1, p_handle
  str r0, [r1]
  add sp, sp, #16
  pop {r4, pc}

@ pulse(): a timer callback that switches the vibration on and the display light to 100, then
@ off, every `pulse_ticks` ticks, like an alarm applet's ring.
pulse:
  push {r4, lr}
  ldr r4, p_pulse_on
  ldr r0, [r4]
  eor r0, r0, #1
  str r0, [r4]
  cmp r0, #0
  movne r0, #50
  svc #fw_set_vibration
  ldr r0, [r4]
  cmp r0, #0
  beq 1f
  mov r0, #0
  mov r1, #1
  mov r2, #100
  mov r3, #0
  svc #fw_set_light
1:
  ldr r0, p_pulse_timer
  ldr r1, p_pulse_ticks
  ldr r1, [r1]
  adr r2, pulse
  svc #fw_start_timer
  pop {r4, pc}

@ ---- the small applet ----

applet_main:
  push {r4, lr}
  sub sp, sp, #40
  ldr r0, p_descriptor
  mov r1, sp
  mov r2, #0
  svc #fw_create_process
  mov r0, #0
  add sp, sp, #40
  pop {r4, pc}

@ Every message notes fw_current_process(1); 50 starts a playback from the argument words,
@ 51 switches the vibration on, 77 ends the process.
on_message:
  push {r4, r5, r6, lr}
  mov r4, r0
  ldrsh r6, [r1, #2]
  mov r0, #1
  svc #fw_current_process
  ldr r1, p_seen_pid
  str r0, [r1]
  cmp r6, #50
  bleq play_from_words
  cmp r6, #51
  moveq r0, #70
  svceq #fw_set_vibration
  cmp r6, #77
  mvneq r0, #2
  streq r0, [r4, #16]
  mov r0, #0
  pop {r4, r5, r6, pc}

on_create:
  bx lr

on_close:
  push {r4, lr}
  adr r0, killer
  svc #fw_run_later
  pop {r4, pc}

killer:
  svc #fw_free_address
  mov r1, r0
  ldr r0, p_elf_begin
  bx r1
  .ltorg

p_descriptor: ABS descriptor
p_arg_folder: ABS arg_folder
p_arg_name: ABS arg_name
p_arg_options: ABS arg_options
p_handle: ABS handle
p_seen_pid: ABS seen_pid
p_pulse_on: ABS pulse_on
p_pulse_timer: ABS pulse_timer
p_pulse_ticks: ABS pulse_ticks
p_elf_begin: ABS _start

  CSM_DESCRIPTOR on_message, on_create, on_close, 40

  .bss
  .balign 4
name_body: .space 280
arg_folder: .space 4
arg_name: .space 4
arg_options: .space 4
handle: .space 4
seen_pid: .space 4
pulse_on: .space 4
pulse_ticks: .space 4
pulse_timer: .space 16
scratch: .space 1024
