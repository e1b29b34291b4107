// Reading steps from words, by their rows' arguments: what the command line and both kinds of
// script share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "steps.h"

namespace phonesim::cli {

struct Token {
  std::string text;
  std::string origin;
  // In a script, the line from this word to its end (comment and trailing blanks cut off), for
  // the steps that end in a text with blanks in it; on the command line one argument is one text.
  std::optional<std::string> rest;
};

// Parses one step starting at toks[i] and advances i past it. The window's own commands are
// steps only where `window` allows them. A host file that an argument names from the script's
// folder is found from `folder` when relative; `in_script` keeps it inside that folder.
Result<Step> parse_step(const std::vector<Token>& toks, size_t& i, bool window = false,
                        const std::filesystem::path& folder = {}, bool in_script = false);

// Whether the arguments so far end in a step that still needs its text: that argument is the
// text whatever it looks like ("-1 kb RAM" is a name, not an option).
bool wants_text(const std::vector<Token>& toks);

// A script's line as words, each with the rest of the line from it.
std::vector<Token> script_tokens(const std::string& line, const std::string& origin);

std::string trimmed(const std::string& t);
// A whole number up to `max`, decimal or 0x hex; no sign.
std::optional<uint64_t> parse_unsigned(const std::string& t, uint64_t max);
bool is_number(const std::string& t);
// A digit, * or # is typed as text, as the keypad's keys on a computer's keyboard are.
bool typed_key(const std::string& k);
Error bad(const Token& at, const std::string& what);

}  // namespace phonesim::cli
