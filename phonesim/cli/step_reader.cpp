/*
 * Turns words into a Step. row_at picks the table row from one or more leading words, then
 * StepReader reads that row's arguments in order. As it consumes tokens it advances the caller's
 * index and appends each word it took to the step's text. Each value is checked by its kind,
 * stored into the row's record and kept in the step's values. A repeat's inner step is read by
 * calling parse_step again on the same tokens. Script tokens carry the rest of their line, so text
 * and phone-path arguments can hold blanks, and every error is prefixed with the head token's
 * origin.
 */
#include "step_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "gui_keys.h"
#include "window_script.h"

namespace phonesim::cli {

namespace {

// Strips one pair of enclosing double quotes: "\"abc\"" gives abc, while a lone quote character is
// kept because it is shorter than two.
std::string unquoted(const std::string& t) {
  return t.size() >= 2 && t.front() == '"' && t.back() == '"' ? t.substr(1, t.size() - 2) : t;
}

// The empty check comes first because strtoll on an empty string stops at once with *end at the
// terminator, which would otherwise pass as 0. Trailing characters, overflow (errno) and the range
// each reject.
std::optional<int64_t> parse_signed(const std::string& t, int64_t min, int64_t max) {
  if (t.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  if (errno || *end || v < min || v > max) return std::nullopt;
  return v;
}

// "'on' or 'off'", "'open', 'read', 'write' or 'stat'", "a phone path and a byte count"
std::string either(const std::vector<std::string>& words, bool quote, const std::string& last = "or") {
  std::string out;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k) out += k + 1 == words.size() ? " " + last + " " : ", ";
    out += quote ? "'" + words[k] + "'" : words[k];
  }
  return out;
}

// Falls back to `needs` minus its leading article: "a process id" gives "process id", and a
// `needs` with no article is used whole.
std::string noun_of(const Arg& a) {
  if (a.noun) return *a.noun;
  for (const std::string article : {"a ", "an "})
    if (a.needs.rfind(article, 0) == 0) return a.needs.substr(article.size());
  return a.needs;
}

// Whether a word reads as an optional argument of this kind, so that it is taken as one.
bool looks_like(ArgKind kind, const std::string& word) {
  // Decides whether an optional argument is present by the shape of the next word alone. A word
  // that reads as a number is taken even when the argument means something else.
  if (kind == ArgKind::Duration) return bool(parse_duration(word));
  return is_number(word);
}

// Reads one step from its words, by its row's arguments.
class StepReader {
 public:
  // Holds i by reference, so every word read here advances the caller's position past this step.
  StepReader(const std::vector<Token>& toks, size_t& i, Step& s, const Token& head, const std::filesystem::path& folder,
             bool in_script)
      : toks_(toks), i_(i), s_(s), head_(head), folder_(folder), in_script_(in_script) {}

  // Starts from a fresh record of the row's type. Each argument left out keeps nullopt in values
  // and an empty entry in written.
  Status read(const StepRow& row) {
    s_.args = row.make_args ? row.make_args() : ArgRecord();
    s_.values.assign(row.args.size(), std::nullopt);
    std::vector<std::string> written(row.args.size());
    // An Optional argument decides by the next word, a WithOptional one inherits that decision,
    // and a Required one resets it. So with [COUNT UNIT], a non-number next word skips both.
    bool skipping = false;  // an optional argument was left out: so are those that go with it
    for (size_t k = 0; k < row.args.size(); ++k) {
      const Arg& a = row.args[k];
      if (a.presence == Presence::Optional)
        skipping = i_ >= toks_.size() || !looks_like(a.kind, toks_[i_].text);
      else if (a.presence == Presence::Required)
        skipping = false;
      if (skipping) continue;
      const size_t before = s_.text.size();
      Result<ArgValue> v = value(a, row.args, k);
      if (!v) return Error{v.error()};
      // Only the words this argument appended, without the blank before them. The min keeps the
      // start in range when nothing was appended.
      written[k] = s_.text.substr(std::min(before + 1, s_.text.size()));
      // A scenario's goldens lie beside it, wherever the run starts from.
      if (a.from_script_folder && !v->text.empty()) {
        if (in_script_)
          if (std::optional<std::string> why = outside_folder(v->text)) return bad(head_, *why);
        // Resolved after the folder check, so the check sees the path as written.
        if (std::filesystem::path(v->text).is_relative()) v->text = (folder_ / v->text).lexically_normal().string();
      }
      // Stored before the move below, which leaves *v empty.
      s_.args.store(a.field, *v);
      s_.values[k] = std::move(*v);
    }
    if (row.validate)
      if (std::optional<std::string> why = row.validate(s_, written)) return bad(head_, *why);
    return {};
  }

