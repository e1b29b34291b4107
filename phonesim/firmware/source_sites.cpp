// The simulator's side of source-level reports: which symbols name a loaded image, the author's
// call site of a service, and the lines a fault report gains (where, called from, backtrace).
#include <unicorn/unicorn.h>

#include "hex_text.h"
#include "simulator.h"

namespace phonesim {

namespace {

constexpr uint32_t kReturnByLr = 0xE12FFF1E;  // bx lr
constexpr size_t kMaxFrames = 16;

bool load_guest_word(void* cpu, uint32_t address, uint32_t& value) {
  auto v = static_cast<const Cpu*>(cpu)->read32(address);
  if (!v) return false;
  value = *v;
  return true;
}

}  // namespace

void Simulator::attach_symbols(LoadedImage& img, std::span<const uint8_t> file) {
  Result<std::unique_ptr<symbols::ImageSymbols>> own = symbols::ImageSymbols::read(file, img.name);
  if (own && !(*own)->empty()) {
    img.symbols = std::move(*own);
    return;
  }
  if (symbol_files_.empty()) return;
  // A reduced image: the full image whose loadable bytes are its own.
  const std::vector<uint8_t> loadable = own ? (*own)->loadable() : symbols::loadable_bytes(file);
  for (const auto& full : symbol_files_)
    if (!loadable.empty() && full->loadable() == loadable) {
      img.symbols = full;
      return;
    }
}

std::string Simulator::source_of(uint32_t address) const {
  const LoadedImage* img = image_holding(address);
  if (!img || !img->symbols) return "";
  return img->symbols->describe_call(address - img->block);
}

std::string Simulator::site_text(uint32_t site) const {
  const LoadedImage* img = image_holding(site);
  if (!site || !img || !img->symbols) return "";
  const uint32_t at = site - img->block;
  std::optional<symbols::SourceLine> line = img->symbols->inlined_from(at);
  if (!line) line = img->symbols->line_at(at);
  const symbols::Function* f = img->symbols->function_at(at);
  if (!line) return f ? f->name : "";
  return line->file + ":" + std::to_string(line->line) + (f ? " in " + f->name : "");
}

std::string Simulator::allocated_at(uint32_t site) const {
  const std::string text = site_text(site);
  return text.empty() ? text : ", allocated at " + text;
}

std::string Simulator::describe_code(uint32_t address) const {
  std::string s = source_of(address);
  return s.empty() ? describe_address(address) : s;
}

// The call that returns to `lr`: in ARM code a 4-byte BL/BLX; in Thumb code a 2-byte "blx rN"
// or a 4-byte "bl"/"blx label".
static uint32_t call_before(const Cpu& cpu, uint32_t lr) {
  if (lr < 4) return 0;
  if (!(lr & 1)) return lr - 4;
  const uint32_t at = lr & ~1u;
  uint16_t half = 0;
  if (cpu.read(at - 2, &half, 2) && (half & 0xFF87) == 0x4780) return at - 2;
  return at - 4;
}

uint32_t Simulator::call_site(uint32_t pc, uint32_t lr) const {
  // A firmware routine or a runtime stub returns to the instruction after the call.
  if (layout::in_fw_code(pc)) return call_before(*cpu_, lr);
  const LoadedImage* img = image_holding(pc);
  if (!img || !img->symbols) return pc;
  const symbols::Function* f = img->symbols->function_at(pc - img->block);
  if (f && f->start == pc - img->block && f->size == 8 && cpu_->read32(pc + 4) == kReturnByLr)
    return call_before(*cpu_, lr);
  return pc;
}

std::vector<std::string> Simulator::source_report(const Fault& f) const {
  std::vector<std::string> out;
  const LoadedImage* img = image_holding(f.pc);
  const bool in_stub = layout::in_fw_code(f.pc) || (img && img->symbols && call_site(f.pc, 4) != f.pc);
  if (img && img->symbols) {
    const std::string at = img->symbols->describe(f.pc - img->block);
    if (!at.empty()) out.push_back("at " + at);
    // Code of a runtime helper inlined into the author's function: the author's line.
    if (img->symbols->inlined_from(f.pc - img->block)) out.push_back("called from " + source_of(f.pc));
  }
  // The registers are the faulting code's only while guest code runs.
  if (cpu_->depth() == 0) return out;
  symbols::Registers regs;
  for (int i = 0; i < 13; ++i) regs.set(i, cpu_->reg(UC_ARM_REG_R0 + i));
  regs.set(13, cpu_->sp());
  regs.set(14, cpu_->lr());
  regs.set(15, f.pc);
  if (in_stub) {
    const uint32_t site = call_site(f.pc, regs.r[14]);
    const std::string from = source_of(site);
    if (!from.empty()) out.push_back("called from " + from);
  }
  std::vector<std::string> frames;
  for (size_t depth = 0; depth < kMaxFrames; ++depth) {
    const uint32_t pc = regs.r[15];
    if (pc == layout::kReturnTrap) break;
    const LoadedImage* at = image_holding(pc);
    // A return address points after its call: the call's own line is the one before it.
    const uint32_t look = depth == 0 ? pc : pc - 1;
    std::string frame = "#" + std::to_string(depth) + " " + describe_code(look);
    if (!at || !at->symbols) {
      frames.push_back(frame);
      break;
    }
    std::optional<symbols::Registers> up = at->symbols->caller(regs, at->block, load_guest_word, cpu_.get());
    if (!up && depth == 0 && regs.has(14)) {
      // A leaf without call-frame information (a runtime stub) has not moved lr.
      frame += " [no call-frame information: caller from lr]";
      up = regs;
      up->r[15] = regs.r[14] & ~1u;
    }
    frames.push_back(frame);
    if (!up || (up->r[15] == pc && up->r[13] == regs.r[13])) break;
    regs = *up;
  }
  if (!frames.empty() && img && img->symbols) {
    out.push_back("backtrace:");
    for (std::string& fr : frames) out.push_back("  " + fr);
  }
  return out;
}

}  // namespace phonesim
