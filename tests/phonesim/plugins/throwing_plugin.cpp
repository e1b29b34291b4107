// A plugin in C++ whose service throws: the simulator reports it as a fault of that service.
#include <phonesim/plugin.h>

#include <stdexcept>

const uint32_t phonesim_plugin_version = PHONESIM_PLUGIN_VERSION;

namespace {
uint32_t tick(PhonesimCall*, const PhonesimValue*, void*) { throw std::runtime_error("the counter is broken"); }
}  // namespace

int phonesim_plugin_install(const PhonesimHost* h, int, const char**) {
  static const PhonesimService s = {0x1F0, "fw_test_tick", 1, nullptr, 0, tick, nullptr};
  return h->register_service(h->plugin, &s);
}