 private:
  // These fields are all references to the caller's data, so a StepReader must not outlive the
  // parse_step call that makes it.
  const std::vector<Token>& toks_;
  size_t& i_;
  Step& s_;
  const Token& head_;
  const std::filesystem::path& folder_;
  const bool in_script_;

  // A script writes and compares files of its own project only: what it names lies in its
  // folder, not through '..', an absolute path or a linked folder elsewhere.
  std::optional<std::string> outside_folder(const std::string& written) const {
    const std::filesystem::path p(written);
    if (p.is_absolute())
      return "'" + written + "' is an absolute path; a script names its files from its own folder";
    const std::filesystem::path normal = p.lexically_normal();
    if (!normal.empty() && *normal.begin() == "..") return "'" + written + "' leads out of the script's folder";
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::weakly_canonical(folder_.empty() ? "." : folder_, ec);
    if (ec) return std::nullopt;  // a folder that cannot be seen holds nothing to write through
    const std::filesystem::path where = std::filesystem::weakly_canonical(base / normal.parent_path(), ec);
    if (ec) return std::nullopt;
    const std::filesystem::path inside = where.lexically_relative(base);
    // lexically_relative gives an empty path when there is no relative route between the two, such
    // as a different root.
    if (inside.empty() || *inside.begin() == "..")
      return "'" + written + "' leads out of the script's folder through a linked folder";
    return std::nullopt;
  }

  // Quotes the step as read so far, so the message shows where the words ran out.
  Error needs(const std::string& what) { return bad(head_, "'" + s_.text + "' needs " + what); }

  // Each word consumed is appended to the step's text with a blank, which is what error messages
  // and the `written` list later quote.
  Result<std::string> word(const std::string& what) {
    if (i_ >= toks_.size()) return needs(what);
    s_.text += " " + toks_[i_].text;
    return toks_[i_++].text;
  }

