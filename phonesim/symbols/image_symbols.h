// What an applet's full image tells about its code: the functions of its symbol table, and, when
// it was built with -g, the DWARF line table and call-frame information. Addresses are the
// image's own (link) addresses, which are offsets into the block the loader gives it. Read
// through elfutils' libdw; an image whose symbols or DWARF cannot be read loses what could not
// be read and says so once, in warning().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace phonesim::symbols {

struct SourceLine {
  std::string file;  // as the compiler named it, without its folder
  unsigned line = 0;
};

struct Function {
  uint32_t start = 0, size = 0;
  std::string name;  // demangled
};

// One frame's registers as the unwinder knows them: r0-r15, and which are known.
struct Registers {
  uint32_t r[16] = {};
  uint16_t known = 0;
  bool has(int i) const { return known >> i & 1; }
  void set(int i, uint32_t v) { r[i] = v, known |= uint16_t(1u << i); }
};

class ImageSymbols {
 public:
  // Reads `elf` (copied: the library reads it in place). An image with neither a symbol table
  // nor DWARF gives an empty ImageSymbols; only a file that is no ELF at all is an error.
  static Result<std::unique_ptr<ImageSymbols>> read(std::span<const uint8_t> elf, std::string name);
  ~ImageSymbols();
  ImageSymbols(const ImageSymbols&) = delete;
  ImageSymbols& operator=(const ImageSymbols&) = delete;

  const std::string& name() const { return name_; }
  bool empty() const { return functions_.empty() && lines_.empty(); }
  bool has_lines() const { return !lines_.empty(); }
  // Set when part of the image could not be read (damaged DWARF): one line.
  const std::string& warning() const { return warning_; }

  const Function* function_at(uint32_t address) const;
  std::optional<SourceLine> line_at(uint32_t address) const;
  // "FUNCTION (FILE:LINE)", "FUNCTION", or "" when nothing is known.
  std::string describe(uint32_t address) const;
  // For code inlined into its function (a runtime helper such as a service's inline SWI): the
  // line of the function's own that the inlining started from. Nothing for code not inlined.
  std::optional<SourceLine> inlined_from(uint32_t address) const;
  // As describe(), with the line the inlining started from where there is one: the author's
  // own line for a call of the runtime's inline helpers.
  std::string describe_call(uint32_t address) const;

  // The caller's registers from a frame's, through the call-frame information at regs.r[15];
  // `load` reads a guest word. Nothing when there is no information for the pc.
  using Load = bool (*)(void* context, uint32_t address, uint32_t& value);
  std::optional<Registers> caller(const Registers& regs, uint32_t block, Load load, void* context) const;

  // The loadable segments' addresses, sizes and bytes: what a reduced image keeps of its full
  // image, and so what matches the two.
  const std::vector<uint8_t>& loadable() const { return loadable_; }

  // Each row of the line table that starts a line's code: its address, the source file's path
  // as the compiler gave it, and the line; `end` is where the row's code ends.
  template <class F>
  void for_each_line(F f) const {
    for (size_t i = 0; i + 1 < lines_.size(); ++i)
      if (lines_[i].file != UINT32_MAX && lines_[i].line != 0)
        f(lines_[i].address, lines_[i + 1].address, paths_[lines_[i].file], lines_[i].line);
  }

 private:
  ImageSymbols() = default;
  struct Row {
    uint32_t address;
    uint32_t file;  // index into files_; UINT32_MAX ends a sequence
    uint32_t line;
  };
  struct Libdw;
  std::string name_;
  std::string warning_;
  std::vector<Function> functions_;  // sorted by start
  std::vector<Row> lines_;           // sorted by address
  std::vector<std::string> files_;
  std::vector<std::string> paths_;  // each file's path as the compiler named it
  std::vector<uint8_t> loadable_;
  std::unique_ptr<Libdw> dw_;
};

// The fingerprint a loaded image is matched by: its loadable segments, as loadable() holds them.
std::vector<uint8_t> loadable_bytes(std::span<const uint8_t> elf);

}  // namespace phonesim::symbols
