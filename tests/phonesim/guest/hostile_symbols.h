// Offsets of the hostile guest's symbols (hostile.S), in the order of its header.
#pragma once

namespace hostile_guest {

enum Symbol {
  main_nothing, requeue_main, flood_main, draw_main, play_main, write_main,
  publish_main, read_released_main, unload_other_main, escape_main, spin_requeue_main,
  arm_many_main, rearm_many_main, spin_timer_main, process_flood_main,
  create_files_main, alloc_flood_main,
  kSymbolCount
};

}  // namespace hostile_guest
