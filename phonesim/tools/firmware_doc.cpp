// firmware_doc: writes docs/firmware.md, the authors' table of firmware services, from what
// the code says: the runtime's service table (firmware_services.inc: names, numbers and
// groups), the runtime's binding (firmware.h: the C parameters and results), the simulator's
// declarations (the kind and label of each argument it checks, the result, the value forms)
// and a one-line note per service, keyed by the table's names, on what the simulator does
// (service_notes.txt); then the runtime's names for fw_open's flags and modes and FileStat's
// attributes (firmware.h), the fonts (gui.h, each one the simulator has), and the helpers
// documented by `///` lines in helpers.h and config_items.h.
//
//   firmware_doc RUNTIME_DIR NOTES OUT.md           write the page
//   firmware_doc --check RUNTIME_DIR NOTES OUT.md   exit 1 when OUT.md differs from it
//
// A service the runtime binds but the simulator lacks, an entry the simulator has that is
// neither the runtime's nor in its simulator-only block, or one without a note, is an error,
// so the page cannot silently fall behind either side.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fonts.h"
#include "gui_keys.h"
#include "service_numbers.h"
#include "simulator.h"

namespace {

struct RuntimeService {
  std::string group;
  std::string name;
  uint32_t number = 0;
};

struct Binding {
  std::string result;  // "void" when none
  std::string params;  // as written, with the parentheses
  std::string comment;
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string collapse_spaces(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// FW_SERVICE(name, number) lines, grouped under the /* group */ comment lines above them.
std::vector<RuntimeService> parse_service_table(const std::string& text) {
  std::vector<RuntimeService> out;
  std::string group;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    if (t.rfind("/* ", 0) == 0 && t.size() > 6 && t.compare(t.size() - 2, 2, "*/") == 0 &&
        t.find("FW_SERVICE") == std::string::npos) {
      group = trim(t.substr(2, t.size() - 4));
      continue;
    }
    if (t.rfind("FW_SERVICE(", 0) != 0) continue;
    const size_t comma = t.find(',');
    const size_t close = t.find(')');
    if (comma == std::string::npos || close == std::string::npos || close < comma) continue;
    RuntimeService s;
    s.group = group;
    s.name = trim(t.substr(11, comma - 11));
    s.number = uint32_t(std::stoul(trim(t.substr(comma + 1, close - comma - 1)), nullptr, 0));
    out.push_back(s);
  }
  return out;
}

// The text from an opening parenthesis to its partner, both included.
std::string balanced(const std::string& text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open, i - open + 1);
  }
  return {};
}

// Splits "a, b, (c, d), e" at its top-level commas.
std::vector<std::string> split_top(const std::string& s) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!trim(cur).empty()) out.push_back(trim(cur));
  return out;
}

std::string line_comment_after(const std::string& text, size_t pos) {
  const size_t eol = text.find('\n', pos);
  const std::string rest = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
  const size_t c = rest.find("//");
  return c == std::string::npos ? std::string{} : trim(rest.substr(c + 2));
}

// The binding's declarations: FW_INLINE(result, name, (params), ...),
// FW_INLINE_VOID(name, (params), ...) and the stubs' plain prototypes.
std::map<std::string, Binding> parse_bindings(const std::string& text) {
  std::map<std::string, Binding> out;
  for (const char* macro : {"\nFW_INLINE(", "\nFW_INLINE_VOID("}) {
    const bool is_void = std::string(macro).find("VOID") != std::string::npos;
    for (size_t at = text.find(macro); at != std::string::npos; at = text.find(macro, at + 1)) {
      const size_t open = at + std::string(macro).size() - 1;
      const std::string call = balanced(text, open);
      if (call.empty()) continue;
      const std::vector<std::string> parts = split_top(call.substr(1, call.size() - 2));
      if (parts.size() < (is_void ? 2u : 3u)) continue;
      Binding b;
      b.result = is_void ? "void" : collapse_spaces(parts[0]);
      const std::string name = is_void ? parts[0] : parts[1];
      b.params = collapse_spaces(is_void ? parts[1] : parts[2]);
      b.comment = line_comment_after(text, open + call.size());
      out[name] = b;
    }
  }
  // The stubs' prototypes in the binding's last extern "C" block:
  // "int fw_wsprintf(WideString* dest, const char* format, ...);"
  const size_t block = text.rfind("extern \"C\" {");
  if (block == std::string::npos) return out;
  const size_t block_end = text.find("\n}", block);
  std::istringstream lines(text.substr(block, block_end == std::string::npos ? std::string::npos : block_end - block));
  std::string line, pending;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    if (pending.empty() && (t.find(" fw_") == std::string::npos || t.rfind("//", 0) == 0 ||
                            t.rfind("FW_", 0) == 0 || t.find('(') == std::string::npos))
      continue;
    pending += " " + t;
    if (pending.find(");") == std::string::npos) continue;
    const std::string decl = collapse_spaces(pending);
    pending.clear();
    const size_t open = decl.find('(');
    const size_t name_at = decl.rfind(' ', open);
    if (name_at == std::string::npos) continue;
    const std::string name = decl.substr(name_at + 1, open - name_at - 1);
    if (name.rfind("fw_", 0) != 0 || out.count(name)) continue;
    Binding b;
    b.result = trim(decl.substr(0, name_at));
    b.params = balanced(decl, open);
    out[name] = b;
  }
  return out;
}

