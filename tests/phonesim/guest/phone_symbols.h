// Offsets of the phone guest's symbols (guest/phone.S), in the order of its header.
#pragma once

namespace phone_guest {

enum Symbol {
  main_nothing, applet_main, set_light, set_vibration, get_profile, set_profile,
  postpone_check, alarm_clock_ring, shortcut_function, current_process, day_of_week,
  play_file, stop_playback, light_settings, screen_width, screen_height,
  run_shortcut, play_from_words, arg_folder, arg_name, arg_options, handle,
  seen_pid, scratch, pulse, pulse_ticks,
  kSymbolCount
};

}  // namespace phone_guest
