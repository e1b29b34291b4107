// Which 8-byte granules of the heap are taken: one bit per granule, and over the 64-bit words a
// tree that knows, for each span of words, its longest free run and the free runs touching its
// two ends. First fit is then a walk down the tree, O(log n) whatever the number of holes, and a
// request that nothing can satisfy is refused at the root.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace phonesim {

class FreeMap {
 public:
  explicit FreeMap(uint32_t granules = 0);

  // The lowest granule g, a multiple of `align`, with [g, g + n) free; n >= 1.
  std::optional<uint32_t> first_fit(uint32_t n, uint32_t align = 1) const;
  void take(uint32_t first, uint32_t n) { set(first, n, true); }
  void give(uint32_t first, uint32_t n) { set(first, n, false); }
  bool is_free(uint32_t first, uint32_t n) const;
  uint32_t granules() const { return granules_; }
  uint32_t longest_free() const { return nodes_.empty() ? 0 : nodes_[1].best; }
  size_t host_bytes() const { return words_.capacity() * 8 + nodes_.capacity() * sizeof(Node); }

 private:
  struct Node {
    uint32_t pre = 0, suf = 0, best = 0;  // free run from the left end, to the right end, longest
  };
  struct Found {
    std::optional<uint32_t> start;
    uint32_t carry = 0;  // the free run ending at the node's right end, counted from `from`
  };
  void set(uint32_t first, uint32_t n, bool taken);
  Node leaf(uint64_t word) const;
  Node join(const Node& l, const Node& r, uint32_t half) const;
  Found search(uint32_t node, uint32_t lo, uint32_t span, uint32_t from, uint32_t n, uint32_t carry) const;

  uint32_t granules_ = 0;
  uint32_t leaves_ = 0;          // a power of two; the words beyond the heap are all taken
  std::vector<uint64_t> words_;  // bit set: taken
  std::vector<Node> nodes_;      // 1 is the root; node i has children 2i, 2i + 1; leaves from leaves_
};

}  // namespace phonesim
