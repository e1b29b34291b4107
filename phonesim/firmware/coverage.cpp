#include "coverage.h"

#include <algorithm>
#include <map>
#include <string>

#include "simulator.h"

namespace phonesim {

Coverage::Coverage(Simulator& sim) : sim_(sim) { sim_.cpu().observe_blocks(&Coverage::on_block, this); }

Coverage::~Coverage() { sim_.cpu().observe_blocks(nullptr, nullptr); }

void Coverage::on_block(void* self, uint32_t address, uint32_t size) {
  auto& c = *static_cast<Coverage*>(self);
  // An image may unload and another load in its place: the block is matched to its image anew.
  const LoadedImage* img = c.sim_.image_holding(address);
  if (!img || !img->symbols || !img->symbols->has_lines()) return;
  if (c.last_ >= c.ran_.size() || c.ran_[c.last_].image != img->id) {
    auto it = std::find_if(c.ran_.begin(), c.ran_.end(), [&](const Ran& r) { return r.image == img->id; });
    if (it == c.ran_.end()) {
      Ran r;
      r.image = img->id;
      r.block = img->block;
      r.size = img->size;
      r.symbols = img->symbols;
      r.starts.assign(img->size / 2 + 1, 0);
      r.sizes.assign(img->size / 2 + 1, 0);
      c.ran_.push_back(std::move(r));
      it = c.ran_.end() - 1;
    }
    c.last_ = size_t(it - c.ran_.begin());
  }
  Ran& r = c.ran_[c.last_];
  const uint32_t at = (address - r.block) / 2;
  ++r.starts[at];
  r.sizes[at] = std::max(r.sizes[at], size);
}

Coverage::LineCounts Coverage::line_counts() const {
  LineCounts files;
  for (const Ran& r : ran_) {
    // Times each halfword ran: the blocks holding it. Blocks may start inside others (a branch
    // into the middle of a block gets a block of its own), so their counts add up.
    std::vector<uint64_t> ran(r.starts.size(), 0);
    for (size_t h = 0; h < r.starts.size(); ++h)
      if (r.starts[h])
        for (size_t k = h; k < std::min(r.starts.size(), h + (r.sizes[h] + 1) / 2); ++k) ran[k] += r.starts[h];
    r.symbols->for_each_line([&](uint32_t address, uint32_t, const std::string& path, unsigned line) {
      if (address / 2 >= ran.size()) return;
      uint64_t& count = files[path][line];
      count = std::max(count, ran[address / 2]);
    });
  }
  return files;
}

Coverage::Totals Coverage::write_lcov(std::ostream& out, const LineCounts& files) {
  Totals total;
  for (const auto& [path, lines] : files) {
    // A source path comes from the image's DWARF: a line end in it would start records of its
    // own in the tracefile, so it is written as a space.
    std::string one_line = path;
    std::replace_if(one_line.begin(), one_line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    out << "TN:\nSF:" << one_line << "\n";
    size_t hit = 0;
    for (const auto& [line, count] : lines) {
      out << "DA:" << line << "," << count << "\n";
      hit += count > 0;
    }
    out << "LF:" << lines.size() << "\nLH:" << hit << "\nend_of_record\n";
    total.lines += lines.size();
    total.hit += hit;
  }
  return total;
}

}  // namespace phonesim
