// The GDB stub of phonesim: listens on the loopback interface, holds the guest at the first
// instruction of the image's `main` until a client has connected, and from then on stops the
// guest in place wherever a breakpoint, a finished step, an interrupt from the client or a
// fault stops it. A stop serves the client from inside the CPU's hook, at whatever depth of
// firmware-to-applet calls the guest is, so the nested calls stay intact and simulated time
// stands still until the client resumes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gdb_session.h"
#include "rsp_packet.h"
#include "result.h"

namespace phonesim {
class Simulator;
}

namespace phonesim::debug {

// "PORT", ":PORT", "127.0.0.1:PORT" or "localhost:PORT"; 0 picks a free port. Any other host
// is refused: the stub lets its client read and write the guest, which is for this machine only.
Result<uint16_t> parse_listen_address(const std::string& text);

class GdbStub {
 public:
  static Result<std::unique_ptr<GdbStub>> listen(Simulator& sim, const std::string& address);
  ~GdbStub();
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  uint16_t port() const { return port_; }
  // The run is over: tells a client that waits for the guest to stop how it ended ("exited with
  // `status`", or "terminated" by the fault it was already shown) and closes the connection.
  void finish(int status);

 private:
  explicit GdbStub(Simulator& sim) : sim_(sim), session_(sim) {}

  void on_instruction(uint32_t pc);
  void on_fault(const Fault& f);
  void stop(GdbSignal signal);
  void serve();
  bool accept_client();
  bool poll_interrupt();
  void act(Reply::Action action);
  void send_raw(const std::string& bytes);
  void send_packet(const std::string& payload);
  void drop_client();

  Simulator& sim_;
  GdbSession session_;
  PacketReader reader_{kMaxPacket};
  int listen_fd_ = -1;
  int client_fd_ = -1;
  uint16_t port_ = 0;
  std::string last_sent_;
  bool first_instruction_ = true;
  bool client_waits_ = false;  // the client resumed the guest and waits for a stop reply
  bool stepping_ = false;
  unsigned step_depth_ = 0;    // a step ends at the next instruction no deeper than this
  unsigned since_poll_ = 0;
  bool killed_ = false;
  std::optional<GdbSignal> fault_signal_;
};

}  // namespace phonesim::debug
