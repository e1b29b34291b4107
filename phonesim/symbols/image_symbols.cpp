/*
 * Reads an ELF image from memory through libelf and libdw into sorted tables that answer questions
 * about addresses. read copies the bytes and collects the function symbols, every unit's line rows
 * and a call-frame table. It keeps libdw's handles open in Libdw for later lookups. function_at
 * and line_at binary-search the sorted vectors. describe and describe_call turn their results into
 * text, and describe_call also walks inlined-subroutine entries. caller evaluates call-frame rules
 * to step one frame outward. loadable_bytes builds the same segment fingerprint without keeping
 * anything.
 */
#include "image_symbols.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace phonesim::symbols {

namespace {

// Stored as a row's file index to mark a row that ends a sequence rather than starting a line.
constexpr uint32_t kEndOfSequence = UINT32_MAX;
// A hostile file may claim any number of units or rows: beyond these the rest is left unread.
constexpr size_t kMaxUnits = 100000;
constexpr size_t kMaxRows = 4'000'000;

std::string demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // On failure the raw name is kept, so a C symbol or a malformed mangled name still shows.
  if (status != 0 || !d) return name;
  std::string s(d);
  std::free(d);
  return s;
}

std::string base_name(const char* path) {
  std::string s(path);
  // Both separators count, so a path written with backslashes also loses its folder.
  const size_t slash = s.find_last_of("/\\");
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

void put32(std::vector<uint8_t>& out, uint64_t v) {
  // Written low byte first; only the low 32 bits of v are kept.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Each PT_LOAD segment adds its vaddr, memsz and filesz as four bytes each, then the segment's
// file bytes.
std::vector<uint8_t> loadable_of(Elf* e, std::span<const uint8_t> file) {
  std::vector<uint8_t> out;
  size_t n = 0;
  if (elf_getphdrnum(e, &n) != 0) return out;
  for (size_t i = 0; i < n; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(e, int(i), &ph) || ph.p_type != PT_LOAD) continue;
    put32(out, ph.p_vaddr);
    put32(out, ph.p_memsz);
    put32(out, ph.p_filesz);
    // The check is written as a subtraction so that it cannot overflow. A segment reaching past
    // the file end adds only its header words.
    if (ph.p_offset <= file.size() && ph.p_filesz <= file.size() - ph.p_offset)
      out.insert(out.end(), file.begin() + ph.p_offset, file.begin() + ph.p_offset + ph.p_filesz);
  }
  return out;
}

// The DWARF expressions that call-frame information gives for the canonical frame address and
// the saved registers: a register plus an offset, the frame address plus an offset, and the
// little arithmetic around them.
std::optional<uint32_t> evaluate(const Dwarf_Op* ops, size_t n, const Registers& regs, std::optional<uint32_t> cfa,
                                 bool& is_value) {
  // A small stack machine whose values wrap as 32-bit guest words.
  std::vector<uint32_t> stack;
  is_value = false;
  for (size_t i = 0; i < n; ++i) {
    const Dwarf_Op& op = ops[i];
    const uint8_t a = op.atom;
    // DW_OP_breg13 with offset 8 and r13 = 0x1000 pushes 0x1008. An unknown register makes the
    // whole result unknown.
    if (a >= DW_OP_breg0 && a <= DW_OP_breg15) {
      if (!regs.has(a - DW_OP_breg0)) return std::nullopt;
      stack.push_back(regs.r[a - DW_OP_breg0] + uint32_t(op.number));
    } else if (a == DW_OP_bregx) {
      if (op.number >= 16 || !regs.has(int(op.number))) return std::nullopt;
      stack.push_back(regs.r[op.number] + uint32_t(op.number2));
    } else if (a >= DW_OP_lit0 && a <= DW_OP_lit31) {
      stack.push_back(a - DW_OP_lit0);
    } else {
      switch (a) {
        case DW_OP_call_frame_cfa:
          // The CFA rule itself is evaluated with cfa empty, so a CFA rule that refers to the CFA
          // fails.
          if (!cfa) return std::nullopt;
          stack.push_back(*cfa);
          break;
        case DW_OP_plus_uconst:
          if (stack.empty()) return std::nullopt;
          stack.back() += uint32_t(op.number);
          break;
        case DW_OP_const1u: case DW_OP_const2u: case DW_OP_const4u: case DW_OP_constu:
        case DW_OP_const1s: case DW_OP_const2s: case DW_OP_const4s: case DW_OP_consts:
          stack.push_back(uint32_t(op.number));
          break;
        case DW_OP_plus:
        case DW_OP_minus: {
          if (stack.size() < 2) return std::nullopt;
          const uint32_t b = stack.back();
          stack.pop_back();
          // The top of the stack is the right operand, so "a b minus" gives a - b.
          stack.back() = a == DW_OP_plus ? stack.back() + b : stack.back() - b;
          break;
        }
        case DW_OP_stack_value:
          // Marks the result as the register's value itself, not the address where the register
          // was saved.
          is_value = true;
          break;
        default:
          return std::nullopt;
      }
    }
    // Bounds memory when a long op list keeps pushing.
    if (stack.size() > 64) return std::nullopt;
  }
  if (stack.empty()) return std::nullopt;
  return stack.back();
}

}  // namespace

