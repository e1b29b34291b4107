// Bytes a service moves at a time between the guest and the host: a count taken from the guest
// never sizes a host buffer, and ranges are checked whole first (ServiceCall::check_range).
#pragma once

#include <cstdint>

namespace phonesim {

constexpr uint32_t kGuestChunk = 16 * 1024;

}  // namespace phonesim
