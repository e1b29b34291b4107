// What the phone holds on an applet's behalf (processes, images, heap blocks, open files, pages,
// playbacks, the vibration) and the states of the phone an author watches (the lights, the
// profile), as one list. The simulator reports its own and asks every firmware area for the
// rest (FirmwareArea::resources), so that `expect clean`, the run's summary, the status lines
// and the window read one list and know no area: an area that holds something new reports it
// here, under a kind of its own, and each of them shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phonesim {

// A kind of resource, named as `expect clean` counts it: "1 file open", "2 files open".
struct ResourceKind {
  std::string_view one;   // "file open"
  std::string_view many;  // "files open"
  // A leftover is something an applet should give back before it ends: `expect clean` lists
  // it and the run's summary counts it. Otherwise it is a state of the phone, only shown.
  bool leftover = true;
  // Where `expect clean` lists the kind among the others, lowest first, whatever order the
  // areas report in.
  int rank = 0;
  enum class Listing {
    Inline,  // "2 files open: handle 1 ..., handle 2 ..."
    Lines,   // "2 heap blocks live:" and each on a line of its own
    Alone,   // one of a kind at most, told without a count: "the vibration on at power 80"
  };
  Listing listing = Listing::Inline;
};

struct Resource {
  const ResourceKind* kind = nullptr;
  // What tells it from the others of its kind, also between two looks: a process id, an image
  // id, a block's address, a handle, a page id.
  uint32_t id = 0;
  std::string name{};         // what it is called, where it has a name: a path, a display name
  std::string description{};  // as `expect clean` lists it: "handle 1 4:\a.txt (demo.elf)"
  uint32_t level = 0;         // a state's level, the vibration's power, a playback's volume
  int image = -1;             // the image it belongs to; -1: the firmware's, or the user's
  uint32_t process = 0;       // the process it belongs to; 0: none
  std::string origin{};       // where in the applet's source it was made ("FILE:LINE in FUNCTION"); empty when not known
  // How many it stands for: more than one for the entry that tells the rest of a kind too
  // numerous to list (a heap of millions of blocks) by their count.
  size_t count = 1;
};

// The kinds the firmware's own parts report. An area that holds something else defines its
// kind beside itself.
namespace resource {
using Listing = ResourceKind::Listing;
inline constexpr ResourceKind process{"process", "processes", true, 10};
inline constexpr ResourceKind image{"image loaded", "images loaded", true, 20};
inline constexpr ResourceKind heap_block{"heap block live", "heap blocks live", true, 30, Listing::Lines};
inline constexpr ResourceKind open_file{"file open", "files open", true, 40};
inline constexpr ResourceKind gui_page{"GUI page open", "GUI pages open", true, 50};
inline constexpr ResourceKind playback{"playback playing", "playbacks playing", true, 60};
inline constexpr ResourceKind vibration{"the vibration on", "", true, 70, Listing::Alone};
inline constexpr ResourceKind display_light{"display light", "display lights", false};
inline constexpr ResourceKind keyboard_light{"keyboard light", "keyboard lights", false};
inline constexpr ResourceKind profile{"profile", "profiles", false};
}  // namespace resource

// The resources of one kind, in the order they were reported (copies: the list is often a
// temporary, Simulator::resources()).
std::vector<Resource> of_kind(const std::vector<Resource>& all, const ResourceKind& kind);
// The first of a kind, or none.
// How many of a kind there are, counting what the entries that stand for many hold.
size_t count_of(const std::vector<Resource>& all, const ResourceKind& kind);
std::optional<Resource> first_of(const std::vector<Resource>& all, const ResourceKind& kind);
bool holds(const std::vector<Resource>& all, const ResourceKind& kind, uint32_t id);

// The leftovers, one line per kind by rank ("1 file open: handle 1 4:\a.txt (demo.elf)"),
// joined by newlines; empty when nothing is left.
std::string describe_leftovers(const std::vector<Resource>& all);

}  // namespace phonesim
