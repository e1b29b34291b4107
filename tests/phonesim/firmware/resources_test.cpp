// The one list of what the phone holds: how `expect clean` words it, whatever order and kinds
// the areas report, and what each area puts in it.
#include <gtest/gtest.h>

#include "phone_guest.h"
#include "resources.h"

using namespace phonesim;

namespace {

// Only the address of `kind` is stored, so the kind passed in must outlive the Resource; the
// firmware kinds and the static kinds below do. With no origin, the text gets no "allocated at"
// suffix.
Resource item(const ResourceKind& kind, std::string description, std::string origin = "") {
  return {.kind = &kind, .description = std::move(description), .origin = std::move(origin)};
}

// describe_leftovers groups the list by kind and orders the groups by each kind's rank, not by the
// order they were reported in.
TEST(Leftovers, AreToldByKindInRankOrderWhateverOrderTheyCameIn) {
  // A kind an area defines beside itself ranks after the firmware's own unless it says otherwise.
  static constexpr ResourceKind widget{"widget held", "widgets held", true, 100};
  // Each case gives a list and the exact text it must produce. Light levels and the profile are
  // states, not leftovers, so a list of only those reads as "".
  const struct {
    const char* name;
    std::vector<Resource> list;
    std::string told;
  } cases[] = {
      {"nothing", {}, ""},
      {"states only", {item(resource::display_light, "80"), item(resource::profile, "0 Normal")}, ""},
      {"one of a kind", {item(resource::open_file, "handle 1 4:\\a.txt (a.elf)")}, "1 file open: handle 1 4:\\a.txt (a.elf)"},
      {"several of a kind, in the order reported",
       {item(resource::gui_page, "1002 (no process)"), item(resource::gui_page, "1001 (process 1)")},
       "2 GUI pages open: 1002 (no process), 1001 (process 1)"},
      {"heap blocks, each on a line",
       {item(resource::heap_block, "0x00100000 (8 bytes, a)"), item(resource::heap_block, "0x00100010 (4 bytes, b)")},
       "2 heap blocks live:\n  0x00100000 (8 bytes, a)\n  0x00100010 (4 bytes, b)"},
      {"the vibration, without a count", {item(resource::vibration, "at power 80")}, "the vibration on at power 80"},
      {"kinds by rank, not by report",
       {item(widget, "w1"), item(resource::vibration, "at power 5"), item(resource::playback, "1 0:\\a.mp3"),
        item(resource::keyboard_light, "40"), item(resource::process, "1 \"x\""), item(resource::image, "a.elf at 0x1")},
       "1 process: 1 \"x\"\n1 image loaded: a.elf at 0x1\n1 playback playing: 1 0:\\a.mp3\nthe vibration on at power 5\n"
       "1 widget held: w1"},
      {"where it was made, once known", {item(resource::open_file, "handle 2 0:\\b", "app.cpp:12")},
       "1 file open: handle 2 0:\\b, allocated at app.cpp:12"},
  };
  // The case name goes into the failure message, because a plain loop has no per-case trace.
  for (const auto& c : cases) EXPECT_EQ(describe_leftovers(c.list), c.told) << c.name;
}

// An area the firmware does not have: what it reports is a leftover like any other, with no
// reader knowing the area.
class Widgets : public FirmwareArea {
 public:
  // A static member, so every Resource pushed below points at one object that lives as long as the
  // program and can be matched by holds().
  static constexpr ResourceKind kind{"widget held", "widgets held", true, 100};
  // Appends one Resource per held id, in the order held lists them; the expected "widget 7, widget
  // 9" depends on that order.
  void resources(const Simulator&, std::vector<Resource>& out) const override {
    for (uint32_t id : held) out.push_back({.kind = &kind, .id = id, .description = "widget " + std::to_string(id)});
  }
  std::vector<uint32_t> held;
};

class ResourcesTest : public PhoneGuestTest {};

TEST_F(ResourcesTest, EveryAreaReportsThroughTheOneList) {
  // add_area returns the added area, so `held` can be filled afterwards: resources() reads it only
  // when the list is collected.
  Widgets& widgets = sim->add_area(std::make_unique<Widgets>());
  widgets.held = {7, 9};
  phone().set_light_settings(12, 34);
  ASSERT_TRUE(svc(pg::set_vibration, {55}));

  // One call gathers what every area reports, the added Widgets among them.
  const std::vector<Resource> all = sim->resources();
  ASSERT_TRUE(first_of(all, resource::display_light));
  EXPECT_EQ(first_of(all, resource::display_light)->level, 12u);
  EXPECT_EQ(first_of(all, resource::keyboard_light)->level, 34u);
  EXPECT_EQ(first_of(all, resource::profile)->description, "0 Normal");
  ASSERT_TRUE(first_of(all, resource::image));
  EXPECT_EQ(first_of(all, resource::image)->name, "guest.elf");
  const std::optional<Resource> vibration = first_of(all, resource::vibration);
  ASSERT_TRUE(vibration);
  EXPECT_EQ(vibration->level, 55u);
  // The vibration is owned by the loaded guest image, so an unload can be blamed on it.
  EXPECT_EQ(vibration->image, first_of(all, resource::image)->image) << "the image that switched it on owns it";
  EXPECT_TRUE(holds(all, Widgets::kind, 9));
  EXPECT_FALSE(holds(all, Widgets::kind, 8));

  const std::string left = describe_leftovers(all);
  // The vibration line comes straight before the widgets, as in the rank-order case above, because
  // the custom kind has rank 100.
  EXPECT_NE(left.find("the vibration on at power 55\n2 widgets held: widget 7, widget 9"), std::string::npos) << left;
}

}  // namespace
