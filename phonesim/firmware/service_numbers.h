// The numbers of the firmware's services, as the applets' runtime declares them: the simulator
// reads the same table the applets are compiled against, so the two cannot disagree on a number.
// Entries the simulator has beyond the runtime's binding are declared below, once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace phonesim {

namespace svc {
#define FW_SERVICE(name, number) inline constexpr uint32_t name = number;
#include "../../applets/runtime/firmware_services.inc"
#undef FW_SERVICE

// The value form of a service: bit 15 set.
inline constexpr uint32_t kValueForm = 0x8000;
constexpr uint32_t entry_of(uint32_t number) { return number & ~kValueForm; }
constexpr bool is_value_form(uint32_t number) { return (number & kValueForm) != 0; }

// Simulator only: the routines fw_shortcut_function hands out, one per firmware shortcut. An
// applet never names them with its own swi; it calls the address it was given.
inline constexpr uint32_t kShortcutBase = 0x1F00;
inline constexpr uint32_t kShortcutCount = 8;
}  // namespace svc

struct RuntimeService {
  std::string_view name;
  uint32_t number = 0;  // as in the swi, bit 15 set for the value form
};

// Every service of the runtime's binding, in the runtime's order.
inline constexpr RuntimeService kRuntimeServices[] = {
#define FW_SERVICE(name, number) {#name, number},
#include "../../applets/runtime/firmware_services.inc"
#undef FW_SERVICE
};

// The runtime's name for a number (call or value form); empty when the runtime has none.
constexpr std::string_view runtime_service_name(uint32_t number) {
  for (const RuntimeService& s : kRuntimeServices)
    if (s.number == number) return s.name;
  return {};
}

static_assert(runtime_service_name(svc::fw_free) == "fw_free");
static_assert(runtime_service_name(svc::fw_free | svc::kValueForm) == "fw_free_address");

}  // namespace phonesim
