// The simulated heap and its ledger.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "heap.h"
#include "measured_run.h"

using namespace phonesim;

namespace {
constexpr uint32_t kBase = 0x100000;

// AddressSanitizer's shadow and its own quarantine swell the resident memory far past the
// books: there only the books' own count is checked.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_TEST_ASAN 1
#endif
#endif
#ifdef HEAP_TEST_ASAN
constexpr bool kResidentMemoryTellsTheBooks = false;
#else
constexpr bool kResidentMemoryTellsTheBooks = true;
#endif
}

TEST(Heap, LiveSinceAMarkIsWhatARunLeaked) {
  Heap heap(kBase, 64 * 1024);
  const uint32_t before = heap.alloc(100, "before");
  const uint64_t mark = heap.mark();
  const uint32_t kept = heap.alloc(24, "applet (fw_alloc)", 3);
  const uint32_t freed = heap.alloc(40, "process 1 record");
  ASSERT_TRUE(heap.free(freed));
  auto leaked = heap.live_since(mark);
  ASSERT_EQ(leaked.size(), 1u);
  EXPECT_EQ(leaked[0].address, kept);
  EXPECT_EQ(leaked[0].size, 24u);
  EXPECT_EQ(leaked[0].owner, "applet (fw_alloc)");
  EXPECT_EQ(heap.live_owned_by(3).size(), 1u);
  EXPECT_NE(before, 0u);
}

// Reports of a heap holding millions of blocks look at a few: a limit keeps the oldest, by
// address, and an image's count still covers all of its blocks.
TEST(Heap, ListsWithALimitKeepTheOldestAndCountTheRest) {
  Heap heap(kBase, 64 * 1024);
  std::vector<uint32_t> mine;
  for (int i = 0; i < 10; ++i) {
    mine.push_back(heap.alloc(8, "applet (fw_alloc)", 3));
    heap.alloc(8, "other (fw_alloc)", 4);
  }
  const auto first = heap.live(3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].address, mine[0]);
  EXPECT_EQ(first[1].owner, "other (fw_alloc)");
  EXPECT_EQ(first[2].address, mine[1]);
  EXPECT_EQ(heap.live(1000).size(), 20u);
  size_t total = 0;
  const auto owned = heap.live_owned_by(3, 4, &total);
  EXPECT_EQ(total, 10u);
  ASSERT_EQ(owned.size(), 4u);
  for (const HeapBlock& b : owned) EXPECT_EQ(b.image, 3);
}

TEST(Heap, RefusesBadFreesNamingWhatTheAddressIs) {
  Heap heap(kBase, 64 * 1024);
  const uint32_t a = heap.alloc(64, "first");
  const uint32_t b = heap.alloc(64, "second");
  ASSERT_TRUE(heap.free(a));
  struct Case {
    uint32_t address;
    const char* expected;
  } cases[] = {
      {a, "double free of"},
      {b + 8, "lies inside block"},
      {kBase + 60000, "never handed out"},
      {0x1234, "never handed out"},
  };
  for (const Case& c : cases) {
    auto r = heap.free(c.address);
    ASSERT_FALSE(r) << c.expected;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
  EXPECT_TRUE(heap.find_live(b).has_value()) << "a refused free changes nothing";
}

TEST(Heap, ReturnsZeroWhenFullAndReusesCoalescedSpace) {
  Heap heap(kBase, 4096);
  std::vector<uint32_t> blocks;
  for (uint32_t b; (b = heap.alloc(1024, "x")) != 0;) blocks.push_back(b);
  EXPECT_EQ(blocks.size(), 4u);
  EXPECT_EQ(heap.alloc(1, "x"), 0u);
  // Freed out of order, the pieces must merge back into one range.
  for (uint32_t b : {blocks[1], blocks[3], blocks[0], blocks[2]}) ASSERT_TRUE(heap.free(b));
  EXPECT_EQ(heap.free_bytes(), 4096u);
  EXPECT_EQ(heap.alloc(4096, "whole"), kBase);
}

TEST(Heap, ImageBlocksArePageAlignedAndKeptFromReuseUntilReclaimed) {
  Heap heap(kBase, 16 * 1024);
  heap.alloc(10, "small");
  const uint32_t image = heap.alloc(748, "plugin", 0, BlockKind::Image);
  EXPECT_EQ(image % 1024, 0u);
  EXPECT_EQ(heap.find_live(image)->reserved, 1024u);
  ASSERT_TRUE(heap.free(image, "other.elf"));
  EXPECT_NE(heap.quarantined_containing(image + 700), nullptr);
  EXPECT_NE(describe_block(*heap.quarantined_containing(image)).find("released by other.elf"), std::string::npos);
  // The page table agrees with the ledger at the block's edges and outside the heap.
  EXPECT_FALSE(heap.page_released(image - 1));
  EXPECT_TRUE(heap.page_released(image));
  EXPECT_TRUE(heap.page_released(image + 1023));
  EXPECT_FALSE(heap.page_released(image + 1024));
  EXPECT_FALSE(heap.page_released(kBase - 1024));
  EXPECT_FALSE(heap.page_released(kBase + 16 * 1024));
  // A range is caught by any byte it shares with the released block, not only by its start.
  EXPECT_NE(heap.quarantined_overlapping(image - 4, 8), nullptr);
  EXPECT_NE(heap.quarantined_overlapping(image - 16, 2048), nullptr);
  EXPECT_EQ(heap.quarantined_overlapping(image - 4, 4), nullptr);
  EXPECT_EQ(heap.quarantined_overlapping(image + 1024, 64), nullptr);
  EXPECT_EQ(heap.quarantined_overlapping(image, 0), nullptr);
  for (uint32_t b; (b = heap.alloc(8, "filler")) != 0;) EXPECT_FALSE(b >= image && b < image + 1024);
  auto again = heap.free(image);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("double free"), std::string::npos);
}

