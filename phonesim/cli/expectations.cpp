#include "expectations.h"

#include <filesystem>
#include <optional>

#include "drawing.h"
#include "files.h"
#include "gui_pages.h"
#include "hex_text.h"
#include "option_table.h"
#include "phone_state.h"
#include "picture_diff.h"
#include "png_file.h"
#include "sound.h"
#include "timeline.h"
#include "guest_text.h"
#include "utf8.h"
#include "wide_text.h"
#include "windows1251.h"

namespace phonesim::cli {

namespace {

// Names and drawn texts come from the applet: shown cut and escaped.
std::string quoted(const std::string& t) { return "\"" + shown_text(t) + "\""; }

Verdict holds(std::string expected) { return {true, std::move(expected), ""}; }
Verdict fails(std::string expected, std::string found) { return {false, std::move(expected), std::move(found)}; }

std::string name_or_why(const Simulator& sim, uint32_t pid) {
  Result<std::u16string> n = sim.display_name(pid);
  return n ? quoted(utf16_to_utf8(*n)) : "(name unreadable: " + n.error() + ")";
}

std::string list_processes(const Simulator& sim) {
  std::string out;
  for (const ProcessInfo& p : sim.processes())
    out += (out.empty() ? "" : ", ") + std::to_string(p.id) + " " + name_or_why(sim, p.id);
  return out.empty() ? "none" : out;
}

// The command line is UTF-8; the phone's paths are Windows-1251.
std::optional<std::string> utf8_to_cp1251(const std::string& s) {
  std::string out;
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    if (!utf8::next(s, i, c)) return std::nullopt;
    const int byte = windows1251::from_unicode(c);
    if (byte < 0) return std::nullopt;
    out.push_back(char(byte));
  }
  return out;
}

Verdict name_holds(const Simulator& sim, const Step& s) {
  const std::string expected = "process " + std::to_string(s.pid) + " named " + quoted(s.expected);
  if (!sim.process(s.pid)) return fails(expected, "no process " + std::to_string(s.pid) + " (processes: " + list_processes(sim) + ")");
  Result<std::u16string> n = sim.display_name(s.pid);
  if (!n) return fails(expected, "a name that cannot be read: " + n.error());
  const std::string name = utf16_to_utf8(*n);
  return name == s.expected ? holds(expected) : fails(expected, "the name " + quoted(name));
}

Verdict timeline_holds(Simulator& sim, const Step& s) {
  const std::string expected = "an event whose text contains " + quoted(s.expected);
  const Timeline& t = timeline_of(sim);
  for (const TimelineEvent& e : t.events())
    if (e.text.find(s.expected) != std::string::npos) return holds(expected + ": " + format_timeline_event(e));
  if (t.events().empty()) return fails(expected, "no events");
  // The latest events are the likeliest neighbours of the one the author had in mind.
  constexpr size_t kShown = 8;
  const size_t n = t.events().size();
  std::string found = std::to_string(n) + " event" + (n == 1 ? "" : "s") + ", none containing it" +
                      (n > kShown ? "; the last " + std::to_string(kShown) + ":" : ":");
  for (size_t i = n > kShown ? n - kShown : 0; i < n; ++i) found += "\n  " + format_timeline_event(t.events()[i]);
  return fails(expected, found);
}

Verdict text_holds(Simulator& sim, const Step& s) {
  const std::string expected = "a drawn text containing " + quoted(s.expected);
  const ScreenArea* screen = sim.area<ScreenArea>();
  const GuiArea* gui = sim.area<GuiArea>();
  std::string drawn;
  if (screen)
    for (const DrawnText& t : screen->texts()) {
      if (t.text.find(s.expected) != std::string::npos) return holds(expected + ": " + quoted(t.text));
      drawn += (drawn.empty() ? "" : ", ") + quoted(t.text);
    }
  const std::string where = gui && !gui->pages().empty()
                                ? "since GUI page " + std::to_string(gui->pages().back().id) + " was last drawn"
                                : "(no GUI page is open)";
  return fails(expected, drawn.empty() ? "no text drawn " + where : "the texts drawn " + where + ": " + drawn);
}

Verdict file_holds(Simulator& sim, const Step& s) {
  const std::string expected = "the file " + s.path + " of " + std::to_string(s.file_size) + " bytes";
  const FileSystem* fs = sim.area<FileSystem>();
  const std::optional<std::string> phone_path = utf8_to_cp1251(s.path);
  if (!phone_path) return fails(expected, "a path that the phone cannot write (not Windows-1251 text)");
  if (!fs) return fails(expected, "no file system");
  const Drives::Outcome o = fs->drives().resolve(*phone_path, false);
  if (!o.path) {
    const std::string drive(1, s.path[0]);
    return fails(expected, o.problem == PathProblem::NoDrive ? "no drive " + drive + " in this run (--drive " + drive + "=DIR)"
                           : o.problem == PathProblem::Refused ? "a path the phone refuses: " + o.why
                                                               : "no such file (" + o.why + ")");
  }
  std::error_code ec;
  if (o.path->is_root || !std::filesystem::is_regular_file(o.path->host, ec))
    return fails(expected, "no plain file there (" + o.path->host.string() + ")");
  const uintmax_t size = std::filesystem::file_size(o.path->host, ec);
  if (ec) return fails(expected, "a file whose size cannot be read: " + ec.message());
  return size == s.file_size ? holds(expected) : fails(expected, "the file of " + std::to_string(size) + " bytes");
}

// FILE.png -> FILE<suffix>: the run's pictures beside the golden.
std::string beside(const std::string& golden, const std::string& suffix) {
  const std::string ext = ".png";
  const bool png = golden.size() > ext.size() && golden.compare(golden.size() - ext.size(), ext.size(), ext) == 0;
  return (png ? golden.substr(0, golden.size() - ext.size()) : golden) + suffix;
}

}  // namespace

