// The memory checker (--memcheck): every guest load and store that reaches the heap must fall
// inside the bytes of one live block, and so must every buffer, record or text a service reads
// or writes there. The heap keeps red zones around data blocks and a quarantine of released
// ones (heap.h), so that an overflow or a stale pointer lands on bytes the books can name.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"

namespace phonesim {

class Simulator;

// Watches the guest's accesses to the heap; a bad one stops the run where it happens.
Status watch_heap(Simulator& sim);

// What is wrong with the guest touching [address, address + n) of the heap, as the first line
// of a report: "heap overflow: write of 4 bytes at 0x00100C74, 4 bytes past the end of the
// 64-byte block at 0x00100C30, allocated at app.elf+0x2C"; empty when the bytes are usable.
// `access` says what touches them: "write of 4 bytes", "the buffer (200 bytes".
std::string check_heap_access(const Simulator& sim, uint32_t address, uint32_t n, const std::string& access);

}  // namespace phonesim
