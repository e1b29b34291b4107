/*
 * Runs one bcfg command over a settings file or an applet image. run checks the argument count and
 * calls one cmd_* function, and each of those starts with open_settings. open_settings reads the
 * whole file and either finds the settings block inside an ELF image or parses the file itself as
 * a chain. A Settings keeps the file's bytes with a base and size window, so chain offsets index
 * items() and not the file. set and import edit a copy of the bytes and write it back through
 * replace_file only when every value was accepted and something changed; images are only read, and
 * extract copies their block out.
 */
#include "commands.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <span>

#include "chain.h"
#include "cp1251.h"
#include "files.h"
#include "image.h"
#include "json_io.h"
#include "utf8.h"
#include "values.h"

namespace bcfg {
namespace {

// Printed to `out` for an explicit help request, and to `err` after each usage error.
constexpr const char* kHelp =
    "usage: bcfg COMMAND ARGS...\n"
    "Reads and edits settings files made of self-describing items (a header with kind, name and\n"
    "range before each value), such as the alarm's alarm_melody.bcfg, and the settings block\n"
    "built into an applet image.\n"
    "\n"
    "  bcfg show FILE                      a table: item, kind, value, range or choices;\n"
    "                                      values outside their range are flagged with '!'\n"
    "  bcfg get FILE ITEM                  the item's value alone\n"
    "  bcfg set FILE ITEM=VALUE...         sets the values; all are checked before the file is\n"
    "                                      written, and none is written if one is refused\n"
    "  bcfg export FILE                    every item as JSON on standard output: name, kind,\n"
    "                                      value, min, max, choices\n"
    "  bcfg import FILE JSON               sets the values that the JSON file (- for standard\n"
    "                                      input) gives, in the form export writes, checked as set\n"
    "  bcfg extract IMAGE OUT              writes an applet image's built-in settings block to\n"
    "                                      OUT as a settings file\n"
    "\n"
    "FILE may also be an applet image (full or reduced) for show, get and export: its settings\n"
    "block is the last load segment that is a whole chain of items.\n"
    "\n"
    "Items are named by their header's name, in any case. Values:\n"
    "  number (kind 1)       a whole number within the item's min..max\n"
    "  path, text (2, 4)     UTF-8, stored in Windows-1251, at most max bytes\n"
    "  choice (5)            the choice's text, in any case, or its index from 0\n"
    "  on/off (11)           on, off, 1, 0, true or false\n"
    "\n"
    "A file is written through a temporary file in the same folder, flushed and renamed over\n"
    "it, keeping its permissions; bytes after the items are kept as they are. A file that is\n"
    "not a whole chain of items is refused, naming the offset and the reason. Only regular files\n"
    "of at most 64 MiB are read, standard input held to the same; JSON nests at most 64 deep.\n"
    "Control characters in names, values and messages are shown as \\xNN.\n"
    "\n"
    "Exit status: 0 done, 1 a value or file refused (nothing written), 2 usage.\n";

// A file opened for a command: its bytes, and the chain over the part that holds the items.
struct Settings {
  std::vector<uint8_t> bytes;
  bool image = false;
  // Zero for a plain settings file; for an image, the block's offset in the file, since the
  // chain's offsets count from the block.
  size_t base = 0;  // where the items' bytes begin in the file
  // For a plain file, the whole file, so bytes after chain.end are inside the window but belong to
  // no item; for an image, the block's size.
  size_t size = 0;
  Chain chain;
  std::span<const uint8_t> items() const { return std::span<const uint8_t>(bytes).subspan(base, size); }
};

// Offsets in messages are shown in both bases, so 300 becomes "0x12C".
std::string hex(size_t v) {
  std::ostringstream s;
  s << "0x" << std::uppercase << std::hex << v;
  return s.str();
}

// Every message bcfg prints names things from its files and its command line: their control
// characters are shown escaped, never sent to the terminal.
void tell(std::ostream& err, const std::string& message) { err << "bcfg: " << utf8::escape_controls(message) << "\n"; }

// The first four bytes choose the path: a file starting with 0x7F 'E' 'L' 'F' is searched for a
// block and never parsed as a plain chain. A plain file uses ZeroKindOrEnd so trailing bytes are
// allowed, and base stays 0. On a parse error parse_chain returns the error, so a true result here
// means refusal, reported as e.g. "at offset 44 (0x2C)".
bool open_settings(const std::string& path, Settings& s, std::ostream& err) {
  std::string error;
  if (!read_whole_file(path, s.bytes, error)) {
    tell(err, error);
    return false;
  }
  if (looks_like_elf(s.bytes)) {
    ImageBlock block;
    if (!find_settings_block(s.bytes, block, error)) {
      tell(err, path + ": " + error);
      return false;
    }
    s.image = true;
    s.base = block.offset;
    s.size = block.size;
    s.chain = std::move(block.chain);
    return true;
  }
  if (auto bad = parse_chain(s.bytes, ChainEnd::ZeroKindOrEnd, s.chain)) {
    tell(err, path + ": not a settings file: at offset " + std::to_string(bad->offset) + " (" + hex(bad->offset) +
                  "): " + bad->reason);
    return false;
  }
  s.size = s.bytes.size();
  return true;
}

// Returns true when it has refused, so callers return kRefused at once.
bool refuse_image(const std::string& path, const Settings& s, const char* command, std::ostream& err) {
  if (!s.image) return false;
  tell(err, path + " is an applet image; " + command + " edits settings files only (bcfg extract writes the image's block as one)");
  return true;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one column per code point:
// "Мелодия" is 14 bytes but width 7.
size_t display_width(const std::string& utf8) {
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Pads with spaces up to `width` columns; a wider string comes back unchanged, so "ab" at width 5
// becomes "ab   ".
std::string padded(const std::string& s, size_t width) {
  const size_t w = display_width(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

bool write_back(const std::string& path, const Settings& s, std::ostream& err) {
  std::string error;
  if (!replace_file(path, s.bytes, error)) {
    // replace_file leaves the target untouched on failure, which is why the message can say the
    // file is as it was.
    tell(err, error + "; the file is as it was");
    return false;
  }
  return true;
}

// The table reads values through the items() window, copied into the vector that print_table
// takes.
int cmd_show(const std::string& path, std::ostream& out, std::ostream& err) {
  Settings s;
  if (!open_settings(path, s, err)) return kRefused;
  const std::string shown_path = utf8::escape_controls(path);
  if (s.image)
    out << shown_path << ": settings block built into the image, " << s.size << " bytes at file offset " << s.base << "\n";
  else
    out << shown_path << ": " << s.chain.items.size() << " items, " << s.chain.end << " bytes\n";
  const std::vector<unsigned char> items(s.items().begin(), s.items().end());
  print_table(s.chain, items, out);
  // Only a plain file can carry bytes after its chain: a 100-byte file whose chain ends at 88
  // reports 12. For an image the window is the block alone, so the count would not apply.
  if (!s.image && s.chain.end < s.bytes.size())
    out << (s.bytes.size() - s.chain.end) << " bytes after the items, kept as they are\n";
  return kDone;
}

int cmd_get(const std::string& path, const std::string& name, std::ostream& out, std::ostream& err) {
  Settings s;
  if (!open_settings(path, s, err)) return kRefused;
  std::string error;
  const Item* item = find_item(s.chain, name, error);
  if (!item) {
    tell(err, error);
    return kRefused;
  }
  out << utf8::escape_controls(value_text(*item, s.items())) << "\n";
  return kDone;
}

// Every argument is checked for '=' before the file is opened, so a malformed assignment is a
// usage error (status 2) even when the file is also bad.
int cmd_set(const std::string& path, const std::vector<std::string>& assignments, std::ostream& err) {
  for (const std::string& a : assignments)
    if (a.find('=') == std::string::npos) {
      tell(err, "'" + a + "' is not ITEM=VALUE");
      return kUsage;
    }
  Settings s;
  if (!open_settings(path, s, err)) return kRefused;
  if (refuse_image(path, s, "set", err)) return kRefused;
  std::vector<uint8_t> edited = s.bytes;
  // The split is at the first '=', so "name=a=b" sets "name" to "a=b". All values land in
  // `edited`, and a later assignment to the same item overwrites an earlier one.
  for (const std::string& a : assignments) {
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    std::string error;
    const Item* item = find_item(s.chain, name, error);
    if (!item) {
      tell(err, error + "; nothing written");
      return kRefused;
    }
    if (!set_value(*item, a.substr(eq + 1), edited, error)) {
      tell(err, error + "; nothing written");
      return kRefused;
    }
  }
  // Values equal to the stored ones cause no write, so the file is not replaced at all.
  if (edited == s.bytes) return kDone;
  s.bytes = std::move(edited);
  return write_back(path, s, err) ? kDone : kRefused;
}

int cmd_export(const std::string& path, std::ostream& out, std::ostream& err) {
  Settings s;
  if (!open_settings(path, s, err)) return kRefused;
  out << export_json(s.chain, s.items());
  return kDone;
}

// The JSON is read before the settings file is opened, so an unreadable JSON source is reported
// first.
int cmd_import(const std::string& path, const std::string& json_path, std::ostream& err, std::istream& in) {
  // Standard input is held to a file's limit: an endless one is refused, not gathered.
  std::string from_input;
  std::vector<uint8_t> from_file;
  std::string error;
  if (json_path == "-" ? !read_whole_stream(in, "standard input", from_input, error)
                       : !read_whole_file(json_path, from_file, error)) {
    tell(err, error);
    return kRefused;
  }
  // A view of whichever buffer was filled; both live until the function returns.
  const std::string_view json = json_path == "-" ? std::string_view(from_input)
                                                 : std::string_view(reinterpret_cast<const char*>(from_file.data()),
                                                                    from_file.size());
  Settings s;
  if (!open_settings(path, s, err)) return kRefused;
  if (refuse_image(path, s, "import", err)) return kRefused;
  std::vector<uint8_t> edited = s.bytes;
  if (!import_json(s.chain, json, edited, error)) {
    tell(err, error + "; nothing written");
    return kRefused;
  }
  if (edited == s.bytes) return kDone;
  s.bytes = std::move(edited);
  return write_back(path, s, err) ? kDone : kRefused;
}

// The output file holds only the block's bytes, a chain that fills them exactly, so open_settings
// later reads it as a plain settings file.
int cmd_extract(const std::string& image, const std::string& out_path, std::ostream& err) {
  Settings s;
  if (!open_settings(image, s, err)) return kRefused;
  if (!s.image) {
    tell(err, image + " is not an applet image");
    return kRefused;
  }
  // A second Settings serves only to carry the bytes to write_back.
  Settings block;
  block.bytes.assign(s.items().begin(), s.items().end());
  return write_back(out_path, block, err) ? kDone : kRefused;
}

}  // namespace

// The header row is one of the rows, so it counts toward the column widths. Only name, kind and
// value are padded; range comes last, with any problem after "! ".
void print_table(const Chain& chain, const std::vector<unsigned char>& bytes, std::ostream& out) {
  struct Row {
    std::string name, kind, value, range, problem;
  };
  std::vector<Row> rows{{"item", "kind", "value", "range", ""}};
  for (const Item& item : chain.items)
    rows.push_back({utf8::escape_controls(cp1251_to_utf8(item.name)), kind_name(item.kind),
                    utf8::escape_controls(value_text(item, bytes)), utf8::escape_controls(range_text(item)),
                    utf8::escape_controls(range_problem(item, bytes))});
  size_t w[3] = {0, 0, 0};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], display_width(r.name));
    w[1] = std::max(w[1], display_width(r.kind));
    w[2] = std::max(w[2], display_width(r.value));
  }
  for (const Row& r : rows) {
    out << padded(r.name, w[0]) << "  " << padded(r.kind, w[1]) << "  " << padded(r.value, w[2]) << "  " << r.range;
    if (!r.problem.empty()) out << "  ! " << r.problem;
    out << "\n";
  }
}

// Help is given only when it is the sole argument. `n` counts the arguments after the command, and
// each command needs exactly its count, except set, which needs at least two.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    out << kHelp;
    return kDone;
  }
  auto usage = [&](const std::string& what) {
    tell(err, what);
    err << kHelp;
    return kUsage;
  };
  if (args.empty()) return usage("no command given");
  const std::string& cmd = args[0];
  const size_t n = args.size() - 1;
  if (cmd == "show") return n == 1 ? cmd_show(args[1], out, err) : usage("show takes FILE");
  if (cmd == "get") return n == 2 ? cmd_get(args[1], args[2], out, err) : usage("get takes FILE ITEM");
  if (cmd == "set")
    return n >= 2 ? cmd_set(args[1], {args.begin() + 2, args.end()}, err) : usage("set takes FILE ITEM=VALUE...");
  if (cmd == "export") return n == 1 ? cmd_export(args[1], out, err) : usage("export takes FILE");
  if (cmd == "import") return n == 2 ? cmd_import(args[1], args[2], err, in) : usage("import takes FILE JSON");
  if (cmd == "extract") return n == 2 ? cmd_extract(args[1], args[2], err) : usage("extract takes IMAGE OUT");
  return usage("unknown command '" + cmd + "'");
}

}  // namespace bcfg
