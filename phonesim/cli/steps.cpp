/*
 * Turns phonesim's arguments and script files into an Invocation of parsed steps.
 * parse_command_line walks the arguments in order. Options go through the option table, the first
 * plain word becomes the image, and later words collect as tokens that flush turns into steps with
 * parse_step. A --step script first flushes the pending tokens, so its steps land where the option
 * stands. Window scripts are only remembered until every other check passes, then parsed by
 * parse_window_script. That function hands window commands to their row and keeps any other line
 * as step text, checked through parse_script.
 */
#include "steps.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capped_read.h"
#include "option_table.h"
#include "simulator.h"
#include "step_reader.h"

namespace phonesim::cli {

// Each line loses its comment, becomes tokens whose origin is "name:n", and must yield exactly one
// step; a line that is blank after the comment is cut is skipped.
Result<std::vector<Step>> parse_script(const std::string& text, const std::string& name,
                                       const std::filesystem::path& folder, bool confined) {
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string line;
  // n rises on blank and comment lines too, so an error's origin names the line as the file
  // numbers it.
  for (int n = 1; std::getline(in, line); ++n) {
    // A '#' inside double quotes belongs to an expected text, not to a comment.
    bool quoted = false;
    for (size_t c = 0; c < line.size(); ++c) {
      // An unmatched quote leaves the rest of the line quoted, so a later '#' there is kept as
      // text: in `expect text "a # b"` the '#' stays.
      if (line[c] == '"') quoted = !quoted;
      if (line[c] == '#' && !quoted) {
        line.erase(c);
        break;
      }
    }
    const std::vector<Token> toks = script_tokens(trimmed(line), name + ":" + std::to_string(n));
    if (toks.empty()) continue;
    size_t i = 0;
    // parse_step moves i past the tokens the step took, so any token left over is a second step or
    // a stray word on the same line.
    Result<Step> s = parse_step(toks, i, false, folder, confined);
    if (!s) return Error{s.error()};
    // For a line such as `wait 5s 7`, the step takes `wait 5s` and this refuses the '7'.
    if (i != toks.size()) return bad(toks[i], "unexpected '" + toks[i].text + "' after the step '" + s->text + "'");
    steps.push_back(*s);
  }
  return steps;
}

// Each line is split on whitespace, and its first word picks the row. A row in the Window section
// parses the line as its own command, while any other word keeps the line's text to be run as a
// step.
Result<std::vector<window::WindowCommand>> parse_window_script(const std::string& text, const std::string& name) {
  using window::WindowCommand;
  std::vector<WindowCommand> commands;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // A word starting with '#' starts a comment, except the hash key itself in `press #`.
    std::istringstream words(line);
    std::vector<Token> toks;
    const std::string origin = name + ":" + std::to_string(n);
    for (std::string t; words >> t;) {
      // In "press # # note" the first '#' is kept as the key because it is the second word after
      // "press", and the second '#' ends the line.
      if (t[0] == '#' && !(t == "#" && toks.size() == 1 && toks[0].text == "press")) break;
      toks.push_back({t, origin, std::nullopt});
    }
    if (toks.empty()) continue;
    WindowCommand c;
    c.origin = origin;
    // An unknown first word also takes the step path, so parse_script reports it as an unknown
    // step.
    const StepRow* row = find_row(toks[0].text);
    if (!row || row->section != Section::Window) {
      // A step is run later as the command line runs it, from its text.
      c.kind = WindowCommand::Kind::Step;
      // The words are joined with one space each, so the kept text is the line without its comment
      // and its extra spacing.
      for (const Token& t : toks) c.text += (c.text.empty() ? "" : " ") + t.text;
      // Parsed only to catch errors now; the parsed steps are dropped and only the text is kept in
      // the command.
      Result<std::vector<Step>> s = parse_script(c.text, "step", {}, false);
      if (!s) {
        // The window script names the line; the step's own "step:1: " would only repeat it.
        const std::string own = "step:1: ";
        // rfind(own, 0) == 0 tests for the prefix: "step:1: unknown step 'x'" becomes "demo.win:3:
        // unknown step 'x'".
        return Error{origin + ": " + (s.error().rfind(own, 0) == 0 ? s.error().substr(own.size()) : s.error())};
      }
      commands.push_back(std::move(c));
      continue;
    }
    size_t i = 0;
    Result<Step> s = parse_step(toks, i, true);
    if (!s) return Error{s.error()};
    if (i != toks.size()) return bad(toks[i], "unexpected '" + toks[i].text + "' after the command '" + s->text + "'");
    // The row copies what the step read into the command's own fields.
    row->to_command(*s, c);
    commands.push_back(std::move(c));
  }
  return commands;
}

namespace {

// The steps of a --script file, after those before the option.
Status insert_script(Invocation& inv, const std::string& path,
                     const std::function<Result<std::string>(const std::string&)>& read_file) {
  Result<std::string> text = read_file(path);
  if (!text) return Error{text.error()};
  // The script's folder is the parent of the path as given, which is empty for a bare file name,
  // and confined is left at its default of true.
  Result<std::vector<Step>> steps = parse_script(*text, path, std::filesystem::path(path).parent_path());
  if (!steps) return Error{steps.error()};
  inv.steps.insert(inv.steps.end(), steps->begin(), steps->end());
  return {};
}

}  // namespace

