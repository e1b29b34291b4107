// Checks of whole guest ranges before a service works on them, so that a count taken from the
// guest never sizes a host buffer and a service never stops halfway through a copy.
#pragma once

#include <cstdint>

#include "service_table.h"

namespace phonesim {

// Bytes a service moves at a time between the guest and the host.
constexpr uint32_t kGuestChunk = 16 * 1024;

// True when every byte of [address, address + n) is guest memory that the service may read
// (and, with `for_write`, write); otherwise fails the call with a fault naming `what`. Probes
// one byte a page, so a huge count ends at the first unmapped page, not after n steps.
bool check_guest_range(ServiceCall& call, uint32_t address, uint32_t n, bool for_write, const char* what);

}  // namespace phonesim
