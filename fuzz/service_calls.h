// A short run of firmware service calls decoded from fuzzer bytes, with arguments an applet could
// hand over: null, wild, just past a block's end, into firmware code or data, into the stack, or
// at a buffer of the input's own bytes (texts, records). The service fuzzer runs it on one phone
// that is reset between inputs; the tests run it to show that a reset phone behaves as a new one.
//
// Calls go through the firmware's own routine stubs ("svc #n; bx lr" on the firmware code page),
// so each service sees exactly what a call from applet code gives it, stack arguments included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "simulator.h"

namespace phonesim::fuzz {

// Two drives two levels down a folder, so that "..\..\outside" is the nearest escape a path can
// try: drive 0 (writable, with an alarm settings file) and drive 4 (read-only), and a folder
// `outside` beside them that must stay empty.
struct Sandbox {
  std::filesystem::path root, drive0, drive4, outside;
  // Creates the folders, or empties and recreates them, under `root`.
  static Sandbox make(const std::filesystem::path& root);
  SimulatorOptions options() const;  // a small heap, short guest runs, both drives
  // Whether every file service stayed inside the drives' folders; the reason when not.
  bool confined(std::string& why) const;
};

// The services with a routine stub, in number order.
std::vector<uint32_t> routine_services(const Simulator& sim);

// Decodes and makes the calls: up to 8, on a 512-byte heap buffer filled from the input.
void run_service_calls(Simulator& sim, const std::vector<uint32_t>& services, const uint8_t* data, size_t size);

}  // namespace phonesim::fuzz