struct ImageSymbols::Libdw {
  // The destructor body calls elf_end before this vector is destroyed, so the bytes outlive the
  // handle.
  std::vector<char> bytes;  // libelf reads the image in place
  Elf* elf = nullptr;
  Dwarf* dwarf = nullptr;
  Dwarf_CFI* cfi = nullptr;
  bool cfi_own = false;  // from the ELF's .eh_frame: ended on its own
  ~Libdw() {
    // Only a CFI taken from the ELF is ended here; one taken through the Dwarf handle is left to
    // dwarf_end.
    if (cfi && cfi_own) dwarf_cfi_end(cfi);
    if (dwarf) dwarf_end(dwarf);
    if (elf) elf_end(elf);
  }
};

ImageSymbols::~ImageSymbols() = default;

std::vector<uint8_t> loadable_bytes(std::span<const uint8_t> file) {
  elf_version(EV_CURRENT);
  // elf_memory takes a writable buffer, so the const input is copied, and the copy outlives e.
  std::vector<char> copy(file.begin(), file.end());
  Elf* e = elf_memory(copy.data(), copy.size());
  if (!e) return {};
  std::vector<uint8_t> out = elf_kind(e) == ELF_K_ELF ? loadable_of(e, file) : std::vector<uint8_t>{};
  elf_end(e);
  return out;
}

