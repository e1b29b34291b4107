@ Test guest of an applet that attacks the simulator: loops the firmware has to bound (routines
@ that queue themselves, texts and paths of 65535 characters, writes without end), a read of a
@ released image's block and a path with terminal escapes. Each attack is a `main` of its own;
@ symbols in the order of hostile_symbols.h.

  .include "guest_macros.inc"

  .equ DROP_BOX, 0x0A00F000     @ an unused word of the firmware data page, seen by every image
  .equ LONG_TEXT, 65535
  .equ TIMERS, 10001            @ one more than the firmware arms at once

  .text
_start:
  .word __words_start, __words_end, __bss_end, 0
  .include "hostile_symbols.s"

main_nothing:
  mov r0, #0
  bx lr

@ A routine for fw_run_later that hands itself to fw_run_later again, each time it runs.
requeue_main:
requeue:
  push {r4, lr}
  adr r0, requeue
  svc #fw_run_later
  mov r0, #0
  pop {r4, pc}

@ The same, after a loop of 4 million instructions: each run returns well within a handler's
@ limit, but together they never end.
spin_requeue_main:
spin_requeue:
  push {r4, lr}
  ldr r4, =2000000
1:
  subs r4, r4, #1
  bne 1b
  adr r0, spin_requeue
  svc #fw_run_later
  mov r0, #0
  pop {r4, pc}

@ A routine for fw_run_later that queues itself 100000 times each time it runs.
flood_main:
flood:
  push {r4, lr}
  ldr r4, =100000
1:
  adr r0, flood
  svc #fw_run_later
  subs r4, r4, #1
  bne 1b
  mov r0, #0
  pop {r4, pc}

@ Fills the long wide string: 65535 units of 'A'.
fill_long:
  ldr r0, p_long_body
  ldr r1, =LONG_TEXT
  strh r1, [r0], #2
  mov r2, #'A'
1:
  strh r2, [r0], #2
  subs r1, r1, #1
  bne 1b
  bx lr

@ Draws the long text 4000 times into an empty box (x1 > x2).
draw_main:
  push {r4-r6, lr}
  bl fill_long
  mov r0, #1
  svc #fw_palette_color              @ fw_palette_color(black)
  mov r5, r0
  ldr r4, =4000
  sub sp, sp, #24
