// The simulated heap under the floods a hostile applet can make, on the heap's books alone:
//   heap_floods blocks          one-byte blocks until a 64 MiB heap is full (about 8.4 M)
//   heap_floods failing N       N requests that no hole holds, over 131,072 holes of a 2 MiB heap
// Prints what it did and its time; bench/hostile_runs.sh runs it under /usr/bin/time for the
// peak resident memory. Targets: each within 20 s and 256 MiB.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "heap.h"
#include "memory_map.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time, and the processor time this process had, which a busy machine does not inflate.
struct Since {
  Clock::time_point wall = Clock::now();
  std::clock_t cpu = std::clock();
  std::string text() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f s wall, %.2f s CPU", std::chrono::duration<double>(Clock::now() - wall).count(),
                  double(std::clock() - cpu) / CLOCKS_PER_SEC);
    return buf;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "blocks") == 0) {
    const Since t0;
    phonesim::Heap heap(phonesim::layout::kHeapBase, phonesim::layout::kMaxHeapSize);
    uint64_t n = 0;
    while (heap.alloc(1, "flood.elf (fw_alloc)", 0) != 0) ++n;
    std::printf("%llu one-byte blocks in a 64 MiB heap: %s\n", (unsigned long long)n, t0.text().c_str());
    return n > 8'000'000 ? 0 : 1;
  }
  if (argc >= 3 && std::strcmp(argv[1], "failing") == 0) {
    const uint64_t requests = std::strtoull(argv[2], nullptr, 10);
    phonesim::Heap heap(phonesim::layout::kHeapBase, phonesim::layout::kDefaultHeapSize);
    std::vector<uint32_t> blocks;
    for (uint32_t b; (b = heap.alloc(8, "flood.elf (fw_alloc)", 0)) != 0;) blocks.push_back(b);
    for (size_t i = 0; i < blocks.size(); i += 2) (void)heap.free(blocks[i]);
    const Since t0;
    uint64_t refused = 0;
    for (uint64_t i = 0; i < requests; ++i) refused += heap.alloc(16, "flood.elf (fw_alloc)", 0) == 0;
    std::printf("%llu failing requests over %zu holes: %s\n", (unsigned long long)refused,
                (blocks.size() + 1) / 2, t0.text().c_str());
    return refused == requests ? 0 : 1;
  }
  std::fprintf(stderr, "usage: heap_floods blocks | heap_floods failing N\n");
  return 2;
}