Result<std::unique_ptr<ImageSymbols>> ImageSymbols::read(std::span<const uint8_t> file, std::string name) {
  elf_version(EV_CURRENT);
  std::unique_ptr<ImageSymbols> s(new ImageSymbols);
  s->name_ = std::move(name);
  s->dw_ = std::make_unique<Libdw>();
  Libdw& dw = *s->dw_;
  dw.bytes.assign(file.begin(), file.end());
  dw.elf = elf_memory(dw.bytes.data(), dw.bytes.size());
  GElf_Ehdr eh;
  // Only a file that is not ELF is an error; everything after this point degrades instead of
  // failing.
  if (!dw.elf || elf_kind(dw.elf) != ELF_K_ELF || !gelf_getehdr(dw.elf, &eh))
    return Error{s->name_ + " is not an ELF file"};
  s->loadable_ = loadable_of(dw.elf, file);

  bool has_debug = false;
  size_t strings = 0;
  if (elf_getshdrstrndx(dw.elf, &strings) != 0) strings = 0;
  for (Elf_Scn* scn = elf_nextscn(dw.elf, nullptr); scn; scn = elf_nextscn(dw.elf, scn)) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh)) continue;
    // has_debug only decides whether a failing dwarf_begin_elf earns a warning.
    if (const char* n = strings ? elf_strptr(dw.elf, strings, sh.sh_name) : nullptr; n && std::string(n).starts_with(".debug_"))
      has_debug = true;
    if (sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data) continue;
    // The count is capped by the data actually present as well as by the header's size.
    const size_t count = std::min<size_t>(sh.sh_size / sh.sh_entsize, data->d_size / sizeof(Elf32_Sym));
    for (size_t i = 0; i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, int(i), &sym) || GELF_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_shndx == SHN_UNDEF)
        continue;
      const char* n = elf_strptr(dw.elf, sh.sh_link, sym.st_name);
      if (!n || !*n) continue;
      // Bit 0 is cleared because on ARM it marks Thumb code and is not part of the address.
      s->functions_.push_back({uint32_t(sym.st_value) & ~1u, uint32_t(sym.st_size), demangle(n)});
    }
  }
  std::sort(s->functions_.begin(), s->functions_.end(),
            [](const Function& a, const Function& b) { return a.start < b.start || (a.start == b.start && a.size > b.size); });

  dw.dwarf = dwarf_begin_elf(dw.elf, DWARF_C_READ, nullptr);
  if (!dw.dwarf) {
    // Returning here leaves cfi null, so caller gives nothing for this image.
    if (has_debug) s->warning_ = s->name_ + ": its DWARF cannot be read (" + dwarf_errmsg(-1) + "); no source lines";
    return s;
  }
  std::map<std::string, uint32_t> file_index;
  Dwarf_Off offset = 0, next = 0;
  size_t header = 0;
  bool damaged = false;
  for (size_t units = 0; units < kMaxUnits; ++units) {
    const int r = dwarf_nextcu(dw.dwarf, offset, &next, &header, nullptr, nullptr, nullptr);
    if (r != 0) {
      // dwarf_nextcu returns 1 at the normal end and -1 on error; only -1 marks damage.
      damaged |= r < 0;
      break;
    }
    Dwarf_Die cu;
    Dwarf_Lines* lines = nullptr;
    size_t n = 0;
    // The unit's DIE lies header bytes past the unit's offset.
    if (!dwarf_offdie(dw.dwarf, offset + header, &cu) || dwarf_getsrclines(&cu, &lines, &n) != 0) {
      damaged = true;
    } else {
      // Rows beyond kMaxRows in total are dropped without marking the DWARF damaged.
      for (size_t i = 0; i < n && s->lines_.size() < kMaxRows; ++i) {
        Dwarf_Line* l = dwarf_onesrcline(lines, i);
        Dwarf_Addr address = 0;
        int line = 0;
        bool end = false;
        if (!l || dwarf_lineaddr(l, &address) != 0 || dwarf_lineno(l, &line) != 0 || dwarf_lineendsequence(l, &end) != 0)
          continue;
        const char* src = dwarf_linesrc(l, nullptr, nullptr);
        uint32_t f = kEndOfSequence;
        if (!end) {
          const std::string path = src ? src : "?";
          // Keyed by full path, so files with one base name in two folders get separate indices,
          // and files_ may hold that base name twice.
          auto [it, added] = file_index.emplace(path, uint32_t(s->files_.size()));
          if (added) s->files_.push_back(base_name(path.c_str())), s->paths_.push_back(path);
          f = it->second;
        }
        // Negative line numbers become 0, which line_at and for_each_line treat as no line.
        s->lines_.push_back({uint32_t(address), f, uint32_t(std::max(line, 0))});
      }
    }
    // An offset that does not advance would loop forever, so it ends the walk.
    if (next <= offset) break;
    offset = next;
  }
  // Where a sequence ends at the address another starts, the start is the line there.
  std::stable_sort(s->lines_.begin(), s->lines_.end(), [](const Row& a, const Row& b) {
    // When sequence A ends at 0x100 and sequence B starts there, A's end row sorts first.
    // upper_bound then finds B's start row. Stability keeps every other order as read.
    return a.address < b.address || (a.address == b.address && a.file == kEndOfSequence && b.file != kEndOfSequence);
  });
  dw.cfi = dwarf_getcfi(dw.dwarf);
  if (!dw.cfi) {
    dw.cfi = dwarf_getcfi_elf(dw.elf);
    dw.cfi_own = dw.cfi != nullptr;
  }
  // Functions and CFI are kept; only the line data go.
  if (damaged) {
    // A partly read image would name some lines and not others: it runs without source lines.
    s->lines_.clear();
    s->files_.clear();
    s->paths_.clear();
    s->warning_ = s->name_ + ": its DWARF is damaged (" + dwarf_errmsg(-1) + "); no source lines";
  }
  return s;
}