1:
  mov r0, #0
  str r0, [sp]            @ y2
  str r0, [sp, #4]        @ font 0
  mov r0, #1
  str r0, [sp, #8]        @ attribute
  str r5, [sp, #12]       @ pen
  str r5, [sp, #16]       @ brush
  ldr r0, p_long_ws
  mov r1, #10
  mov r2, #10
  mov r3, #0
  svc #fw_draw_string
  subs r4, r4, #1
  bne 1b
  add sp, sp, #24
  mov r0, #0
  pop {r4-r6, pc}

@ Starts and stops a playback of folder and file name of 65535 units each, 3000 times.
play_main:
  push {r4-r6, lr}
  bl fill_long
  ldr r4, =3000
  sub sp, sp, #16
1:
  mov r0, #0
  str r0, [sp]            @ process
  str r0, [sp, #4]        @ flags
  ldr r0, p_options
  str r0, [sp, #8]        @ options record
  mov r0, #0xC
  ldr r1, p_long_ws
  ldr r2, p_long_ws
  mov r3, #0
  svc #fw_play_file
  svc #fw_stop_playback              @ fw_stop_playback(the handle in r0)
  subs r4, r4, #1
  bne 1b
  add sp, sp, #16
  mov r0, #0
  pop {r4-r6, pc}

@ Writes 2 MiB from its own block onwards, 512 times, into 4:\big.bin; the last write's
@ result and error word stay in last_result and err_word.
write_main:
  push {r4-r6, lr}
  adr r0, big_path
  ldr r1, =0x302
  mov r2, #0x180
  ldr r3, p_err
  svc #fw_open
  mov r5, r0
  mov r4, #512
1:
  mov r0, r5
  adr r1, _start
  mov r2, #0x200000
  ldr r3, p_err
  svc #fw_write
  ldr r1, p_last
  str r0, [r1]
  subs r4, r4, #1
  bne 1b
  ldr r1, p_err
  mov r0, r5
  svc #fw_close
  mov r0, #0
  pop {r4-r6, pc}
big_path: .asciz "4:\\big.bin"
  .balign 4

@ The second image's main: leaves the address of its block where the first one finds it.
publish_main:
  adr r0, _start
  ldr r1, =DROP_BOX
  str r0, [r1]
  mov r0, #0
  bx lr

@ Arms a timer whose callback releases the other image's block, which lies right after this
@ one, then searches a text that starts in this block's last 4 bytes and runs on into it.
read_released_main:
  push {r4, lr}
  ldr r0, p_timer
  mov r1, #1
  adr r2, read_released
  svc #fw_start_timer
  mov r0, #0
  pop {r4, pc}
read_released:
  push {r4, lr}
  bl release_other
  sub r0, r4, #4
  ldr r1, =0x61616161
  str r1, [r0]
  mov r1, #'x'
  svc #fw_strrchr              @ fw_strrchr(the last 4 bytes, 'x')
  pop {r4, pc}

@ The same timer, whose callback only releases the other image.
unload_other_main:
  push {r4, lr}
  ldr r0, p_timer
  mov r1, #1
  adr r2, release_other
  svc #fw_start_timer
  mov r0, #0
  pop {r4, pc}

@ Frees the block published in DROP_BOX; leaves its address in r4.
release_other:
  push {lr}
  ldr r0, =DROP_BOX
  ldr r4, [r0]
  mov r0, r4
  svc #fw_free
  pop {pc}

@ Opens a path holding ESC and BEL.
escape_main:
  push {r4, lr}
  adr r0, escape_path
  mov r1, #0
  mov r2, #0
  ldr r3, p_err
  svc #fw_open
  mov r0, #0
  pop {r4, pc}
escape_path: .asciz "4:\\\033[31mred\007.txt"
  .balign 4

@ Arms TIMERS timers, one record each, with a callback that does nothing.
arm_many_main:
  push {r4, r5, lr}
  ldr r4, p_timers
  ldr r5, =TIMERS
1:
  mov r0, r4
  ldr r1, =1000
  adr r2, timer_nothing
  svc #fw_start_timer
  add r4, r4, #16
  subs r5, r5, #1
  bne 1b
  mov r0, #0
  pop {r4, r5, pc}
timer_nothing:
  bx lr

@ Arms 5000 timers whose callback re-arms its own record for the next tick: 5000 callbacks a
@ tick, over a million a second of the phone's clock.
rearm_many_main:
  push {r4, r5, lr}
  ldr r4, p_timers
  ldr r5, =5000
1:
  mov r0, r4
  mov r1, #0
  adr r2, rearm
  svc #fw_start_timer
  add r4, r4, #16
  subs r5, r5, #1
  bne 1b
  mov r0, #0
  pop {r4, r5, pc}
rearm:
  push {r4, lr}
  mov r1, #0
  adr r2, rearm
  svc #fw_start_timer              @ fw_start_timer(the record it was called with, 0, rearm)
  pop {r4, pc}

@ One timer, every tick, whose callback spins 2 million instructions: 432 million a second.
spin_timer_main:
  push {r4, lr}
  ldr r0, p_timer
  mov r1, #1
  adr r2, spin_timer
  svc #fw_start_timer
  mov r0, #0
  pop {r4, pc}
spin_timer:
  push {r4, lr}
  ldr r4, =1000000
1:
  subs r4, r4, #1
  bne 1b
  mov r1, #1
  adr r2, spin_timer
  svc #fw_start_timer
  pop {r4, pc}

@ Creates processes, each under the scheduler's lock, until the firmware refuses one (at most
@ 100000 tries); every handler returns at once and no process ends.
process_flood_main:
  push {r4, r5, lr}
  sub sp, sp, #40
  ldr r5, =100000
1:
  svc #fw_lock_sched
  ldr r0, p_flood_descriptor
  mov r1, sp
  mov r2, #0
  svc #fw_create_process
  mov r4, r0
  svc #fw_unlock_sched
  cmp r4, #0
  beq 2f
  subs r5, r5, #1
  bne 1b
2:
  add sp, sp, #40
  mov r0, #0
  pop {r4, r5, pc}
  .ltorg

@ The flooding processes' descriptor, its display name's header right after it.
flood_descriptor:
  ABS timer_nothing
  ABS timer_nothing
  ABS timer_nothing
  .word 40, 1
  ABS flood_state
  ABS flood_name_body
  .word 0x55AACCCC, 0x3333AA55, 0
  .hword 1, 0
flood_state: .word -11
flood_name_body: .hword 1, 'P'
  .balign 4

@ Creates the files 4:\f00001, 4:\f00002, ... (each opened and closed again) until the firmware
@ refuses one, at most 99999.
create_files_main:
  push {r4, r5, lr}
  ldr r4, p_create_path
  ldr r0, =0x665C3A34              @ "4:\f"
  str r0, [r4]
  ldr r0, =0x30303030              @ "0000"
  str r0, [r4, #4]
  mov r0, #0x30                    @ "0", then the terminator
  str r0, [r4, #8]
  ldr r5, =99999
1:
  bl next_name
  mov r0, r4
  ldr r1, =0x101                   @ write, create
  mov r2, #0x180
  ldr r3, p_err
  svc #fw_open
  cmn r0, #1
  beq 2f
  ldr r1, p_err
  svc #fw_close
  subs r5, r5, #1
  bne 1b
2:
  mov r0, #0
  pop {r4, r5, pc}

@ Adds one to the five digits of the path at r4.
next_name:
  add r0, r4, #8
  mov r3, #5
1:
  ldrb r1, [r0]
  add r1, r1, #1
  cmp r1, #0x3A
  strbne r1, [r0]
  bxne lr
  mov r1, #0x30
  strb r1, [r0], #-1
  subs r3, r3, #1
  bne 1b
  bx lr
  .ltorg

@ Fills the heap with one-byte blocks, 3000 every tick of the phone's clock (within what the
@ phone's CPU runs in a second), until the firmware refuses one: a 64 MiB heap holds 8.4 million.
alloc_flood_main:
  push {r4, lr}
  ldr r0, p_timer
  mov r1, #1
  adr r2, alloc_flood
  svc #fw_start_timer
  mov r0, #0
  pop {r4, pc}
alloc_flood:
  push {r4, lr}
  ldr r4, =3000
1:
  mov r0, #1
  svc #fw_alloc
  cmp r0, #0
  beq 2f
  subs r4, r4, #1
  bne 1b
  ldr r0, p_timer
  mov r1, #1
  adr r2, alloc_flood
  svc #fw_start_timer
2:
  pop {r4, pc}
  .ltorg

p_flood_descriptor: ABS flood_descriptor
p_create_path:      ABS create_path
p_err:       ABS err_word
p_last:      ABS last_result
p_timer:     ABS timer_record
p_timers:    ABS timers
p_options:   ABS options
p_long_ws:   ABS long_ws
p_long_body: ABS long_body

@ The long wide string's header: body, markers, maximum length.
long_ws:
  ABS long_body
  .word 0x55AACCCC, 0x3333AA55, 0
  .hword LONG_TEXT, 0

  .bss
  .balign 4
err_word:     .space 4
last_result:  .space 4
timer_record: .space 16
options:      .space 32
long_body:    .space 2 * (LONG_TEXT + 1)
timers:       .space 16 * TIMERS
create_path:  .space 16
