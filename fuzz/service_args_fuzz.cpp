// libFuzzer target over the firmware's services: each input is a short run of service calls
// with arguments an applet could hand over — null, wild, just past a block's end, into firmware
// code or data, into the stack, or at a buffer of fuzzer bytes (texts, records). Whatever a
// service makes of them, the host must not crash, read or write outside the guest (AddressSanitizer
// watches), hang, or let a file path reach outside its drive's folder.
//
// Calls go through the firmware's own routine stubs ("svc #n; bx lr" on the firmware code page),
// so each service sees exactly what a call from applet code gives it, stack arguments included.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "memory_map.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;

struct Sandbox {
  fs::path root, drive0, drive4, outside;
};

const Sandbox& sandbox() {
  static const Sandbox box = [] {
    std::string pattern = (fs::temp_directory_path() / "service_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Sandbox b;
    b.root = pattern;
    // The drives lie two levels down, so that "..\..\outside" is the nearest escape a path can try.
    b.drive0 = b.root / "phone" / "drive0";
    b.drive4 = b.root / "phone" / "drive4";
    b.outside = b.root / "outside";
    for (const fs::path& p : {b.drive0 / "VIze" / "alarm", b.drive4, b.outside}) fs::create_directories(p);
    FILE* f = std::fopen((b.drive0 / "VIze" / "alarm" / "alarm_melody.bcfg").c_str(), "wb");
    if (f) {
      const std::vector<char> zeros(600, 'x');
      std::fwrite(zeros.data(), 1, zeros.size(), f);
      std::fclose(f);
    }
    return b;
  }();
  return box;
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ >= end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
    return v;
  }
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min<size_t>(n, size_t(end_ - p_));
    std::vector<uint8_t> out(p_, p_ + n);
    p_ += n;
    return out;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

std::vector<uint32_t> routine_services(const phonesim::Simulator& sim) {
  std::vector<uint32_t> out;
  for (const phonesim::ServiceEntry* e : sim.services().all())
    if (e->call && e->number < phonesim::layout::kStubCount) out.push_back(e->number);
  return out;
}

// One argument, picked by a selector byte from the places an applet's pointers and counts
// usually come from, and from the places they go wrong.
uint32_t pick_argument(Input& in, uint32_t buffer, uint32_t buffer_size) {
  namespace L = phonesim::layout;
  const uint8_t selector = in.byte();
  const uint32_t v = in.word();
  switch (selector % 10) {
    case 0: return v;
    case 1: return 0;
    case 2: return v & 0xFF;                                   // small counts and indices
    case 3: return buffer + v % buffer_size;                   // into the fuzzer's bytes
    case 4: return buffer + buffer_size - (v % 16);            // just before or at the end
    case 5: return L::kStackBase + v % L::kStackSize;
    case 6: return L::kFwDataBase + v % L::kFwDataSize;
    case 7: return L::kFwCodeBase + (v % L::kFwCodeSize & ~3u);
    case 8: return 0xFFFFFFFF - (v & 0xFF);                    // wraps the address space
    default: return L::kHeapBase + L::kDefaultHeapSize - (v & 0xFF);  // the heap's last bytes
  }
}

// Nothing that a service did may leave a trace outside the drives' folders.
void check_confinement() {
  const Sandbox& box = sandbox();
  std::error_code ec;
  if (!fs::is_empty(box.outside, ec) || ec) {
    std::fprintf(stderr, "a file service wrote outside its drive's folder: %s\n", box.outside.c_str());
    std::abort();
  }
  for (const auto& entry : fs::directory_iterator(box.root / "phone", ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "drive0" && name != "drive4") {
      std::fprintf(stderr, "a file service created %s beside the drives\n", entry.path().c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sandbox& box = sandbox();
  phonesim::SimulatorOptions options;
  options.heap_size = 256 * 1024;
  options.instruction_limit = 20'000;  // wild callbacks run garbage; keep their runs short
  options.trace_capacity = 64;
  options.drives = {{0, box.drive0.string(), false}, {4, box.drive4.string(), true}};
  auto created = phonesim::Simulator::create(options);
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    std::abort();
  }
  phonesim::Simulator& sim = **created;
  static const std::vector<uint32_t> numbers = routine_services(sim);
  if (numbers.empty()) return 0;

  Input in(data, size);
  // The fuzzer's bytes, where texts and records lie: a heap block, as an applet's buffer would be.
  constexpr uint32_t kBufferSize = 512;
  const uint32_t buffer = sim.heap().alloc(kBufferSize, "fuzz buffer");
  std::vector<uint8_t> fill = in.bytes(in.byte() % 128);
  fill.resize(kBufferSize, 0);
  sim.cpu().write(buffer, fill.data(), fill.size());

  for (int calls = 0; calls < 8 && !in.empty() && !sim.halted(); ++calls) {
    const uint32_t number = numbers[(in.byte() | uint32_t(in.byte()) << 8) % numbers.size()];
    const unsigned argc = 1 + in.byte() % 9;
    std::vector<uint32_t> args;
    for (unsigned i = 0; i < argc; ++i) args.push_back(pick_argument(in, buffer, kBufferSize));
    (void)sim.call(phonesim::layout::stub_address(number), args);
    if (!sim.halted() && (in.byte() & 7) == 0) (void)sim.advance(in.byte() * 50u);
  }
  if (sim.halted() && sim.fault_report().empty()) std::abort();  // a stop must say why
  check_confinement();
  return 0;
}
