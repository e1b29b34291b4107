// Loading the same applet again and again in one phone, as --watch does after each rebuild: the
// block of an image that unloaded itself is reused by a later load, a stale pointer into it
// still faults as released until then, and unicorn's regions do not pile up.
#include "guest_fixture.h"

using phonesim::FaultKind;

namespace {

struct ReloadCase {
  const char* name;
  uint32_t heap_size;
  uint32_t image_bytes;  // the block the image asks for; 0: the guest padded by 0 to 49 KiB, by turns
  int cycles;
};

class ReloadTest : public GuestTest {
 protected:
  // Loads the guest padded to a block of `bytes`, whose main starts one process; returns its pid.
  uint32_t load_padded(uint32_t bytes) {
    testing_elf::Image img = testing_elf::guest_image(blob, guest::applet_main);
    img.segments[1].memsz = bytes - img.segments[1].vaddr;
    auto id = sim->load_image(img.build(), "guest.elf");
    EXPECT_TRUE(id) << id.error();
    if (!id || sim->processes().size() != 1) return 0;
    base = sim->images()[*id].block;
    return sim->processes()[0].id;
  }
};

TEST_F(ReloadTest, UnloadedBlocksAreReusedByTheNextLoad) {
  const ReloadCase cases[] = {
      {"400 KiB image, 2 MiB heap", 2u << 20, 400u << 10, 20},
      {"an image larger than half the heap", 2u << 20, 1200u << 10, 5},
      {"a small image, 500 times", 2u << 20, 0, 500},
  };
  for (const ReloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    phonesim::SimulatorOptions options;
    options.heap_size = c.heap_size;
    make_simulator(options);
    const uint32_t free_before = sim->heap().free_bytes();
    size_t regions = 0;
    for (int i = 0; i < c.cycles; ++i) {
      SCOPED_TRACE("load " + std::to_string(i + 1));
      // Blocks of changing sizes end at changing addresses: each unload splits the heap's
      // pieces somewhere new.
      const testing_elf::Image plain = testing_elf::guest_image(blob, guest::applet_main);
      const uint32_t bytes = c.image_bytes ? c.image_bytes
                                           : plain.segments[1].vaddr + plain.segments[1].memsz + uint32_t(i % 50) * 1024;
      const uint32_t pid = load_padded(bytes);
      ASSERT_NE(pid, 0u);
      ASSERT_TRUE(sim->end_process(pid));
      ASSERT_TRUE(sim->images().back().released);
      // Until the next load the released block is held back, and its pages stay revoked.
      ASSERT_NE(sim->heap().quarantined_containing(base), nullptr);
      ASSERT_LE(sim->heap().released_images().size(), 1u) << "earlier blocks were handed back";
      // Each unload revokes the block's pages; a later load gives them back whole, so the
      // regions unicorn keeps stay as many as after the first unload.
      if (i == 0) regions = sim->cpu().region_count();
      ASSERT_LE(sim->cpu().region_count(), regions);
    }
    EXPECT_TRUE(sim->warnings().empty());
    EXPECT_EQ(sim->heap().free_bytes() + sim->heap().released_images().begin()->second.reserved, free_before);

    // The last unloaded image: its code faults as released, naming it.
    auto r = sim->call(at(guest::main_nothing));
    ASSERT_FALSE(r);
    ASSERT_TRUE(sim->fault());
    EXPECT_EQ(sim->fault()->kind, FaultKind::ReleasedImage);
    EXPECT_NE(r.error().find("guest.elf"), std::string::npos) << r.error();
  }
}

// Once reused, the block is the new image's: its pages run again and no code translated from
// the old image's bytes is left to run in its place.
TEST_F(ReloadTest, AReusedBlockRunsTheNewImage) {
  const uint32_t pid = load_padded(64u << 10);
  ASSERT_NE(pid, 0u);
  const uint32_t old_base = base;
  const uint32_t stale = at(guest::main_nothing);
  ASSERT_TRUE(sim->end_process(pid));
  ASSERT_NE(load_padded(64u << 10), 0u);
  EXPECT_EQ(base, old_base) << "the reload reuses the block";
  // The new image runs from the reused block: the stale address is now its code, not a fault.
  auto r = sim->call(stale);
  EXPECT_TRUE(r) << r.error();
}

}  // namespace