Result<Invocation> parse_command_line(const std::vector<std::string>& args,
                                      const std::function<Result<std::string>(const std::string&)>& read_file) {
  Invocation inv;
  std::vector<Token> toks;
  std::vector<std::string> window_only;  // options that mean nothing without --window
  // Read once the run is known to have a window: only the window program knows their keys.
  std::vector<std::string> window_scripts;
  // Consumes every pending token as consecutive steps; each parse_step call advances i, and the
  // first bad step aborts.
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
    // Once the image is known and the pending step still waits for its text, the argument is that
    // text even if it starts with '-', so `expect text --window` checks for the text "--window".
    if (!inv.image.empty() && wants_text(toks)) {
      toks.push_back({arg, origin, std::nullopt});
      continue;
    }
    if (const OptionRow* opt = find_option(arg)) {
      if (opt->kind == OptionKind::Help) {
        inv.help = true;
        // Help returns at once: later arguments and every check below are skipped.
        return inv;
      }
      std::string value;
      if (opt->kind != OptionKind::Flag) {
        // A valued option given as the last argument is refused rather than taking an empty value.
        if (a + 1 >= args.size()) return Error{origin + ": " + opt->name + " needs " + opt->needs};
        value = args[++a];
      }
      // Recorded here, before the kind is handled, so a window script option also counts as
      // needing --window.
      if (opt->window_only) window_only.push_back(opt->name);
      if (opt->kind == OptionKind::WindowScript) {
        window_scripts.push_back(value);
        continue;
      }
      if (opt->kind == OptionKind::StepScript) {
        // Pending tokens become steps first, so steps written before --script run before the
        // script's steps.
        if (Status s = flush(); !s) return Error{s.error()};
        if (Status s = insert_script(inv, value, read_file); !s) return Error{s.error()};
        continue;
      }
      Result<OptionValue> v = read_option(*opt, value);
      if (!v) return Error{origin + ": " + v.error()};
      set_option(inv, *opt, *v);
    } else if (arg.size() > 1 && arg[0] == '-' && !is_number(arg)) {
      return Error{origin + ": unknown option '" + arg + "' (see phonesim --help)"};
    } else if (inv.image.empty()) {
      inv.image = arg;
    } else {
      toks.push_back({arg, origin, std::nullopt});
    }
  }
  // Words after the last option or script still form steps here.
  if (Status s = flush(); !s) return Error{s.error()};
  // --list-services is the one case that runs without an image.
  if (inv.image.empty() && !inv.list_services) return Error{"no image given (see phonesim --help)"};
  // Each step's row may refuse the whole invocation; steps are checked in order and the first
  // refusal is reported with its origin.
  for (const Step& s : inv.steps)
    if (s.row->check_invocation)
      if (std::optional<std::string> why = s.row->check_invocation(s, inv)) return Error{s.origin + ": '" + s.text + "' " + *why};
  // Pictures are made whole in memory: a window's screen too large to be a picture is refused
  // before the run, rather than failing for memory halfway through it.
  const uint64_t screen_pixels = inv.screen_pixels();
  // The product is taken in 64 bits, so with a 240 by 320 screen at zoom 2 it is 76800 * 4 =
  // 307200 pixels, compared with kMaxPicturePixels.
  if (inv.window && screen_pixels * inv.zoom * inv.zoom > kMaxPicturePixels)
    return Error{"--zoom " + std::to_string(inv.zoom) + " makes the window's screen " +
                 std::to_string(screen_pixels * inv.zoom * inv.zoom) + " pixels; at most " +
                 std::to_string(kMaxPicturePixels)};
  // front() names the first window-only option given.
  if (!inv.window && !window_only.empty()) return Error{window_only.front() + " is an option of --window"};
  if (inv.monkey && !inv.steps.empty())
    return Error{"--monkey makes its own actions: it takes no steps ('" + inv.steps.front().text + "')"};
  if (inv.monkey && inv.window) return Error{"--monkey runs without a window"};
  // Read only after all checks pass, in the order the options were given, each appended to the
  // window script.
  for (const std::string& path : window_scripts) {
    Result<std::string> text = read_file(path);
    if (!text) return Error{text.error()};
    Result<std::vector<window::WindowCommand>> commands = parse_window_script(*text, path);
    if (!commands) return Error{commands.error()};
    inv.window_script.insert(inv.window_script.end(), commands->begin(), commands->end());
  }
  return inv;
}

// A width or height of 0 means the simulator's default, and the width is widened to 64 bits before
// the multiply so the product cannot wrap.
uint64_t Invocation::screen_pixels() const {
  const SimulatorOptions defaults;
  return uint64_t(screen_width ? screen_width : defaults.screen_width) *
         (screen_height ? screen_height : defaults.screen_height);
}

// Reads at most kMaxScriptBytes through read_capped and gives each kind of failure its own
// message; on success the bytes become the text, and the signature fits parse_command_line's
// read_file.
Result<std::string> read_script_file(const std::string& path) {
  CappedRead file = read_capped(path, kMaxScriptBytes);
  if (!file.ok) {
    switch (file.error) {
      case CappedReadError::Open: return Error{"cannot open the script " + path + ": " + file.why};
      case CappedReadError::NotRegular: return Error{"the script " + path + " is not a regular file"};
      case CappedReadError::Read: return Error{"cannot read the script " + path + ": " + file.why};
      case CappedReadError::TooLarge:
        return Error{"the script " + path + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes"};
    }
  }
  return std::string(file.bytes.begin(), file.bytes.end());
}

}  // namespace phonesim::cli
