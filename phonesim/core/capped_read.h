// Reading a whole file the user named (an image, a script) without trusting what the file
// system says of it: a FIFO or a device is refused before any blocking open, and the bytes are
// read up to a cap rather than up to the size, since some "regular" files (those of /proc)
// report a size of 0 and then read without end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace phonesim {

enum class CappedReadError { Open, NotRegular, TooLarge, Read };

struct CappedRead {
  std::vector<uint8_t> bytes;     // empty on failure
  CappedReadError error{};
  std::string why;                // on Open and Read: the system's word for it
  uint64_t stated_size = 0;       // the size fstat gave: on TooLarge, more than the cap or not
  bool ok = false;
};

// The file's bytes if it is a regular file of at most `cap` bytes as read (not as stat says).
CappedRead read_capped(const std::string& path, uint64_t cap);

}  // namespace phonesim