  // Text, PhonePath, Step and DateTime read their own words. Every other kind takes exactly one
  // word, keeps it in text, then checks it by kind.
  Result<ArgValue> value(const Arg& a, const std::vector<Arg>& args, size_t k) {
    ArgValue v;
    if (a.kind == ArgKind::Text) return text(a);
    if (a.kind == ArgKind::PhonePath) return phone_path(a, args, k);
    if (a.kind == ArgKind::Step) return inner_step(a);
    if (a.kind == ArgKind::DateTime) {
      Result<std::string> day = word(a.needs);
      if (!day) return Error{day.error()};
      Result<std::string> time = word("a time HH:MM after the date");
      if (!time) return Error{time.error()};
      Result<DateTime> dt = parse_date_time(*day + " " + *time);
      if (!dt) return bad(head_, dt.error());
      v.date = *dt;
      return v;
    }
    // Captured before the word is appended, so a bad choice is reported against the words that led
    // to it.
    const std::string so_far = s_.text;
    // A Choice without `needs` tells its words: "'on' or 'off'".
    Result<std::string> w = word(a.needs.empty() && a.kind == ArgKind::Choice ? either(a.choices, true) : a.needs);
    if (!w) return Error{w.error()};
    v.text = *w;
    switch (a.kind) {
      case ArgKind::Number: {
        // Example with min 1 and max 100: "0" parses but is below min, so below_min is said when
        // set, else "count '0' is not a number from 1 to 100". "200" fails parsing at max and gets
        // the same message.
        const std::string range = " from " + std::to_string(a.min) + " to " + std::to_string(a.max);
        const std::string noun = noun_of(a);
        std::optional<uint64_t> n = parse_unsigned(*w, a.max);
        if (n && *n < a.min && !a.below_min.empty()) return bad(head_, a.below_min);
        if (!n || *n < a.min) return bad(head_, (noun.empty() ? "" : noun + " ") + "'" + *w + "' is not " + a.is_not + range);
        v.number = *n;
        return v;
      }
      case ArgKind::Bits: {
        // With max 16 the range is -32768 to 65535, so both the signed and the unsigned spelling
        // of 16 bits fit. -1 is stored as its 64-bit two's-complement pattern.
        const int64_t top = a.max >= 64 ? INT64_MAX : int64_t((uint64_t(1) << a.max) - 1);
        const int64_t bottom = a.max >= 64 ? INT64_MIN : -int64_t(uint64_t(1) << (a.max - 1));
        std::optional<int64_t> n = parse_signed(*w, bottom, top);
        if (!n) return bad(head_, noun_of(a) + " '" + *w + "' does not fit " + std::to_string(a.max) + " bits");
        v.number = uint64_t(*n);
        return v;
      }
      case ArgKind::Duration: {
        Result<uint64_t> d = parse_duration(*w);
        if (!d) return bad(head_, d.error());
        v.number = *d;
        return v;
      }
      case ArgKind::BytesOrAuto: {
        // 'auto' leaves number at 0 and marks the value as none.
        if (*w == "auto") {
          v.none = true;
          return v;
        }
        std::optional<uint64_t> n = parse_unsigned(*w, UINT32_MAX);
        if (!n) return bad(head_, "'" + *w + "' is not a byte count");
        v.number = *n;
        return v;
      }
      case ArgKind::Choice: {
        const auto at = std::find(a.choices.begin(), a.choices.end(), *w);
        if (at == a.choices.end()) return bad(head_, "'" + so_far + "' takes " + either(a.choices, true) + ", not '" + *w + "'");
        // The word stays in text too, so a record member can take either the word or its index.
        v.number = uint64_t(at - a.choices.begin());
        return v;
      }
      case ArgKind::Key: {
        std::optional<uint32_t> key = parse_key(*w);
        if (!key) {
          std::string names;
          for (const KeyName& n : key_names()) names += (names.empty() ? "" : ", ") + std::string(n.name);
          return bad(head_, "'" + *w + "' is neither a key code nor a key name (" + names + ")");
        }
        v.number = *key;
        return v;
      }
      case ArgKind::KeypadKey: {
        std::optional<uint32_t> key = parse_key(*w);
        if (!key || !window::is_keypad_button(*key)) return bad(head_, "'" + *w + "' is no button of the keypad");
        v.number = *key;
        return v;
      }
      case ArgKind::KeyName: {
        const std::string& k = *w;
        // Only the spelling is checked. The value keeps the word as text, and no number is set.
        if (!typed_key(k) && window::scancode_of(k) == window::kNoScancode) return bad(head_, "'" + k + "' is no key name SDL knows");
        return v;
      }
      case ArgKind::SizeOrFile: {
        // A word that starts with a digit is a count, so that "5k" is told rather than taken
        // for a file; a golden whose name starts so is written ./5k.
        if (!std::isdigit(static_cast<unsigned char>((*w)[0]))) return v;
        std::optional<uint64_t> n = parse_unsigned(*w, a.max);
        if (!n)
          return bad(head_, noun_of(a) + " '" + *w + "' is not " + a.is_not + " from 0 to " + std::to_string(a.max) +
                                " (a file whose name starts with a digit is written ./" + *w + ")");
        v.number = *n;
        // The text is cleared so the path handling in read() treats a count as no file.
        v.text.clear();
        return v;
      }
      case ArgKind::Step:
      case ArgKind::Word:
      case ArgKind::DateTime:
      case ArgKind::PhonePath:
      case ArgKind::Text:
        return v;
    }
    return v;
  }

