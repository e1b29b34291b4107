// The loader inside the simulator: the block comes from the heap, is relocated and runs.
#include "guest_fixture.h"

TEST_F(GuestTest, LoadsFromTheHeapRelocatesAndRunsMain) {
  // Each type value gets a new simulator, so the heap and the image list start empty and
  // images()[0] is the image just loaded.
  for (uint32_t type : {23u, 253u}) {
    make_simulator({});
    load(guest::applet_main, type);
    const phonesim::LoadedImage& img = sim->images()[0];
    EXPECT_EQ(img.entry, at(guest::applet_main));
    // The image's block stays live at base, exactly the image's size and owned by the file name.
    const std::optional<phonesim::HeapBlock> block = sim->heap().find_live(base);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size, img.size);
    EXPECT_EQ(block->owner, "guest.elf");
    // The word 24 bytes into the descriptor must read as the loaded address of name_body, which
    // holds only if the relocations were applied.
    EXPECT_EQ(*sim->cpu().read32(at(guest::descriptor) + 24), at(guest::name_body)) << "relocated, type " << type;
    EXPECT_EQ(sim->processes().size(), 1u) << "the relocated descriptor's handlers ran";
  }
}

TEST_F(GuestTest, AnImageThatCannotLoadLeavesTheHeapAsItWas) {
  auto broken = testing_elf::guest_image(kGuestBlob, guest::main_nothing, 2).build();
  // Built with the extra argument 2, the image fails at its first relocation, and nothing it took
  // from the heap may stay live.
  auto r = sim->load_image(broken, "broken.elf");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("broken.elf: relocation 0"), std::string::npos) << r.error();
  EXPECT_TRUE(sim->heap().live().empty());
  EXPECT_FALSE(sim->halted()) << "a refused image is no fault of a running applet";

  // A 1024-byte heap cannot hold the ordinary guest image, so loading is refused with the
  // free-memory message.
  phonesim::SimulatorOptions small;
  small.heap_size = 1024;
  make_simulator(small);
  auto big = sim->load_image(testing_elf::guest_image(kGuestBlob, guest::main_nothing).build(), "big.elf");
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("not enough free memory"), std::string::npos) << big.error();

  auto missing = sim->load_file("/nonexistent/clock.elf");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("cannot open /nonexistent/clock.elf"), std::string::npos);
}