const Function* ImageSymbols::function_at(uint32_t address) const {
  auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                             [](uint32_t a, const Function& f) { return a < f.start; });
  while (it != functions_.begin()) {
    --it;
    // The subtraction is unsigned, so an address below start wraps to a huge value and fails. A
    // size of 0 counts as 1, so such a symbol holds only its own start.
    if (address - it->start < std::max<uint32_t>(it->size, 1)) return &*it;
    // A zero-size entry does not stop the walk, so an earlier sized function can still hold the
    // address.
    if (it->size != 0) break;  // a sized function ends before the address: no other holds it
  }
  return nullptr;
}

std::optional<SourceLine> ImageSymbols::line_at(uint32_t address) const {
  auto it = std::upper_bound(lines_.begin(), lines_.end(), address,
                             [](uint32_t a, const Row& r) { return a < r.address; });
  if (it == lines_.begin()) return std::nullopt;
  --it;
  // An address after a sequence's end row lies in a gap between sequences.
  if (it->file == kEndOfSequence || it->line == 0) return std::nullopt;
  return SourceLine{files_[it->file], it->line};
}

std::string ImageSymbols::describe(uint32_t address) const {
  const Function* f = function_at(address);
  const std::optional<SourceLine> l = line_at(address);
  std::string s = f ? f->name : std::string();
  // Gives, for example, "main (app.c:12)", or just "(app.c:12)" when no function covers the
  // address.
  if (l) s += (s.empty() ? "" : " ") + ("(" + l->file + ":" + std::to_string(l->line) + ")");
  return s;
}

namespace {

// The inlined subroutines holding `address` under `parent` (through lexical blocks), outermost
// first, searched no deeper than a hostile file could make worth it.
void inline_chain(Dwarf_Die* parent, Dwarf_Addr address, std::vector<Dwarf_Die>& chain, int depth) {
  // The depth and sibling caps bound the walk.
  if (depth > 32) return;
  Dwarf_Die child;
  if (dwarf_child(parent, &child) != 0) return;
  size_t siblings = 0;
  do {
    if (++siblings > 100000) return;
    const int tag = dwarf_tag(&child);
    if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_lexical_block) continue;
    if (dwarf_haspc(&child, address) != 1) continue;
    if (tag == DW_TAG_inlined_subroutine) chain.push_back(child);
    inline_chain(&child, address, chain, depth + 1);
    // Only the first child holding the address is followed; its siblings are not searched.
    return;
  } while (dwarf_siblingof(&child, &child) == 0);
}

}  // namespace