// The runtime's key constants, "kFwKeyRightSoft = 4," in `enum FwKey`, as (name, code).
std::vector<std::pair<std::string, uint32_t>> parse_keys(const std::string& text) {
  std::vector<std::pair<std::string, uint32_t>> out;
  const size_t begin = text.find("enum FwKey ");
  if (begin == std::string::npos) return out;
  const size_t end = text.find("};", begin);
  std::istringstream lines(text.substr(begin, end - begin));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    const size_t eq = t.find('=');
    if (t.rfind("kFwKey", 0) != 0 || eq == std::string::npos) continue;
    const size_t comma = t.find(',', eq);
    out.emplace_back(trim(t.substr(0, eq)), uint32_t(std::stoul(trim(t.substr(eq + 1, comma - eq - 1)), nullptr, 0)));
  }
  return out;
}

// The constants of `enum NAME` ("kFwOpenCreate = 0x100,  // comment") as (name, value, comment).
struct Constant {
  std::string name;
  uint32_t value = 0;
  std::string comment;
};
std::vector<Constant> parse_enum(const std::string& text, const std::string& name) {
  std::vector<Constant> out;
  const size_t begin = text.find("enum " + name + " ");
  if (begin == std::string::npos) return out;
  const size_t end = text.find("};", begin);
  std::istringstream lines(text.substr(begin, end - begin));
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    const size_t eq = t.find('=');
    if (t.rfind("k", 0) != 0 || eq == std::string::npos) continue;
    const size_t comma = t.find(',', eq);
    const size_t slash = t.find("//");
    Constant c;
    c.name = trim(t.substr(0, eq));
    c.value = uint32_t(std::stoul(trim(t.substr(eq + 1, comma - eq - 1)), nullptr, 0));
    if (slash != std::string::npos) c.comment = trim(t.substr(slash + 2));
    out.push_back(c);
  }
  return out;
}

// "/// what it does" lines, each followed by the declaration it documents, as (declaration, text).
std::vector<std::pair<std::string, std::string>> parse_helpers(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream lines(text);
  std::string line, doc;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    if (t.rfind("///", 0) == 0) {
      doc += (doc.empty() ? "" : " ") + trim(t.substr(3));
    } else if (!doc.empty() && !t.empty()) {
      std::string decl = t;
      while (decl.find(';') == std::string::npos && decl.find('{') == std::string::npos && std::getline(lines, line))
        decl += " " + trim(line);
      decl = collapse_spaces(decl.substr(0, decl.find_first_of(";{")));
      out.emplace_back(trim(decl), doc);
      doc.clear();
    }
  }
  return out;
}

