// Line coverage of the applets' code: the translated blocks the guest ran, counted per block,
// turned into the lines of the images' line tables (runtime lines under their own files) and
// written in the lcov tracefile format that genhtml and `lcov --summary` read.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "image_symbols.h"

namespace phonesim {

class Simulator;

class Coverage {
 public:
  // Counts every block the simulator's CPU runs from now until it is destroyed.
  explicit Coverage(Simulator& sim);
  ~Coverage();
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  struct Totals {
    size_t lines = 0, hit = 0;
  };
  // Source path -> line -> times run, for every image with symbols that ran, merged by file.
  using LineCounts = std::map<std::string, std::map<unsigned, uint64_t>>;
  LineCounts line_counts() const;
  // The tracefile of the counts.
  static Totals write_lcov(std::ostream& out, const LineCounts& files);

 private:
  static void on_block(void* self, uint32_t address, uint32_t size);
  static constexpr uint32_t kPageHalfwords = 2048;
  struct Ran {
    int image = -1;
    uint32_t block = 0, size = 0;
    std::shared_ptr<const symbols::ImageSymbols> symbols;
    // Counts for each 4 KiB of the image, made when code there first runs: an image is mostly
    // data, and a large one must not cost its size several times over in counts.
    struct Page {
      uint64_t starts[kPageHalfwords];  // per halfword: times a block starting there ran
      uint32_t sizes[kPageHalfwords];   // per halfword: the longest block starting there
    };
    std::vector<std::unique_ptr<Page>> pages;
  };
  Simulator& sim_;
  std::vector<Ran> ran_;
  size_t last_ = 0;
};

}  // namespace phonesim