Result<Verdict> expect_screen(Simulator& sim, const Step& s, bool update_goldens) {
  const std::string expected = "the screen equal to " + s.path;
  const ScreenArea* screen = sim.area<ScreenArea>();
  if (!screen) return Error{"no screen"};
  const RgbaImage& actual = screen->framebuffer().image();
  // No screen is larger than this, so no golden need be: a larger one is refused from its
  // header, before decoding it (and a difference picture the size of both) could take gigabytes.
  constexpr PngBounds kGoldenBounds{kMaxScreenSide, kMaxScreenSide, uint64_t(kMaxScreenSide) * kMaxScreenSide, "a screen"};
  Result<RgbaImage> golden = read_png(s.path, kGoldenBounds);
  if (update_goldens) {
    if (golden && *golden == actual) return holds(s.path + " already matches the screen (--update-goldens)");
    if (Status st = write_png(s.path, actual); !st) return Error{"--update-goldens: " + st.error()};
    return holds(s.path + " written from the screen (--update-goldens)");
  }
  const std::string actual_path = beside(s.path, ".actual.png"), diff_path = beside(s.path, ".diff.png");
  if (golden && *golden == actual) {
    // What an earlier failure left beside the golden no longer tells anything.
    std::error_code ignored;
    std::filesystem::remove(actual_path, ignored);
    std::filesystem::remove(diff_path, ignored);
    return holds(expected);
  }
  std::string kept;
  if (Status st = write_png(actual_path, actual); st)
    kept = "; the screen is in " + actual_path;
  else
    kept = "; the screen could not be kept: " + st.error();
  if (!golden) return fails(expected, "no golden to compare with: " + golden.error() + kept + " (--update-goldens writes the golden)");

  const PictureDiff d = compare_pictures(*golden, actual);
  std::string found;
  if (golden->width != actual.width || golden->height != actual.height)
    found = "the golden is " + std::to_string(golden->width) + "x" + std::to_string(golden->height) + ", the screen " +
            std::to_string(actual.width) + "x" + std::to_string(actual.height) + "; ";
  found += std::to_string(d.differing) + (d.differing == 1 ? " pixel differs" : " pixels differ") + ", the first at (" +
           std::to_string(d.first_x) + ", " + std::to_string(d.first_y) + "): golden " +
           describe_pixel(*golden, d.first_x, d.first_y) + ", screen " + describe_pixel(actual, d.first_x, d.first_y) + kept;
  if (Status st = write_png(diff_path, d.marked); st)
    found += ", the differing pixels in red in " + diff_path;
  else
    found += "; the difference picture could not be written: " + st.error();
  return fails(expected, found);
}

