// libFuzzer target over the firmware's services: each input is a short run of service calls with
// hostile arguments (service_calls.h). Whatever a service makes of them, the host must not crash,
// read or write outside the guest (AddressSanitizer watches), hang, or let a file path reach
// outside its drive's folder; a run that stops must say why.
//
// One phone serves every input: it is reset after each, which takes a small part of the time a
// new phone does, so the fuzzer spends its time in the services. Every few thousand inputs the
// phone is made anew all the same: code the engine translates again after a reset takes fresh
// room in its code buffer, which only closing the engine gives back (about 12 KiB a reset).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "service_calls.h"

namespace {

constexpr unsigned kInputsPerPhone = 4096;

std::unique_ptr<phonesim::Simulator> new_simulator(const phonesim::fuzz::Sandbox& box) {
  auto created = phonesim::Simulator::create(box.options());
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    std::abort();
  }
  return std::move(*created);
}

struct Phone {
  phonesim::fuzz::Sandbox box;
  unsigned inputs = 0;
  std::unique_ptr<phonesim::Simulator> sim;
  std::vector<uint32_t> services;
};

Phone& phone() {
  static Phone p = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "service_fuzz_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    Phone made;
    made.box = phonesim::fuzz::Sandbox::make(pattern);
    made.sim = new_simulator(made.box);
    made.services = phonesim::fuzz::routine_services(*made.sim);
    return made;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Phone& p = phone();
  phonesim::fuzz::run_service_calls(*p.sim, p.services, data, size);
  if (p.sim->halted() && p.sim->fault_report().empty()) std::abort();  // a stop must say why
  std::string why;
  if (!p.box.confined(why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  // Reset at the end, so that what the input's calls allocated is released within the input:
  // libFuzzer looks for leaks after every input that released less than it allocated.
  if (++p.inputs % kInputsPerPhone == 0) {
    p.sim.reset();  // the old engine closes before the new one maps its memory
    p.sim = new_simulator(p.box);
  } else if (phonesim::Status s = p.sim->reset(); !s) {
    std::fprintf(stderr, "reset: %s\n", s.error().c_str());
    std::abort();
  }
  return 0;
}
