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
      r.pages.resize(img->size / 2 / kPageHalfwords + 1);
      c.ran_.push_back(std::move(r));
      it = c.ran_.end() - 1;
    }
    c.last_ = size_t(it - c.ran_.begin());
  }
  Ran& r = c.ran_[c.last_];
  const uint32_t at = (address - r.block) / 2;
  std::unique_ptr<Ran::Page>& page = r.pages[at / kPageHalfwords];
  if (!page) page = std::make_unique<Ran::Page>();
  ++page->starts[at % kPageHalfwords];
  page->sizes[at % kPageHalfwords] = std::max(page->sizes[at % kPageHalfwords], size);
}

Coverage::LineCounts Coverage::line_counts() const {
  LineCounts files;
  for (const Ran& r : ran_) {
    // Times each halfword ran: the blocks holding it. Blocks may start inside others (a branch
    // into the middle of a block gets a block of its own), so their counts add up.
    // Kept by page as the counts are, so that only code that ran costs memory here too.
    std::vector<std::unique_ptr<uint64_t[]>> ran(r.pages.size());
    for (size_t p = 0; p < r.pages.size(); ++p) {
      if (!r.pages[p]) continue;
      for (uint32_t i = 0; i < kPageHalfwords; ++i) {
        const uint64_t times = r.pages[p]->starts[i];
        if (!times) continue;
        const size_t h = p * kPageHalfwords + i;
        for (size_t k = h; k < std::min<size_t>(r.size / 2 + 1, h + (r.pages[p]->sizes[i] + 1) / 2); ++k) {
          std::unique_ptr<uint64_t[]>& counts = ran[k / kPageHalfwords];
          if (!counts) counts = std::make_unique<uint64_t[]>(kPageHalfwords);
          counts[k % kPageHalfwords] += times;
        }
      }
    }
    r.symbols->for_each_line([&](uint32_t address, uint32_t, const std::string& path, unsigned line) {
      const size_t h = address / 2;
      if (h > r.size / 2) return;  // not in the image's bytes
      const uint64_t times = ran[h / kPageHalfwords] ? ran[h / kPageHalfwords][h % kPageHalfwords] : 0;
      uint64_t& count = files[path][line];
      count = std::max(count, times);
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
