// Offsets of the GUI test guest's symbols (gui.S) are read from its header, in this order.
#pragma once

namespace gui_guest {

enum Symbol {
  main_nothing, applet_main, make_page, page_methods, empty_methods, wild_methods,
  descriptor, proc_record, msg_count, last_code, last_data, close_count, close_mode,
  key_mode, last_key_code, last_key_param, log_count, log, created_ids,
  kSymbolCount
};

}  // namespace gui_guest
