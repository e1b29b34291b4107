// SIGINT (Ctrl-C in the terminal) and SIGTERM (kill, a service manager) close a window run as
// its close button does, so that the run still ends with its summary and its exit status.
// While a StopSignals lives, both signals only raise a flag that the window's loop reads once a
// frame; the handlers that were there before come back when it goes.
#pragma once

namespace phonesim::window {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that arrived (SIGINT or SIGTERM), or 0.
  int received() const;
};

}  // namespace phonesim::window
