#include "steps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gui_keys.h"
#include "pacer.h"
#include "window.h"

namespace phonesim::cli {

namespace {

struct Token {
  std::string text;
  std::string origin;
  // In a script, the line from this word to its end (comment and trailing blanks cut off), for
  // the steps that end in a text with blanks in it; on the command line one argument is one text.
  std::optional<std::string> rest;
};

std::string trimmed(const std::string& t) {
  const size_t first = t.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
}

std::string unquoted(const std::string& t) {
  return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

std::optional<uint64_t> parse_unsigned(const std::string& t, uint64_t max) {
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  if (errno || *end || v > max) return std::nullopt;
  return v;
}

std::optional<int64_t> parse_signed(const std::string& t, int64_t min, int64_t max) {
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  if (errno || *end || v < min || v > max) return std::nullopt;
  return v;
}

bool is_number(const std::string& t) { return parse_signed(t, INT64_MIN, INT64_MAX).has_value() || parse_unsigned(t, UINT32_MAX).has_value(); }

Error bad(const Token& at, const std::string& what) { return Error{at.origin + ": " + what}; }

using TextReader = std::function<Result<std::string>(const char* what)>;

// expect name PID TEXT | screen FILE.png | clean | timeline TEXT | file N:\PATH BYTES | text TEXT
Status parse_expectation(const std::vector<Token>& toks, size_t& i, Step& s, const TextReader& text) {
  const Token& head = toks[i - 1];
  const char* kinds = "name, screen, clean, timeline, file or text";
  if (i >= toks.size()) return bad(head, std::string("'expect' needs what to expect: ") + kinds);
  const std::string what = toks[i].text;
  s.text += " " + what;
  ++i;
  auto word = [&](const char* wanted) -> Result<std::string> {
    if (i >= toks.size()) return bad(head, "'" + s.text + "' needs " + wanted);
    s.text += " " + toks[i].text;
    return toks[i++].text;
  };
  auto with_text = [&](Step::Kind kind, const char* wanted) -> Status {
    s.kind = kind;
    Result<std::string> t = text(wanted);
    if (!t) return Error{t.error()};
    if (t->empty()) return bad(head, "'" + s.text + "' needs " + wanted);
    s.expected = *t;
    return {};
  };
  if (what == "clean") {
    s.kind = Step::Kind::ExpectClean;
    return {};
  }
  if (what == "screen") {
    s.kind = Step::Kind::ExpectScreen;
    Result<std::string> f = word("a golden PNG file");
    if (!f) return Error{f.error()};
    s.path = *f;
    return {};
  }
  if (what == "name") {
    Result<std::string> pid = word("a process id");
    if (!pid) return Error{pid.error()};
    std::optional<uint64_t> v = parse_unsigned(*pid, UINT32_MAX);
    if (!v) return bad(head, "process id '" + *pid + "' is not a number from 0 to " + std::to_string(UINT32_MAX));
    s.pid = uint32_t(*v);
    return with_text(Step::Kind::ExpectName, "the name expected");
  }
  if (what == "timeline") return with_text(Step::Kind::ExpectTimeline, "a text that an event's text contains");
  if (what == "text") return with_text(Step::Kind::ExpectText, "a text that a drawn text contains");
  if (what == "file") {
    s.kind = Step::Kind::ExpectFile;
    // In a script the path may hold blanks: the size is the line's last word.
    std::string path, size;
    if (i < toks.size() && toks[i].rest) {
      const std::string rest = *toks[i].rest;
      const size_t cut = rest.find_last_of(" \t");
      if (cut == std::string::npos) return bad(head, "'" + s.text + " " + rest + "' needs a phone path and a byte count");
      path = unquoted(trimmed(rest.substr(0, cut)));
      size = rest.substr(cut + 1);
      s.text += " " + rest;
      i = toks.size();
    } else {
      Result<std::string> p = word("a phone path N:\\PATH");
      if (!p) return Error{p.error()};
      Result<std::string> n = word("a byte count");
      if (!n) return Error{n.error()};
      path = *p;
      size = *n;
    }
    std::optional<uint64_t> bytes = parse_unsigned(size, UINT32_MAX);
    if (!bytes) return bad(head, "file size '" + size + "' is not a byte count from 0 to " + std::to_string(UINT32_MAX));
    if (path.size() < 3 || path[0] < '0' || path[0] > '9' || path[1] != ':' || path[2] != '\\')
      return bad(head, "'" + path + "' is not a phone path such as 4:\\Folder\\file.txt");
    s.path = path;
    s.file_size = *bytes;
    return {};
  }
  return bad(head, "'expect " + what + "': expected " + kinds);
}

// Parses one step starting at toks[i]; advances i past it.
Result<Step> parse_step(const std::vector<Token>& toks, size_t& i) {
  const Token& head = toks[i++];
  Step s;
  s.origin = head.origin;
  s.text = head.text;
  auto need = [&](const char* what) -> Result<std::string> {
    if (i >= toks.size()) return bad(head, "'" + head.text + "' needs " + what);
    s.text += " " + toks[i].text;
    return toks[i++].text;
  };
  // A text to the end of the line in a script, one argument on the command line.
  auto text = [&](const char* what) -> Result<std::string> {
    if (i >= toks.size()) return bad(head, "'" + s.text + "' needs " + what);
    if (!toks[i].rest) return need(what);
    const std::string rest = *toks[i].rest;
    s.text += " " + rest;
    i = toks.size();
    return unquoted(rest);
  };
  auto number = [&](const char* what, uint64_t max) -> Result<uint64_t> {
    Result<std::string> t = need(what);
    if (!t) return Error{t.error()};
    std::optional<uint64_t> v = parse_unsigned(*t, max);
    if (!v) return bad(head, std::string(what) + " '" + *t + "' is not a number from 0 to " + std::to_string(max));
    return *v;
  };

  const std::string& w = head.text;
  if (w == "ticks") {
    s.kind = Step::Kind::Advance;
    Result<uint64_t> n = number("a tick count", UINT32_MAX);
    if (!n) return Error{n.error()};
    s.ticks = *n;
  } else if (w == "advance") {
    s.kind = Step::Kind::Advance;
    Result<std::string> t = need("a duration such as 60s, 5m or 100 (ticks)");
    if (!t) return Error{t.error()};
    Result<uint64_t> d = parse_duration(*t);
    if (!d) return bad(head, d.error());
    s.ticks = *d;
  } else if (w == "msg") {
    s.kind = Step::Kind::Message;
    Result<uint64_t> pid = number("a process id", UINT32_MAX);
    if (!pid) return Error{pid.error()};
    s.pid = uint32_t(*pid);
    Result<std::string> code = need("a message code");
    if (!code) return Error{code.error()};
    std::optional<int64_t> c = parse_signed(*code, INT16_MIN, UINT16_MAX);
    if (!c) return bad(head, "message code '" + *code + "' does not fit 16 bits");
    s.code = int16_t(uint16_t(*c));
    Result<std::string> param = need("a parameter");
    if (!param) return Error{param.error()};
    std::optional<int64_t> p = parse_signed(*param, INT32_MIN, UINT32_MAX);
    if (!p) return bad(head, "parameter '" + *param + "' does not fit 32 bits");
    s.param = uint32_t(*p);
    if (i < toks.size() && is_number(toks[i].text)) {
      std::optional<int64_t> d = parse_signed(toks[i].text, INT32_MIN, UINT32_MAX);
      if (!d) return bad(head, "data word '" + toks[i].text + "' does not fit 32 bits");
      s.text += " " + toks[i++].text;
      s.data = uint32_t(*d);
    }
  } else if (w == "tasklist") {
    s.kind = Step::Kind::TaskList;
  } else if (w == "end") {
    s.kind = Step::Kind::End;
    Result<uint64_t> pid = number("a process id", UINT32_MAX);
    if (!pid) return Error{pid.error()};
    s.pid = uint32_t(*pid);
  } else if (w == "trace") {
    s.kind = Step::Kind::Trace;
  } else if (w == "heap") {
    s.kind = Step::Kind::Heap;
  } else if (w == "date") {
    s.kind = Step::Kind::Date;
    Result<std::string> day = need("a date YYYY-MM-DD and a time HH:MM");
    if (!day) return Error{day.error()};
    Result<std::string> time = need("a time HH:MM after the date");
    if (!time) return Error{time.error()};
    Result<DateTime> dt = parse_date_time(*day + " " + *time);
    if (!dt) return bad(head, dt.error());
    s.date = *dt;
  } else if (w == "freeram") {
    s.kind = Step::Kind::FreeRam;
    Result<std::string> t = need("a byte count or 'auto'");
    if (!t) return Error{t.error()};
    if (*t != "auto") {
      std::optional<uint64_t> v = parse_unsigned(*t, UINT32_MAX);
      if (!v) return bad(head, "'" + *t + "' is not a byte count");
      s.bytes = uint32_t(*v);
    }
  } else if (w == "fail" || w == "short") {
    // fail open|read|write|stat DRIVE N; short read|write DRIVE N BYTES
    s.kind = Step::Kind::FileFault;
    Result<std::string> op = need(w == "fail" ? "open, read, write or stat" : "read or write");
    if (!op) return Error{op.error()};
    using Op = FileFault::Op;
    const std::optional<Op> o = *op == "open" ? std::optional(Op::Open) : *op == "read" ? std::optional(Op::Read)
                                : *op == "write" ? std::optional(Op::Write) : *op == "stat" ? std::optional(Op::Stat)
                                : std::nullopt;
    if (!o || (w == "short" && *o != Op::Read && *o != Op::Write))
      return bad(head, "'" + w + " " + *op + "': " + (w == "fail" ? "open, read, write or stat" : "read or write") + " expected");
    s.file_fault.op = *o;
    Result<uint64_t> drive = number("a drive digit", 9);
    if (!drive) return Error{drive.error()};
    s.file_fault.drive = unsigned(*drive);
    Result<uint64_t> nth = number("which operation from now (1 is the next)", UINT32_MAX);
    if (!nth) return Error{nth.error()};
    if (*nth == 0) return bad(head, "operations are counted from 1 (the next one)");
    s.file_fault.nth = uint32_t(*nth);
    if (w == "short") {
      Result<uint64_t> bytes = number("a byte count", UINT32_MAX);
      if (!bytes) return Error{bytes.error()};
      s.file_fault.short_bytes = uint32_t(*bytes);
    }
  } else if (w == "load") {
    s.kind = Step::Kind::Load;
    Result<std::string> t = need("an image path");
    if (!t) return Error{t.error()};
    s.path = *t;
  } else if (w == "lights") {
    s.kind = Step::Kind::Lights;
    Result<uint64_t> d = number("a display light level", 255);
    if (!d) return Error{d.error()};
    Result<uint64_t> k = number("a keyboard light level", 255);
    if (!k) return Error{k.error()};
    s.display = uint8_t(*d);
    s.keyboard = uint8_t(*k);
  } else if (w == "profile") {
    s.kind = Step::Kind::Profile;
    Result<uint64_t> n = number("a profile number", UINT32_MAX);
    if (!n) return Error{n.error()};
    s.profile = uint32_t(*n);
  } else if (w == "postpone") {
    s.kind = Step::Kind::Postpone;
    Result<std::string> t = need("'on' or 'off'");
    if (!t) return Error{t.error()};
    if (*t != "on" && *t != "off") return bad(head, "'postpone' takes 'on' or 'off', not '" + *t + "'");
    s.on = *t == "on";
  } else if (w == "timeline") {
    s.kind = Step::Kind::Timeline;
  } else if (w == "status") {
    s.kind = Step::Kind::Status;
  } else if (w == "key") {
    s.kind = Step::Kind::Key;
    Result<std::string> t = need("a key: a name such as right_soft or a key code");
    if (!t) return Error{t.error()};
    std::optional<uint32_t> k = parse_key(*t);
    if (!k) {
      std::string names;
      for (const KeyName& n : key_names()) names += (names.empty() ? "" : ", ") + std::string(n.name);
      return bad(head, "'" + *t + "' is neither a key code nor a key name (" + names + ")");
    }
    s.key = *k;
  } else if (w == "redraw") {
    s.kind = Step::Kind::Redraw;
  } else if (w == "screenshot") {
    s.kind = Step::Kind::Screenshot;
    Result<std::string> t = need("a PNG file to write");
    if (!t) return Error{t.error()};
    s.path = *t;
    if (i < toks.size() && is_number(toks[i].text)) {
      std::optional<uint64_t> z = parse_unsigned(toks[i].text, 16);
      if (!z || *z == 0) return bad(head, "zoom '" + toks[i].text + "' is not a whole number from 1 to 16");
      s.text += " " + toks[i++].text;
      s.zoom = uint32_t(*z);
    }
  } else if (w == "expect") {
    if (Status e = parse_expectation(toks, i, s, text); !e) return Error{e.error()};
  } else {
    return bad(head, "unknown step '" + w + "' (see phonesim --help)");
  }
  return s;
}

// Whether the arguments so far end in an expectation that still needs its text: that argument
// is the text whatever it looks like ("-1 kb RAM" is a name, not an option).
bool wants_text(const std::vector<Token>& toks) {
  const size_t n = toks.size();
  auto is = [&](size_t back, const char* word) { return n >= back && toks[n - back].text == word; };
  return (is(2, "expect") && (is(1, "text") || is(1, "timeline"))) || (is(3, "expect") && is(2, "name"));
}

}  // namespace

Result<uint64_t> parse_duration(const std::string& text) {
  if (text.empty()) return Error{"empty duration"};
  uint64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 't': unit = 1; break;
    case 's': unit = Clock::kTicksPerSecond; break;
    case 'm': unit = 60ull * Clock::kTicksPerSecond; break;
    case 'h': unit = 3600ull * Clock::kTicksPerSecond; break;
    default: digits += "t"; break;
  }
  digits.pop_back();
  std::optional<uint64_t> v = parse_unsigned(digits, UINT32_MAX);
  if (!v) return Error{"'" + text + "' is not a duration such as 60s, 5m, 2h or 100 (ticks)"};
  return *v * unit;
}

Result<std::vector<Step>> parse_script(const std::string& text, const std::string& name) {
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // A '#' inside double quotes belongs to an expected text, not to a comment.
    bool quoted = false;
    for (size_t c = 0; c < line.size(); ++c) {
      if (line[c] == '"') quoted = !quoted;
      if (line[c] == '#' && !quoted) {
        line.erase(c);
        break;
      }
    }
    line = trimmed(line);
    std::vector<Token> toks;
    for (size_t at = line.find_first_not_of(" \t\r"); at != std::string::npos;
         at = line.find_first_not_of(" \t\r", at)) {
      const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
      toks.push_back({line.substr(at, end - at), name + ":" + std::to_string(n), line.substr(at)});
      at = end;
    }
    if (toks.empty()) continue;
    size_t i = 0;
    Result<Step> s = parse_step(toks, i);
    if (!s) return Error{s.error()};
    if (i != toks.size()) return bad(toks[i], "unexpected '" + toks[i].text + "' after the step '" + s->text + "'");
    steps.push_back(*s);
  }
  return steps;
}

