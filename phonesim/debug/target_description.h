// The target description GDB asks for with qXfer:features:read: the ARM core registers in the
// order of our 'g' packet, so that `info registers` shows cpsr and GDB needs no guess about
// FPA registers that the phone's CPU does not have.
#pragma once

#include <string_view>

namespace phonesim::debug {

std::string_view target_xml();

// Register numbers as GDB's ARM description numbers them: r0-r12, sp, lr, pc, then cpsr at 25.
constexpr unsigned kCoreRegisters = 16;
constexpr unsigned kCpsrNumber = 25;

}  // namespace phonesim::debug
