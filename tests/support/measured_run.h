// Runs measured by the kernel rather than by a clock in the test: a program's exit status,
// output and peak resident memory (its own rusage from wait4), and this process's own peak
// (getrusage) from a point on. Hostile cases assert their memory bound with these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEASURED_RUN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MEASURED_RUN_SANITIZED 1
#endif

// This build's programs run under AddressSanitizer: slower, and with its shadow memory and
// quarantine on top of what they use themselves.
#ifdef MEASURED_RUN_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

struct MeasuredRun {
  int status = -1;         // the exit status; -1 when the program did not exit by itself
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // it was still running at the deadline and was killed
  std::string output;      // standard output, then standard error
  uint64_t peak_rss = 0;   // bytes
};

// Runs argv[0] (a path) with its arguments, standard input from `input_path` (/dev/null if
// empty) and `env` added to the environment ("NAME=value"). A program still running after
// `deadline_s` seconds (several times that under the sanitizers) is killed, so that a hang
// fails the test instead of stopping it.
MeasuredRun run_measured(const std::vector<std::string>& argv, const std::string& input_path = "",
                         const std::vector<std::string>& env = {}, int deadline_s = 60);

// This process's peak resident memory from here on: forgets the peak so far (where the kernel
// allows it, /proc/self/clear_refs) and returns false where it cannot.
bool restart_peak_rss();
uint64_t peak_rss();