Result<Invocation> parse_command_line(const std::vector<std::string>& args,
                                      const std::function<Result<std::string>(const std::string&)>& read_file) {
  Invocation inv;
  std::vector<Token> toks;
  std::vector<std::string> window_only;  // options that mean nothing without --window
  auto flush = [&]() -> Status {
    for (size_t i = 0; i < toks.size();) {
      Result<Step> s = parse_step(toks, i);
      if (!s) return Error{s.error()};
      inv.steps.push_back(*s);
    }
    toks.clear();
    return {};
  };
  for (size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    const std::string origin = "argument " + std::to_string(a + 1);
    if (!inv.image.empty() && wants_text(toks)) {
      toks.push_back({arg, origin, std::nullopt});
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      inv.help = true;
      return inv;
    }
    if (arg == "--trace") {
      inv.trace_each_step = true;
    } else if (arg == "--strict") {
      inv.strict = true;
    } else if (arg == "--update-goldens") {
      inv.update_goldens = true;
    } else if (arg == "--gdb") {
      if (a + 1 >= args.size()) return Error{origin + ": --gdb needs a port (0: any free port)"};
      inv.gdb = args[++a];
    } else if (arg == "--window") {
      inv.window = true;
    } else if (arg == "--paused") {
      inv.paused = true;
      window_only.push_back(arg);
    } else if (arg == "--zoom" || arg == "--speed" || arg == "--window-script") {
      if (a + 1 >= args.size()) return Error{origin + ": " + arg + " needs a value"};
      const std::string& value = args[++a];
      window_only.push_back(arg);
      if (arg == "--window-script") {
        Result<std::string> text = read_file(value);
        if (!text) return Error{text.error()};
        auto check = [](const std::string& step) -> Status {
          // The window script names the line; the step's own "step:1: " would only repeat it.
          Result<std::vector<Step>> s = parse_script(step, "step");
          if (s) return {};
          const std::string own = "step:1: ";
          return Error{s.error().rfind(own, 0) == 0 ? s.error().substr(own.size()) : s.error()};
        };
        Result<std::vector<window::WindowCommand>> commands = window::parse_window_script(*text, value, check);
        if (!commands) return Error{commands.error()};
        inv.window_script.insert(inv.window_script.end(), commands->begin(), commands->end());
        continue;
      }
      const uint64_t max = arg == "--zoom" ? window::WindowOptions::kMaxZoom : window::Pacer::kMaxSpeed;
      std::optional<uint64_t> v = parse_unsigned(value, max);
      if (!v || *v == 0)
        return Error{origin + ": " + arg + " takes a whole number from 1 to " + std::to_string(max) + ", not '" + value + "'"};
      (arg == "--zoom" ? inv.zoom : inv.speed) = uint32_t(*v);
    } else if (arg == "--drive-quota") {
      if (a + 1 >= args.size()) return Error{origin + ": " + arg + " needs a value"};
      std::optional<uint64_t> v = parse_unsigned(args[++a], UINT64_MAX);
      if (!v) return Error{origin + ": '" + args[a] + "' is not a byte count"};
      inv.drive_quota = *v;
    } else if (arg == "--script" || arg == "--heap" || arg == "--drive" || arg == "--screen") {
      if (a + 1 >= args.size()) return Error{origin + ": " + arg + " needs a value"};
      const std::string& value = args[++a];
      if (arg == "--screen") {
        const size_t x = value.find('x');
        std::optional<uint64_t> w, h;
        if (x != std::string::npos) w = parse_unsigned(value.substr(0, x), 4096), h = parse_unsigned(value.substr(x + 1), 4096);
        if (!w || !h || !*w || !*h) return Error{origin + ": '" + value + "' is not a screen size WxH of 1 to 4096 pixels each way"};
        inv.screen_width = uint32_t(*w);
        inv.screen_height = uint32_t(*h);
        continue;
      }
      if (arg == "--drive") {
        Result<DriveOption> d = parse_drive_option(value);
        if (!d) return Error{origin + ": " + d.error()};
        inv.drives.push_back(*d);
        continue;
      }
      if (arg == "--heap") {
        std::optional<uint64_t> v = parse_unsigned(value, UINT32_MAX);
        if (!v) return Error{origin + ": '" + value + "' is not a byte count"};
        inv.heap_size = uint32_t(*v);
        continue;
      }
      if (Status s = flush(); !s) return Error{s.error()};
      Result<std::string> text = read_file(value);
      if (!text) return Error{text.error()};
      Result<std::vector<Step>> steps = parse_script(*text, value);
      if (!steps) return Error{steps.error()};
      // A scenario's goldens lie beside it, wherever the run starts from.
      const std::filesystem::path folder = std::filesystem::path(value).parent_path();
      for (Step& s : *steps)
        if (s.kind == Step::Kind::ExpectScreen && std::filesystem::path(s.path).is_relative())
          s.path = (folder / s.path).lexically_normal().string();
      inv.steps.insert(inv.steps.end(), steps->begin(), steps->end());
    } else if (arg.size() > 1 && arg[0] == '-' && !is_number(arg)) {
      return Error{origin + ": unknown option '" + arg + "' (see phonesim --help)"};
    } else if (inv.image.empty()) {
      inv.image = arg;
    } else {
      toks.push_back({arg, origin, std::nullopt});
    }
  }
  if (Status s = flush(); !s) return Error{s.error()};
  if (inv.image.empty()) return Error{"no image given (see phonesim --help)"};
  // Pictures are made whole in memory: one too large to be a screen is refused here, before
  // the run, rather than failing for memory halfway through it.
  const uint64_t screen_pixels = uint64_t(inv.screen_width ? inv.screen_width : 132) *
                                 (inv.screen_height ? inv.screen_height : 176);
  for (const Step& s : inv.steps)
    if (s.kind == Step::Kind::Screenshot && screen_pixels * s.zoom * s.zoom > kMaxPicturePixels)
      return Error{s.origin + ": '" + s.text + "' asks for " + std::to_string(screen_pixels * s.zoom * s.zoom) +
                   " pixels; a picture has at most " + std::to_string(kMaxPicturePixels)};
  if (inv.window && screen_pixels * inv.zoom * inv.zoom > kMaxPicturePixels)
    return Error{"--zoom " + std::to_string(inv.zoom) + " makes the window's screen " +
                 std::to_string(screen_pixels * inv.zoom * inv.zoom) + " pixels; at most " +
                 std::to_string(kMaxPicturePixels)};
  if (!inv.window && !window_only.empty()) return Error{window_only.front() + " is an option of --window"};
  return inv;
}

