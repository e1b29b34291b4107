#include "free_map.h"

#include <algorithm>
#include <bit>

namespace phonesim {

FreeMap::FreeMap(uint32_t granules) : granules_(granules) {
  const uint32_t words = (granules + 63) / 64;
  leaves_ = std::bit_ceil(std::max(words, 1u));
  words_.assign(leaves_, ~uint64_t(0));
  nodes_.assign(2 * size_t(leaves_), Node{});
  for (uint32_t g = 0; g < granules; g += 64) {
    const uint32_t n = std::min(64u, granules - g);
    words_[g / 64] = n == 64 ? 0 : ~uint64_t(0) << n;
  }
  for (uint32_t i = 0; i < leaves_; ++i) nodes_[leaves_ + i] = leaf(words_[i]);
  for (uint32_t i = leaves_ - 1; i >= 1; --i) {
    // A child of node i spans 64 granules for each level between it and the leaves, doubled.
    const uint32_t half = 64u << (std::bit_width(leaves_) - std::bit_width(i) - 1);
    nodes_[i] = join(nodes_[2 * i], nodes_[2 * i + 1], half);
  }
}

FreeMap::Node FreeMap::leaf(uint64_t word) const {
  // Whole words free or taken are most of a heap, and all of a new one.
  if (word == 0) return {64, 64, 64};
  if (word == ~uint64_t(0)) return {};
  Node n;
  n.pre = uint32_t(std::countr_zero(word));  // bit 0 is the word's first granule
  n.suf = uint32_t(std::countl_zero(word));
  // The longest run of free granules: shrink the free set by one granule per round.
  for (uint64_t free = ~word; free; free &= free >> 1) ++n.best;
  return n;
}

FreeMap::Node FreeMap::join(const Node& l, const Node& r, uint32_t half) const {
  Node n;
  n.pre = l.pre == half ? half + r.pre : l.pre;
  n.suf = r.suf == half ? half + l.suf : r.suf;
  n.best = std::max({l.best, r.best, l.suf + r.pre});
  return n;
}

void FreeMap::set(uint32_t first, uint32_t n, bool taken) {
  if (n == 0) return;
  const uint32_t last = first + n - 1;
  for (uint32_t w = first / 64; w <= last / 64; ++w) {
    const uint32_t lo = w == first / 64 ? first % 64 : 0;
    const uint32_t hi = w == last / 64 ? last % 64 : 63;
    const uint64_t mask = (hi == 63 ? ~uint64_t(0) : (uint64_t(1) << (hi + 1)) - 1) & ~((uint64_t(1) << lo) - 1);
    words_[w] = taken ? words_[w] | mask : words_[w] & ~mask;
    nodes_[leaves_ + w] = leaf(words_[w]);
  }
  // Parents of the changed leaves, one level at a time.
  uint32_t lo = leaves_ + first / 64, hi = leaves_ + last / 64, half = 64;
  while (lo > 1) {
    lo /= 2;
    hi /= 2;
    for (uint32_t i = lo; i <= hi; ++i) nodes_[i] = join(nodes_[2 * i], nodes_[2 * i + 1], half);
    half *= 2;
  }
}

bool FreeMap::is_free(uint32_t first, uint32_t n) const {
  if (uint64_t(first) + n > granules_) return false;
  for (uint32_t g = first; g < first + n; ++g)
    if (words_[g / 64] >> (g % 64) & 1) return false;
  return true;
}

// The leftmost free run of n granules starting at or after `from`, in the node spanning
// [lo, lo + span); `carry` is the free run (from `from` on) that ends where the node begins.
FreeMap::Found FreeMap::search(uint32_t node, uint32_t lo, uint32_t span, uint32_t from, uint32_t n,
                               uint32_t carry) const {
  const Node& x = nodes_[node];
  if (uint64_t(lo) + span <= from) return {};
  if (lo >= from) {
    if (carry + x.pre >= n) return {lo - carry, 0};
    if (x.best < n) return {std::nullopt, x.pre == span ? carry + span : x.suf};
  }
  if (node >= leaves_) {
    const uint64_t word = words_[node - leaves_];
    uint32_t run = lo >= from ? carry : 0;
    for (uint32_t b = 0; b < 64; ++b) {
      if (lo + b < from) continue;
      if (word >> b & 1) {
        run = 0;
      } else if (++run >= n) {
        return {lo + b + 1 - run, 0};
      }
    }
    return {std::nullopt, run};
  }
  const uint32_t half = span / 2;
  Found l = search(2 * node, lo, half, from, n, carry);
  if (l.start) return l;
  return search(2 * node + 1, lo + half, half, from, n, l.carry);
}

std::optional<uint32_t> FreeMap::first_fit(uint32_t n, uint32_t align) const {
  if (n == 0 || n > longest_free()) return std::nullopt;
  const uint32_t span = leaves_ * 64;
  for (uint32_t from = 0;;) {
    const Found f = search(1, 0, span, from, n, 0);
    if (!f.start) return std::nullopt;
    const uint64_t aligned = (uint64_t(*f.start) + align - 1) / align * align;
    if (aligned + n <= granules_ && is_free(uint32_t(aligned), n)) return uint32_t(aligned);
    // No aligned start fits in this run: the next candidate starts past it.
    uint32_t end = *f.start;
    while (end < granules_ && !(words_[end / 64] >> (end % 64) & 1)) ++end;
    from = end;
  }
}

}  // namespace phonesim