  // The step after `repeat N`, read as any step is, from the same words.
  Result<ArgValue> inner_step(const Arg& a) {
    // Read with window off, so a window command cannot be repeated. The shared index lets the
    // inner step consume the rest of the words.
    if (i_ >= toks_.size()) return needs(a.needs);
    Result<Step> inner = parse_step(toks_, i_, false, folder_, in_script_);
    if (!inner) return Error{inner.error()};
    // One level only: a repeat of repeats multiplies into a run nobody meant.
    if (inner->row->args.size() && inner->row->args.back().kind == ArgKind::Step)
      return bad(head_, "'" + s_.text + " " + inner->text + "': a repeated step cannot repeat steps itself");
    // Appended only after the inner step is read, since the inner step builds its own text.
    s_.text += " " + inner->text;
    ArgValue v;
    v.step = std::make_shared<const Step>(std::move(*inner));
    return v;
  }

  // A text to the end of the line in a script, one argument on the command line.
  Result<ArgValue> text(const Arg& a) {
    ArgValue v;
    if (i_ >= toks_.size()) return needs(a.needs);
    if (toks_[i_].rest) {
      const std::string rest = *toks_[i_].rest;
      s_.text += " " + rest;
      i_ = toks_.size();
      v.text = unquoted(rest);
    } else {
      s_.text += " " + toks_[i_].text;
      v.text = toks_[i_++].text;
    }
    if (v.text.empty()) return needs(a.needs);
    return v;
  }

  // In a script a phone path may hold blanks: it runs to the words the later arguments take.
  Result<ArgValue> phone_path(const Arg& a, const std::vector<Arg>& args, size_t k) {
    ArgValue v;
    if (i_ < toks_.size() && toks_[i_].rest) {
      std::vector<std::string> wanted{a.needs};
      for (size_t later = k + 1; later < args.size(); ++later) wanted.push_back(args[later].needs);
      const size_t leave = wanted.size() - 1;
      const std::string rest = *toks_[i_].rest;
      // Needs at least one word for the path plus one for each later argument.
      if (toks_.size() - i_ <= leave) return bad(head_, "'" + s_.text + " " + rest + "' needs " + either(wanted, false, "and"));
      const size_t end = toks_.size() - leave;
      const std::string as_written = leave ? trimmed(rest.substr(0, rest.size() - toks_[end].rest->size())) : rest;
      s_.text += " " + as_written;
      i_ = end;
      v.text = unquoted(as_written);
    } else {
      Result<std::string> w = word(a.needs);
      if (!w) return Error{w.error()};
      v.text = *w;
    }
    const std::string& p = v.text;
    // Only the form is checked: a drive digit, a colon and a backslash.
    if (p.size() < 3 || p[0] < '0' || p[0] > '9' || p[1] != ':' || p[2] != '\\')
      return bad(head_, "'" + p + "' is not a phone path such as 4:\\Folder\\file.txt");
    return v;
  }
};

// The row a step starts with: one word, or a first word shared by several rows and the words
// after it ("expect screen", "expect no text").
Result<const StepRow*> row_at(const std::vector<Token>& toks, size_t& i, bool window, std::string& text) {
  const Token& head = toks[i++];
  const std::string& w = head.text;
  text = w;
  const StepRow* row = find_row(w);
  while (!row) {
    // The rows that go on from the words so far, told by what follows the first word.
    std::vector<std::string> rest;
    for (const StepRow& r : step_rows())
      if (r.words.rfind(text + " ", 0) == 0 && (window || r.section != Section::Window)) rest.push_back(r.words.substr(w.size() + 1));
    if (rest.empty()) {
      if (text == w) return bad(head, "unknown step '" + w + "' (see phonesim --help)");
      return bad(head, "'" + text + "': expected " + either(rest, false));
    }
    const std::string kinds = either(rest, false);
    if (i >= toks.size()) return bad(head, "'" + text + "' needs what to " + w + ": " + kinds);
    const std::string more = text + " " + toks[i++].text;
    row = find_row(more);
    if (!row) {
      bool goes_on = false;
      // Counts rows of every section, so any longer row keeps the loop reading words.
      for (const StepRow& r : step_rows()) goes_on |= r.words.rfind(more + " ", 0) == 0;
      if (!goes_on) return bad(head, "'" + more + "': expected " + kinds);
    }
    text = more;
  }
  // A window row reached outside a window script is refused, naming the non-window rows that share
  // its first word.
  if (!window && row->section == Section::Window) {
    if (text == w) return bad(head, "'" + w + "' is a command of --window-script, not a step");
    std::vector<std::string> rest;
    for (const StepRow& r : step_rows())
      if (r.words.rfind(w + " ", 0) == 0 && r.section != Section::Window) rest.push_back(r.words.substr(w.size() + 1));
    return bad(head, "'" + text + "': expected " + either(rest, false));
  }
  return row;
}

}  // namespace