Result<std::string> read_script_file(const std::string& path) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec) return Error{"cannot open the script " + path + ": " + ec.message()};
  if (!std::filesystem::is_regular_file(st)) return Error{"the script " + path + " is not a regular file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot open the script " + path};
  // Read one byte past the bound, so that a file that grew since its size was seen is caught too.
  std::string text(kMaxScriptBytes + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad()) return Error{"cannot read the script " + path};
  text.resize(size_t(in.gcount()));
  if (text.size() > kMaxScriptBytes)
    return Error{"the script " + path + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes"};
  return text;
}

std::string usage_text() {
  return R"(usage: phonesim IMAGE [STEP...] [--script FILE] [--trace] [--heap BYTES] [--drive N=DIR[:ro]]... [--gdb PORT]
                [--screen WxH] [--drive-quota BYTES] [--strict] [--update-goldens]
       phonesim --window [--zoom N] [--speed N] [--paused] [--window-script FILE] IMAGE [STEP...] ...
       phonesim --help

Loads an applet image (an ARM ELF file, full or reduced by elfslim) into a simulated
phone, runs its `main`, then runs the steps in order.

steps:
  advance DURATION      let time pass: 60s, 5m, 2h, or a tick count (216 ticks a second);
                        timers that fall due run on the way
  ticks N               the same, in ticks
  msg PID CODE PARAM [DATA]
                        send a message to a process (CODE is signed 16-bit)
  tasklist              send message 1009 with parameter 1 to every process, then list
                        the processes by their display names
  end PID               end a process from outside: its close handler runs
  date YYYY-MM-DD HH:MM set the phone's date and time (default 2024-03-03 07:05)
  freeram BYTES|auto    what fw_free_ram reports (auto: the simulated heap's free bytes)
  load IMAGE            load and start another image
  heap                  list the live heap blocks and their owners
  fail OP DRIVE N       the N-th OP (open, read, write or stat) on DRIVE from now on
                        fails: the service answers -1 with error 7 (i/o error)
  short OP DRIVE N BYTES
                        the N-th read or write on DRIVE from now on moves at most BYTES
  trace                 print the firmware service calls made so far
  lights DISPLAY KEYBOARD
                        the user's light settings (0..255 each): the LightSettings
                        record that fw_light_settings hands out; the lights follow
  profile N             make profile N (0..7) the active one, as the user would
  postpone on|off       what fw_postpone_check reports (on: the ring must wait)
  timeline              print what the phone did so far, with its ticks: lights,
                        vibration, profiles, the firmware's alarm clock, shortcuts
                        and playbacks
  status                heap, processes, lights, vibration, profile, the
                        playbacks still running and the GUI pages (id, owner,
                        state byte, focus), drives and open files
  key KEY               press a key: the top GUI page's OnKey gets message 403 with
                        the key code (no release follows). KEY is a code (decimal
                        or 0x hex) or a name: left_soft 1, right_soft 4, green 11,
                        red 12, enter 26, up 59, down 60, left 61, right 62,
                        num0..num9 0x30..0x39, star 0x2A, hash 0x23
  redraw                ask the top GUI page to redraw itself (OnRedraw)
  screenshot FILE.png [ZOOM]
                        write the screen to a PNG file, each pixel ZOOM x ZOOM
                        times (1 to 16, default 1)

expectations: each says 'holds' and the run goes on, or says what it expected and what
it found and the run ends with exit status 3. In a script the TEXT is the rest of the
line (in double quotes to keep blanks at its ends or a '#'); on the command line it is
one argument.
  expect name PID TEXT  the process's display name is TEXT, exactly
  expect screen FILE.png
                        the screen equals the picture pixel for pixel. Otherwise the
                        screen is written to FILE.actual.png and a picture with the
                        differing pixels in red to FILE.diff.png, beside the golden;
                        the first differing pixel and how many differ are named. In a
                        --script file, FILE is found from the script's folder
  expect clean          nothing is left: no process, loaded image, live heap block,
                        open file, GUI page, playing playback, nor vibration left on;
                        otherwise each kind that is left is listed
  expect timeline TEXT  an event of the timeline so far has a text containing TEXT
  expect file N:\PATH BYTES
                        the file exists on drive N and holds BYTES bytes
  expect text TEXT      a text drawn since the top GUI page's last redraw contains
                        TEXT

options:
  --script FILE         read steps from FILE (a regular file of at most 1 MiB), one a
                        line; '#' starts a comment
  --trace               print the service calls of each step as it runs
  --strict              a warning (a block left allocated, a file left open, a playback
                        or the vibration left on when an image unloads) fails the run
                        with exit status 3, as do blocks still allocated at the end once
                        every image is unloaded
  --update-goldens      `expect screen` writes the screen to its FILE.png instead of
                        comparing, and says so (look at each picture before keeping it)
  --heap BYTES          size of the simulated heap (default 2 MiB)
  --drive-quota BYTES   bytes the applets may add to the drives' files in the run
                        (default 64 MiB); a write past it fails with error 12 (disk full)
  --drive N=DIR[:ro]    host folder DIR is the phone's drive N ("N:\"), read-only with
                        :ro; a drive not given does not exist. Paths are found
                        case-insensitively and never lead out of DIR
  --gdb PORT            wait on 127.0.0.1:PORT for a GDB client before `main` runs (0: any
                        free port, shown on stderr); `target remote :PORT` in gdb-multiarch
  --screen WxH          the screen's size in pixels (default 132x176)
  --window              after the steps, show the phone in a window until it is closed:
                        the screen zoomed beside a keypad, status lines under both
                        (date and time, lights, vibration, profile, what is playing).
                        Time runs as the wall clock's; a click on the keypad or a key
                        presses the phone's key, as the step `key` does:
                          F1 / F2           left / right soft key
                          F3 / F4, Escape   green (call) / red (end)
                          Enter             enter (26)     arrows   up, down, left, right
                          0-9 * #           the digit keys, star, hash (keypad too)
                          Space or P        pause / resume time    F5  redraw
                          Ctrl+Q            close the window
  --zoom N              the screen's pixels N x N in the window (1..8, default 2)
  --speed N             time runs N times as fast as the wall clock (1..10000)
  --paused              the window starts with time paused
  --window-script FILE  commands the window carries out one a frame: any step, and
                        shot FILE.png (the screen as the window shows it, one pixel per
                        phone pixel), window-shot FILE.png, click KEY, press KEYNAME
                        (SDL's name: F2, Return, Up; or a digit, * or #), frames N,
                        close. While it runs, time moves only through its own steps
  --help                show this text

The run stops at the first fault (memory fault, unknown service, use of a released image,
scheduler-lock misuse, heap misuse, a handler that never returns) with a report.
In a window a fault stops the phone, not the window: the report is shown beside the
screen (and printed) until the window is closed.
Exit status: 0 run completed, 1 the applet faulted, 2 bad arguments or image, or no
window could be opened, 3 an expectation failed (or, with --strict, a warning).
)";
}

}  // namespace phonesim::cli