std::string leftovers(Simulator& sim) {
  std::string out;
  auto line = [&](size_t n, const std::string& what, const std::string& items) {
    if (n) out += (out.empty() ? "" : "\n") + std::to_string(n) + " " + what + (items[0] == '\n' ? ":" : ": ") + items;
  };
  line(sim.processes().size(), sim.processes().size() == 1 ? "process" : "processes", list_processes(sim));

  std::string images;
  size_t loaded = 0;
  for (const LoadedImage& img : sim.images())
    if (!img.released) images += (loaded++ ? ", " : "") + img.name + " at " + hex(img.block);
  line(loaded, loaded == 1 ? "image loaded" : "images loaded", images);

  const std::vector<HeapBlock> live = sim.heap().live();
  std::string blocks;
  for (const HeapBlock& b : live) blocks += "\n  " + describe_block(b);
  line(live.size(), live.size() == 1 ? "heap block live" : "heap blocks live", blocks);

  if (const FileSystem* fs = sim.area<FileSystem>()) {
    const std::vector<OpenFile> files = fs->open_files();
    std::string open;
    for (const OpenFile& f : files)
      open += (open.empty() ? "" : ", ") + std::string("handle ") + std::to_string(f.handle) + " " + f.phone_path +
              (f.image >= 0 ? " (" + sim.images()[f.image].name + ")" : "");
    line(files.size(), files.size() == 1 ? "file open" : "files open", open);
  }
  if (const GuiArea* gui = sim.area<GuiArea>()) {
    std::string pages;
    for (const GuiPage& p : gui->pages())
      pages += (pages.empty() ? "" : ", ") + std::to_string(p.id) +
               (p.owner ? " (process " + std::to_string(p.owner) + ")" : std::string(" (no process)"));
    line(gui->pages().size(), gui->pages().size() == 1 ? "GUI page open" : "GUI pages open", pages);
  }
  if (const Sound* sound = sim.area<Sound>()) {
    const std::vector<Playback> playing = sound->playing();
    std::string list;
    for (const Playback& p : playing) list += (list.empty() ? "" : ", ") + std::to_string(p.handle) + " " + p.path();
    line(playing.size(), playing.size() == 1 ? "playback playing" : "playbacks playing", list);
  }
  if (const PhoneState* phone = sim.area<PhoneState>(); phone && phone->vibration())
    out += (out.empty() ? "" : "\n") + std::string("the vibration on at power ") + std::to_string(phone->vibration());
  return out;
}

Result<Verdict> expect_name(Simulator& sim, const Step& s, bool) { return name_holds(sim, s); }
Result<Verdict> expect_timeline(Simulator& sim, const Step& s, bool) { return timeline_holds(sim, s); }
Result<Verdict> expect_text(Simulator& sim, const Step& s, bool) { return text_holds(sim, s); }
Result<Verdict> expect_file(Simulator& sim, const Step& s, bool) { return file_holds(sim, s); }

Result<Verdict> expect_clean(Simulator& sim, const Step&, bool) {
  const std::string left = leftovers(sim);
  return left.empty() ? holds("nothing left: no process, image, heap block, open file, GUI page, playback or vibration")
                      : fails("nothing left", left);
}

Result<Verdict> check_expectation(Simulator& sim, const Step& s, bool update_goldens) {
  if (!s.row || !s.row->check) return Error{"'" + s.text + "' is no expectation"};
  return s.row->check(sim, s, update_goldens);
}

}  // namespace phonesim::cli