// Blanks are space, tab and carriage return. A string of only blanks gives "".
std::string trimmed(const std::string& t) {
  const size_t first = t.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
}

std::optional<uint64_t> parse_unsigned(const std::string& t, uint64_t max) {
  // Signs are refused first because strtoull accepts "-1" and negates it into a huge value.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(t.c_str(), &end, 0);
  if (errno || *end || v > max) return std::nullopt;
  return v;
}

// True for any signed 64-bit value or an unsigned one up to UINT32_MAX. Decimal and 0x both count,
// but "5k" does not.
bool is_number(const std::string& t) { return parse_signed(t, INT64_MIN, INT64_MAX).has_value() || parse_unsigned(t, UINT32_MAX).has_value(); }

Error bad(const Token& at, const std::string& what) { return Error{at.origin + ": " + what}; }

Result<Step> parse_step(const std::vector<Token>& toks, size_t& i, bool window, const std::filesystem::path& folder,
                        bool in_script) {
  // The head is taken before row_at advances i, so errors and the origin point at the step's first
  // word.
  const Token& head = toks[i];
  Step s;
  s.origin = head.origin;
  Result<const StepRow*> row = row_at(toks, i, window, s.text);
  if (!row) return Error{row.error()};
  s.row = *row;
  if (Status st = StepReader(toks, i, s, head, folder, in_script).read(**row); !st) return Error{st.error()};
  return s;
}

// Example: for a row "a b X TEXT", words has 2 and k is 1, so n is 3. Tokens ending a, b, 5 match,
// because only the row's words are compared and any word stands for X.
bool wants_text(const std::vector<Token>& toks) {
  for (const StepRow& row : step_rows()) {
    if (row.section == Section::Window) continue;
    std::vector<std::string> words;
    std::istringstream in(row.words);
    for (std::string w; in >> w;) words.push_back(w);
    for (size_t k = 0; k < row.args.size(); ++k) {
      if (row.args[k].kind != ArgKind::Text) continue;
      // The row's words, then its k arguments before the text, end the arguments so far.
      const size_t n = words.size() + k;
      if (toks.size() < n) continue;
      bool match = true;
      for (size_t w = 0; w < words.size(); ++w) match &= toks[toks.size() - n + w].text == words[w];
      if (match) return true;
    }
  }
  return false;
}

// Each token's rest runs from its own start to the end of the line. For "type hello world" the
// rests are the whole line, "hello world" and "world".
std::vector<Token> script_tokens(const std::string& line, const std::string& origin) {
  std::vector<Token> toks;
  for (size_t at = line.find_first_not_of(" \t\r"); at != std::string::npos; at = line.find_first_not_of(" \t\r", at)) {
    const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    toks.push_back({line.substr(at, end - at), origin, line.substr(at)});
    at = end;
  }
  return toks;
}

const std::string& Step::words() const {
  // A step without a row gives a reference to this static empty string rather than to a temporary.
  static const std::string none;
  return row ? row->words : none;
}

// Gives nullptr both for an unknown name and for an optional argument that was left out.
const ArgValue* Step::value(std::string_view arg_name) const {
  for (size_t k = 0; row && k < row->args.size() && k < values.size(); ++k)
    if (row->args[k].name == arg_name) return values[k] ? &*values[k] : nullptr;
  return nullptr;
}

// The last character picks the unit. Without one a 't' is appended, so the pop_back always removes
// the suffix. "5m" gives 5 times 60 seconds of ticks, and "100" gives 100 ticks. A bare "s" leaves
// no digits and is refused.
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

bool typed_key(const std::string& k) {
  return k.size() == 1 && ((k[0] >= '0' && k[0] <= '9') || k[0] == '*' || k[0] == '#');
}

}  // namespace phonesim::cli