// A reclaimed image block is free memory again, with or without the checker, and the books
// still know what the stale addresses meant.
TEST(Heap, AReclaimedImageBlockIsHandedOutAgain) {
  for (bool red_zones : {false, true}) {
    SCOPED_TRACE(red_zones ? "red zones" : "plain");
    Heap heap(kBase, 8 * 1024, red_zones);
    const uint32_t image = heap.alloc(5000, "big.elf", 0, BlockKind::Image);
    ASSERT_NE(image, 0u);
    EXPECT_FALSE(heap.reclaim_image(image)) << "a live image is not reclaimed";
    ASSERT_TRUE(heap.free(image, "big.elf"));
    EXPECT_EQ(heap.alloc(5000, "again.elf", 1, BlockKind::Image), 0u) << "held back while released";
    EXPECT_FALSE(heap.reclaim_image(image + 1024)) << "only the start of a released block";
    ASSERT_TRUE(heap.reclaim_image(image));
    EXPECT_FALSE(heap.reclaim_image(image));
    EXPECT_EQ(heap.free_bytes(), 8u * 1024);
    EXPECT_TRUE(heap.released_images().empty());
    EXPECT_FALSE(heap.page_released(image + 4096));
    EXPECT_EQ(heap.quarantined_overlapping(image, 6 * 1024), nullptr);
    ASSERT_TRUE(heap.nearest(image + 100));
    EXPECT_EQ(heap.nearest(image + 100)->state, BlockState::Freed);
    auto again = heap.free(image);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("double free"), std::string::npos) << again.error();

    EXPECT_EQ(heap.alloc(5000, "again.elf", 1, BlockKind::Image), image);
    EXPECT_EQ(heap.nearest(image + 100)->owner, "again.elf");
  }
}