std::optional<SourceLine> ImageSymbols::inlined_from(uint32_t address) const {
  // An empty lines_ also covers damaged DWARF, whose rows were cleared.
  if (!dw_ || !dw_->dwarf || lines_.empty()) return std::nullopt;
  Dwarf_Die cu;
  if (!dwarf_addrdie(dw_->dwarf, address, &cu)) return std::nullopt;
  // The function holding the address among the unit's own, then what was inlined into it.
  Dwarf_Die die;
  if (dwarf_child(&cu, &die) != 0) return std::nullopt;
  bool in_function = false;
  size_t siblings = 0;
  do {
    if (++siblings > 1000000) return std::nullopt;
    // Only the unit's top-level subprograms are searched.
    if (dwarf_tag(&die) == DW_TAG_subprogram && dwarf_haspc(&die, address) == 1) {
      in_function = true;
      break;
    }
  } while (dwarf_siblingof(&die, &die) == 0);
  if (!in_function) return std::nullopt;
  // Only code from another file (a runtime header's helper) is told by its call: the author's
  // line is the innermost call written in the function's own file.
  const Function* f = function_at(address);
  const std::optional<SourceLine> here = line_at(address), own = f ? line_at(f->start) : std::nullopt;
  // A helper inlined from helper.h into a function that starts in app.c continues from here; an
  // address whose line is in app.c gives nothing.
  if (!here || !own || here->file == own->file) return std::nullopt;
  std::vector<Dwarf_Die> chain;
  inline_chain(&die, address, chain, 0);
  Dwarf_Files* files = nullptr;
  size_t count = 0;
  if (chain.empty() || dwarf_getsrcfiles(&cu, &files, &count) != 0) return std::nullopt;
  std::optional<SourceLine> from;
  // The chain runs outermost first, so the last match is the innermost call written in the
  // function's own file.
  for (Dwarf_Die& inlined : chain) {
    Dwarf_Attribute attr;
    Dwarf_Word file = 0, line = 0;
    if (dwarf_formudata(dwarf_attr(&inlined, DW_AT_call_file, &attr), &file) != 0 ||
        dwarf_formudata(dwarf_attr(&inlined, DW_AT_call_line, &attr), &line) != 0 || line == 0 || file >= count)
      continue;
    const char* name = dwarf_filesrc(files, file, nullptr, nullptr);
    if (name && base_name(name) == own->file) from = SourceLine{own->file, unsigned(line)};
  }
  return from;
}

std::string ImageSymbols::describe_call(uint32_t address) const {
  const std::optional<SourceLine> from = inlined_from(address);
  if (!from) return describe(address);
  const Function* f = function_at(address);
  return (f ? f->name + " " : std::string()) + "(" + from->file + ":" + std::to_string(from->line) + ")";
}

std::optional<Registers> ImageSymbols::caller(const Registers& regs, uint32_t block, Load load, void* context) const {
  if (!dw_ || !dw_->cfi || !regs.has(15)) return std::nullopt;
  Dwarf_Frame* frame = nullptr;
  // The pc minus block gives the image's link address, which the CFI is keyed by.
  if (dwarf_cfi_addrframe(dw_->cfi, Dwarf_Addr(regs.r[15] - block), &frame) != 0 || !frame) return std::nullopt;
  std::unique_ptr<Dwarf_Frame, void (*)(void*)> owned(frame, std::free);
  Dwarf_Op* ops = nullptr;
  size_t n = 0;
  bool is_value = false;
  if (dwarf_frame_cfa(frame, &ops, &n) != 0 || n == 0) return std::nullopt;
  // The CFA cannot refer to itself, so cfa is passed empty.
  const std::optional<uint32_t> cfa = evaluate(ops, n, regs, std::nullopt, is_value);
  if (!cfa) return std::nullopt;
  Registers out;
  // The caller's stack pointer is this frame's CFA.
  out.set(13, *cfa);
  // Returns the number of the return-address register, or a negative value when libdw cannot say.
  const int ra = dwarf_frame_info(frame, nullptr, nullptr, nullptr);
  for (int r = 0; r < 16; ++r) {
    if (r == 13) continue;
    Dwarf_Op mem[3];
    if (dwarf_frame_register(frame, r, mem, &ops, &n) != 0) continue;
    if (n == 0) {
      // "Same value": the frame left it as it was. The return address register counts as such
      // when its rule is "undefined" too: the ABI's default rules leave lr so, and a routine
      // that does not save lr (a leaf) returns through it untouched.
      if ((!ops || r == ra) && regs.has(r)) out.set(r, regs.r[r]);
      continue;
    }
    const std::optional<uint32_t> v = evaluate(ops, n, regs, cfa, is_value);
    if (!v) continue;
    uint32_t word = *v;
    // Without stack_value the result is the address where the register was saved, and it is read
    // through load; a failing load leaves the register unknown.
    if (!is_value && !load(context, *v, word)) continue;
    out.set(r, word);
  }
  if (ra < 0 || ra >= 16 || !out.has(ra)) return std::nullopt;
  // The caller's pc is the return address with its Thumb bit cleared.
  out.r[15] = out.r[ra] & ~1u;
  out.known |= 1u << 15;
  return out;
}

}  // namespace phonesim::symbols
