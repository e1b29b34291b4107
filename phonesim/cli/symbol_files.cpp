/*
 * Backs --symbols. add_symbol_files gathers every image the run loads: the command line's image
 * and each step whose argument record is an ImagePath. It reduces each image to its loadable
 * bytes. Each --symbols file is then read as a full image and accepted only if its loadable bytes
 * equal one of those. An accepted image goes to the simulator after its warning is printed.
 * read_whole checks the file type and size before reading anything.
 */
#include "symbol_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace phonesim::cli {

namespace {

// The type and size are checked through std::filesystem before the file is opened, so a directory
// or an oversized file is never read.
Result<std::vector<uint8_t>> read_whole(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return Error{path + " is not a regular file"};
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Error{"cannot read " + path + ": " + ec.message()};
  if (size > kMaxSymbolFileBytes) return Error{path + " is larger than " + std::to_string(kMaxSymbolFileBytes) + " bytes"};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open has its fail bit set without eof, so it is reported as
  // unreadable.
  if (!in && !in.eof()) return Error{"cannot read " + path};
  return bytes;
}

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

Status add_symbol_files(Simulator& sim, const Invocation& inv, std::ostream& err) {
  // Without --symbols nothing is read, not even the run's images.
  if (inv.symbols.empty()) return {};
  std::vector<std::string> images{inv.image};
  for (const Step& s : inv.steps)
    if (const ImagePath* p = s.args.as<ImagePath>()) images.push_back(p->path);
  std::vector<std::vector<uint8_t>> loadable;
  for (const std::string& path : images) {
    Result<std::vector<uint8_t>> bytes = read_whole(path);
    loadable.push_back(bytes ? symbols::loadable_bytes(*bytes) : std::vector<uint8_t>{});
  }
  for (const std::string& path : inv.symbols) {
    Result<std::vector<uint8_t>> bytes = read_whole(path);
    if (!bytes) return Error{bytes.error()};
    Result<std::unique_ptr<symbols::ImageSymbols>> full = symbols::ImageSymbols::read(*bytes, base_name(path));
    if (!full) return Error{full.error()};
    bool matched = false;
    // Compared against every loaded image, so one full image is accepted as long as any image in
    // the run has the same loadable bytes.
    for (const auto& l : loadable) matched |= !l.empty() && l == (*full)->loadable();
    if (!matched)
      return Error{path + " is not the full image of " + (images.size() == 1 ? base_name(inv.image) : "any image the run loads") +
                   ": their loadable segments differ"};
    if (!(*full)->warning().empty()) err << "phonesim: warning: " << (*full)->warning() << "\n";
    sim.add_symbols(std::move(*full));
  }
  return {};
}

}  // namespace phonesim::cli