// The allocator keeps the phone's first-fit order: a request takes the lowest range that holds
// it. Checked against a plain list of holes over mixed sequences of requests and releases.
TEST(Heap, FirstFitMatchesAPlainListOfHoles) {
  struct Reference {
    std::map<uint32_t, uint32_t> holes;  // address -> length
    uint32_t take(uint32_t need) {
      for (auto it = holes.begin(); it != holes.end(); ++it) {
        if (it->second < need) continue;
        const uint32_t at = it->first, len = it->second;
        holes.erase(it);
        if (len > need) holes[at + need] = len - need;
        return at;
      }
      return 0;
    }
    void give(uint32_t at, uint32_t len) {
      auto next = holes.lower_bound(at);
      if (next != holes.end() && at + len == next->first) {
        len += next->second;
        next = holes.erase(next);
      }
      if (next != holes.begin() && std::prev(next)->first + std::prev(next)->second == at) {
        std::prev(next)->second += len;
        return;
      }
      holes[at] = len;
    }
  };
  struct Case {
    const char* name;
    uint32_t heap_size;
    uint32_t max_request;
    unsigned seed;
  } cases[] = {
      {"small blocks in a small heap", 4096, 64, 1},
      {"mixed sizes crossing the tree's words", 64 * 1024, 3000, 2},
      {"a heap that is not a whole number of words", 8 * 1000 + 24, 200, 3},
      {"requests larger than the heap", 2048, 4096, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heap heap(kBase, c.heap_size);
    Reference ref;
    ref.holes[kBase] = c.heap_size / 8 * 8;
    std::vector<std::pair<uint32_t, uint32_t>> live;
    std::mt19937 rng(c.seed);
    for (int step = 0; step < 4000; ++step) {
      if (live.empty() || rng() % 3 != 0) {
        const uint32_t size = 1 + rng() % c.max_request;
        const uint32_t got = heap.alloc(size, "x");
        ASSERT_EQ(got, ref.take((size + 7) / 8 * 8)) << "step " << step << ", " << size << " bytes";
        if (got) live.emplace_back(got, (size + 7) / 8 * 8);
      } else {
        const size_t i = rng() % live.size();
        ASSERT_TRUE(heap.free(live[i].first));
        ref.give(live[i].first, live[i].second);
        live.erase(live.begin() + long(i));
      }
    }
  }
}

// Each block records where it was asked for and where it was released; bad frees name both.
TEST(Heap, BadFreesNameTheSitesOfTheBlock) {
  Heap heap(kBase, 64 * 1024);
  heap.name_sites_with([](uint32_t a) { return "app+" + std::to_string(a); });
  const uint32_t a = heap.alloc(32, "app (fw_alloc)", 0, BlockKind::Data, 100);
  const uint32_t b = heap.alloc(32, "app (fw_alloc)", 0, BlockKind::Data, 104);
  ASSERT_TRUE(heap.free(a, {}, 200));
  struct Case {
    uint32_t address;
    std::vector<std::string> expected;
  } cases[] = {
      {a, {"double free at app+300 of", "allocated at app+100", "released at app+200"}},
      {b + 8, {"lies inside block", "allocated at app+104"}},
  };
  for (const Case& c : cases) {
    auto r = heap.free(c.address, {}, 300);
    ASSERT_FALSE(r);
    for (const std::string& e : c.expected) EXPECT_NE(r.error().find(e), std::string::npos) << r.error();
  }
  EXPECT_EQ(heap.find_live(b)->site, 104u);
}

// With red zones, the bytes around a block and a released block stay unusable; the free memory
// an applet is told about does not count the zones.
TEST(Heap, RedZonesAndTheQuarantineKeepStaleBytesUnusable) {
  Heap heap(kBase, 64 * 1024, /*red_zones=*/true);
  const uint32_t a = heap.alloc(60, "a");
  const uint32_t b = heap.alloc(8, "b");
  EXPECT_EQ(heap.free_bytes(), 64u * 1024 - 64 - 8);
  struct Case {
    const char* name;
    uint32_t address, n;
    bool usable;
  } cases[] = {
      {"the whole block", a, 60, true},
      {"its last byte", a + 59, 1, true},
      {"one byte past the size asked for", a + 60, 1, false},
      {"a word straddling the end", a + 58, 4, false},
      {"one byte before the start", a - 1, 1, false},
      {"between two blocks", a + 64 + 8, 4, false},
      {"the next block", b, 8, true},
  };
  for (const Case& c : cases) EXPECT_EQ(heap.usable(c.address, c.n), c.usable) << c.name;
  EXPECT_EQ(heap.nearest(a + 64)->address, a) << "a red zone names its block";

  ASSERT_TRUE(heap.free(a));
  EXPECT_FALSE(heap.usable(a, 4));
  EXPECT_EQ(heap.nearest(a)->state, BlockState::Quarantined);
  EXPECT_EQ(heap.free_bytes(), 64u * 1024 - 8);
  // The quarantine holds the block's bytes back from new requests...
  for (int i = 0; i < 100; ++i) {
    const uint32_t n = heap.alloc(60, "n");
    EXPECT_FALSE(n + 64 > a - Heap::kRedZone && n < a + 64 + Heap::kRedZone) << "request " << i;
  }
  // ...but gives them up, oldest first, before a request is refused.
  Heap full(kBase, 4096, true);
  const uint32_t first = full.alloc(1500, "first");
  const uint32_t second = full.alloc(1500, "second");
  ASSERT_TRUE(full.free(first));
  ASSERT_TRUE(full.free(second));
  EXPECT_EQ(full.alloc(2000, "big"), kBase + Heap::kRedZone);
}

// The books of a block stay small and the allocator answers without walking the holes: the
// hostile cases of a heap filled with one-byte blocks, and of requests over many holes, in
// miniature, with the host memory they take.
TEST(Heap, BooksStaySmallPerBlock) {
  struct Case {
    const char* name;
    uint32_t heap_size;
    bool holes;  // free every other block
  } cases[] = {
      {"a heap full of one-byte blocks", 4u << 20, false},
      {"every other block released", 4u << 20, true},
      {"one-byte blocks with red zones", 4u << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool zones = std::string(c.name).find("red") != std::string::npos;
    const bool measured = restart_peak_rss();
    const uint64_t before = peak_rss();
    Heap heap(kBase, c.heap_size, zones);
    std::vector<uint32_t> blocks;
    for (uint32_t b; (b = heap.alloc(1, "applet (fw_alloc)", 0)) != 0;) blocks.push_back(b);
    ASSERT_EQ(blocks.size(), c.heap_size / (zones ? 8 + 2 * Heap::kRedZone : 8));
    if (c.holes) {
      for (size_t i = 0; i < blocks.size(); i += 2) ASSERT_TRUE(heap.free(blocks[i]));
      for (int i = 0; i < 20000; ++i) ASSERT_EQ(heap.alloc(16, "too big"), 0u);
    }
    EXPECT_LE(heap.host_bytes(), 64 * blocks.size()) << heap.host_bytes() / blocks.size() << " bytes a block";
    if (measured && kResidentMemoryTellsTheBooks) {
      EXPECT_LE(peak_rss() - before, 64 * blocks.size() + (4u << 20)) << "peak resident memory";
    }
  }
}