// kFwKeyRightSoft -> right_soft, kFwKeyNum0 -> num0: the simulator's name for the key.
std::string step_name(const std::string& constant) {
  std::string out;
  for (char c : constant.substr(6)) {
    if (c >= 'A' && c <= 'Z') {
      if (!out.empty()) out += '_';
      out += char(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// "name: text" lines; '#' starts a comment line.
std::map<std::string, std::string> parse_notes(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    const size_t colon = t.find(':');
    if (colon == std::string::npos) continue;
    out[trim(t.substr(0, colon))] = trim(t.substr(colon + 1));
  }
  return out;
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

std::string cell(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

// The arguments as the simulator declares and checks them: "`Out<FwDate>` the date record, ...".
std::string checked_args(const phonesim::ServiceEntry* e) {
  if (!e || !e->signature) return "?";
  if (e->signature->args.empty()) return "none";
  std::string out;
  for (const phonesim::ArgSpec& a : e->signature->args) {
    if (!out.empty()) out += ", ";
    std::string kind(phonesim::fw_arg_kind_name(a.kind));
    const bool wide = a.kind == phonesim::FwArgKind::WideStr || a.kind == phonesim::FwArgKind::WideDest;
    if (!a.record.empty() && !wide) kind += "<" + a.record + ">";
    out += "`" + kind + "` " + a.label;
  }
  return out;
}

struct Generated {
  std::string text;
  std::vector<std::string> errors;
};

// The runtime's names for what the services take and give that are not services: fw_open's
// flags and modes, FileStat's attributes, the fonts (which must be the simulator's), and the
// helpers of helpers.h and config_items.h.
void generate_runtime_names(Generated& g, const std::string& header, const std::string& gui,
                            const std::string& helper_texts) {
  std::string& o = g.text;
  o += "## Open flags, modes and file attributes\n\n";
  o += "`fw_open(path, flags, mode, &error)` takes one access value or-ed with any of the other flags; the mode "
       "gives a file it creates its permissions. `fw_file_stat` fills a `FileStat`: its attributes at byte 0, "
       "its size at 4, its last change (seconds since 1970) at 8, 40 bytes in all.\n\n";
  o += "| Constant | Value | Meaning |\n|---|---|---|\n";
  for (const char* e : {"FwOpenFlag", "FwOpenMode", "FwFileAttribute"}) {
    const std::vector<Constant> cs = parse_enum(header, e);
    if (cs.empty()) g.errors.push_back(std::string("firmware.h has no enum ") + e);
    for (const Constant& c : cs) o += "| `" + c.name + "` | " + hex(c.value) + " | " + cell(c.comment) + " |\n";
  }
  o += "\n## Fonts\n\n";
  o += "The font of `fw_draw_string`, by the runtime's name (`gui.h`); the simulator draws each with a "
       "Terminus strike of that line height.\n\n";
  o += "| Constant | Font | Line height | Bold |\n|---|---|---|---|\n";
  const std::vector<Constant> fonts = parse_enum(gui, "FwFont");
  for (const phonesim::FontSpec& f : phonesim::kFontTable) {
    const Constant* named = nullptr;
    for (const Constant& c : fonts)
      if (c.value == uint32_t(f.id)) named = &c;
    if (!named) {
      g.errors.push_back("the simulator's font " + std::to_string(f.id) + " has no name in gui.h (enum FwFont)");
      continue;
    }
    o += "| `" + named->name + "` | " + std::to_string(f.id) + " | " + std::to_string(f.height) + " | " +
         (f.bold ? "yes" : "no") + " |\n";
  }
  for (const Constant& c : fonts)
    if (!phonesim::Fonts::find(int32_t(c.value)))
      g.errors.push_back(c.name + " = " + std::to_string(c.value) + " is not a font of the simulator");
  o += "\n## Runtime helpers\n\n";
  o += "Routines of the runtime built from the services above; they need no service of their own "
       "(`helpers.h`, and `config_items.h` for the settings block).\n\n";
  o += "| Helper | Does |\n|---|---|\n";
  const auto helpers = parse_helpers(helper_texts);
  if (helpers.empty()) g.errors.push_back("helpers.h documents no helper (/// lines)");
  for (const auto& [decl, doc] : helpers) o += "| `" + cell(decl) + "` | " + cell(doc) + " |\n";
  o += "\n";
}

Generated generate(const std::vector<RuntimeService>& services, const std::map<std::string, Binding>& bindings,
                   const std::string& header, const std::map<std::string, std::string>& notes,
                   const phonesim::ServiceTable& table) {
  Generated g;
  std::string& o = g.text;
  o += "# Firmware services\n\n";
  o += "<!-- Generated by firmware_doc from applets/runtime/firmware_services.inc, "
       "applets/runtime/firmware.h, the simulator's service declarations and "
       "phonesim/firmware/service_notes.txt. Do not edit: run "
       "`cmake --build build --target firmware_md`. -->\n\n";
  o += "An applet reaches the firmware only through numbered services: the ARM `swi` instruction "
       "(ARM state) with the service number in its immediate, arguments and result as for an "
       "ordinary procedure call (r0-r3, then the stack; result in r0). `firmware.h` issues the "
       "`swi` inline for every service of up to four arguments; the others go through small "
       "stubs. The **value form**, the number with bit 15 set (0x8000 + n), does not run entry n "
       "but returns what the entry holds: a routine's address, a record's address or a plain "
       "value.\n\n";
  o += "Timers count 216 ticks a second. `fw_wsprintf` understands `%d`, `%i`, `%02d`, `%02i`, "
       "`%04d` (signed decimals, zero-padded) and `%t` (an 8-bit Windows-1251 text); every "
       "other character is copied.\n\n";
  o += "The simulator checks each argument by its kind before the service acts, and stops the run with a "
       "fault naming the service and the argument when one is bad: `U32` and `I32` numbers; `Ptr<R>` a "
       "record it reads whole first; `Out<R>` a record it fills, which must be writable (`OptOut<R>`: or "
       "0); `Ref<R>` a record it keeps or works on itself; `Buffer` bytes a count sizes; `CText` a "
       "zero-terminated 8-bit text; `WideStr` a wide string it reads, its length bounded by the header's "
       "maximum; `WideDest` a wide string it writes; `Routine` code it calls later; `Variadic` the values "
       "a format consumes.\n\n";

  std::string group;
  for (const RuntimeService& s : services) {
    if (s.group != group) {
      group = s.group;
      o += "## " + (group.empty() ? std::string("other") : group) + "\n\n";
      o += "| Service | SWI | Value form | Arguments | Result | Checked by the simulator | The simulator |\n";
      o += "|---|---|---|---|---|---|---|\n";
    }
    const bool value_form = (s.number & 0x8000u) != 0;
    const phonesim::ServiceEntry* e = table.find(s.number & 0x7FFFu);
    if (!e || (e->name != s.name && e->value_name != s.name))
      g.errors.push_back(s.name + " (" + hex(s.number) + ") is bound by the runtime but not registered by the simulator");
    std::string swi = value_form ? "-" : hex(s.number);
    std::string value;
    if (value_form)
      value = hex(s.number) + ": " + (e && e->value ? "a value the entry holds" : "the address of the routine behind " +
                                                                                   hex(s.number & 0x7FFFu));
    else if (e && e->call)
      value = hex(s.number | 0x8000u) + " gives the routine's address";
    auto b = bindings.find(s.name);
    std::string params = "?", result = "?";
    if (b == bindings.end()) {
      g.errors.push_back(s.name + " has no declaration in firmware.h");
    } else {
      params = b->second.params == "()" ? "none" : "`" + b->second.params + "`";
      result = b->second.result == "void" ? "none" : "`" + b->second.result + "`";
      if (!b->second.comment.empty()) result += "; " + b->second.comment;
    }
    auto n = notes.find(s.name);
    std::string note;
    if (n == notes.end()) g.errors.push_back(s.name + " has no line in service_notes.txt");
    else note = n->second;
    const std::string checked = value_form ? "-" : checked_args(e);
    o += "| `" + s.name + "` | " + swi + " | " + cell(value) + " | " + cell(params) + " | " + cell(result) + " | " +
         cell(checked) + " | " + cell(note) + " |\n";
    if (&s == &services.back() || services[size_t(&s - services.data()) + 1].group != group) o += "\n";
  }

  // The keys: the runtime's constants beside the simulator's key steps; they must agree.
  const std::vector<std::pair<std::string, uint32_t>> keys = parse_keys(header);
  if (keys.empty()) g.errors.push_back("firmware.h names no keys (enum FwKey)");
  o += "## Keys\n\n";
  o += "A key pressed on the top page reaches its key routine as message 403 (`kFwMsgKeyPress`) "
       "with the key code as parameter. `phonesim`'s `key` step takes the name or the code.\n\n";
  o += "| Key step | Runtime constant | Code |\n|---|---|---|\n";
  for (const auto& [constant, code] : keys) {
    const std::string name = step_name(constant);
    bool known = false;
    for (const phonesim::KeyName& k : phonesim::key_names())
      if (k.name == name && k.code == code) known = true;
    if (!known) g.errors.push_back(constant + " = " + hex(code) + " is not the simulator's key " + name);
    o += "| `" + name + "` | `" + constant + "` | " + std::to_string(code) + " |\n";
  }
  o += "\n";

  // What the simulator registers beyond the runtime's binding: routines the firmware hands out.
  std::vector<const phonesim::ServiceEntry*> extra;
  for (const phonesim::ServiceEntry* e : table.all()) {
    bool bound = false;
    for (const RuntimeService& s : services)
      if ((s.number & 0x7FFFu) == e->number) bound = true;
    if (bound) continue;
    if (e->number - phonesim::svc::kShortcutBase >= phonesim::svc::kShortcutCount)
      g.errors.push_back(e->name + " (" + hex(e->number) +
                         ") is registered by the simulator but is neither in the runtime's table nor in the "
                         "simulator-only block of service_numbers.h");
    extra.push_back(e);
  }
  if (!extra.empty()) {
    o += "## Entries the simulator has beyond the runtime's binding\n\n";
    o += "Firmware routines that services hand out (reached through the address a service returns, "
         "not by an applet's own `swi`).\n\n";
    o += "| Entry | Number | Checked by the simulator | The simulator |\n|---|---|---|---|\n";
    for (const phonesim::ServiceEntry* e : extra) {
      std::string key = e->name;
      if (key.rfind("shortcut ", 0) == 0) key = "shortcut";
      auto n = notes.find(key);
      if (n == notes.end()) g.errors.push_back(e->name + " has no line in service_notes.txt");
      o += "| " + cell(e->name) + " | " + hex(e->number) + " | " + cell(checked_args(e)) + " | " +
           cell(n == notes.end() ? std::string{} : n->second) + " |\n";
    }
    o += "\n";
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--check") {
    check = true;
    first = 2;
  }
  if (argc - first != 3) {
    std::fprintf(stderr, "usage: firmware_doc [--check] RUNTIME_DIR NOTES OUT.md\n");
    return 2;
  }
  const std::string runtime = argv[first], notes_path = argv[first + 1], out_path = argv[first + 2];
  auto table_text = read_file(runtime + "/firmware_services.inc");
  auto header_text = read_file(runtime + "/firmware.h");
  auto notes_text = read_file(notes_path);
  auto gui_text = read_file(runtime + "/gui.h");
  auto helpers_text = read_file(runtime + "/helpers.h");
  auto config_text = read_file(runtime + "/config_items.h");
  if (!table_text || !header_text || !notes_text || !gui_text || !helpers_text || !config_text) {
    std::fprintf(stderr, "firmware_doc: cannot read %s (firmware_services.inc, firmware.h, gui.h, helpers.h, "
                 "config_items.h) or %s\n", runtime.c_str(), notes_path.c_str());
    return 2;
  }
  auto sim = phonesim::Simulator::create();
  if (!sim) {
    std::fprintf(stderr, "firmware_doc: %s\n", sim.error().c_str());
    return 2;
  }
  Generated g = generate(parse_service_table(*table_text), parse_bindings("\n" + *header_text), *header_text,
                         parse_notes(*notes_text), (*sim)->services());
  generate_runtime_names(g, *header_text, *gui_text, *helpers_text + "\n" + *config_text);
  for (const std::string& e : g.errors) std::fprintf(stderr, "firmware_doc: %s\n", e.c_str());
  if (!g.errors.empty()) return 1;
  if (check) {
    auto current = read_file(out_path);
    if (!current || *current != g.text) {
      std::fprintf(stderr,
                   "%s is out of date with the service table, the binding or the simulator: "
                   "run `cmake --build <build> --target firmware_md` and commit it\n",
                   out_path.c_str());
      return 1;
    }
    return 0;
  }
  std::ofstream out(out_path, std::ios::binary);
  out << g.text;
  if (!out) {
    std::fprintf(stderr, "firmware_doc: cannot write %s\n", out_path.c_str());
    return 2;
  }
  return 0;
}
