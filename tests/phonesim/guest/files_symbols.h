// Offsets of the files guest's symbols (files.S), in the order of its header.
#pragma once

namespace files_guest {

enum Symbol {
  main_nothing, open, read, write, close, file_stat,
  memcpy, zero, strstr, strrchr, strncpy, alloc_ws, str_to_ws, free_ws,
  load_block, save_block, err_word, scratch,
  kSymbolCount
};

}  // namespace files_guest
