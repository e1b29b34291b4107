#include "service_calls.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "memory_map.h"

namespace phonesim::fuzz {

namespace fs = std::filesystem;

namespace {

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

// One argument, picked by a selector byte from the places an applet's pointers and counts
// usually come from, and from the places they go wrong.
uint32_t pick_argument(Input& in, uint32_t buffer, uint32_t buffer_size, uint32_t heap_size) {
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
    default: return L::kHeapBase + heap_size - (v & 0xFF);     // the heap's last bytes
  }
}

}  // namespace

Sandbox Sandbox::make(const fs::path& root) {
  Sandbox b;
  b.root = root;
  b.drive0 = root / "phone" / "drive0";
  b.drive4 = root / "phone" / "drive4";
  b.outside = root / "outside";
  std::error_code ec;
  fs::remove_all(root / "phone", ec);
  fs::remove_all(b.outside, ec);
  for (const fs::path& p : {b.drive0 / "VIze" / "alarm", b.drive4, b.outside}) fs::create_directories(p);
  if (FILE* f = std::fopen((b.drive0 / "VIze" / "alarm" / "alarm_melody.bcfg").c_str(), "wb")) {
    const std::vector<char> filler(600, 'x');
    std::fwrite(filler.data(), 1, filler.size(), f);
    std::fclose(f);
  }
  return b;
}

SimulatorOptions Sandbox::options() const {
  SimulatorOptions options;
  options.heap_size = 256 * 1024;
  options.instruction_limit = 20'000;  // wild callbacks run garbage; keep their runs short
  options.memcheck = true;  // service buffers held to their blocks, every guest access checked
  options.trace_capacity = 64;
  options.drives = {{0, drive0.string(), false}, {4, drive4.string(), true}};
  return options;
}

bool Sandbox::confined(std::string& why) const {
  std::error_code ec;
  if (!fs::is_empty(outside, ec) || ec) {
    why = "a file service wrote outside its drive's folder: " + outside.string();
    return false;
  }
  for (const auto& entry : fs::directory_iterator(root / "phone", ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "drive0" && name != "drive4") {
      why = "a file service created " + entry.path().string() + " beside the drives";
      return false;
    }
  }
  return true;
}

std::vector<uint32_t> routine_services(const Simulator& sim) {
  std::vector<uint32_t> out;
  for (const ServiceEntry* e : sim.services().all())
    if (e->call && e->number < layout::kStubCount) out.push_back(e->number);
  return out;
}

void run_service_calls(Simulator& sim, const std::vector<uint32_t>& services, const uint8_t* data, size_t size) {
  if (services.empty()) return;
  Input in(data, size);
  // The fuzzer's bytes, where texts and records lie: a heap block, as an applet's buffer would be.
  constexpr uint32_t kBufferSize = 512;
  const uint32_t buffer = sim.heap().alloc(kBufferSize, "fuzz buffer");
  std::vector<uint8_t> fill = in.bytes(in.byte() % 128);
  fill.resize(kBufferSize, 0);
  sim.cpu().write(buffer, fill.data(), fill.size());

  for (int calls = 0; calls < 8 && !in.empty() && !sim.halted(); ++calls) {
    const uint32_t number = services[(in.byte() | uint32_t(in.byte()) << 8) % services.size()];
    const unsigned argc = 1 + in.byte() % 9;
    std::vector<uint32_t> args;
    for (unsigned i = 0; i < argc; ++i) args.push_back(pick_argument(in, buffer, kBufferSize, sim.options().heap_size));
    (void)sim.call(layout::stub_address(number), args);
    if (!sim.halted() && (in.byte() & 7) == 0) (void)sim.advance(in.byte() * 50u);
  }
}

}  // namespace phonesim::fuzz
