/*
 * Serves a single GDB client over a loopback TCP socket while the guest runs. Hooks attached to
 * the CPU call on_instruction before each instruction and on_fault on each fault; either one may
 * call stop, which accepts the client on the first stop, sends a stop reply if the client was
 * waiting, and then serves packets until one resumes, detaches or kills. The state flags
 * client_waits_, stepping_, step_depth_ and killed_ carry a resume request from act into the
 * following hook calls. finish reports the end of the run to a client still waiting.
 */
#include "gdb_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "simulator.h"

namespace phonesim::debug {

namespace {

// How many instructions run between two looks for the client's interrupt byte.
constexpr unsigned kPollInterval = 4096;

}  // namespace

// The last colon splits the host from the port, so ":1234" (empty host) is accepted. Capping the
// port at five digits keeps atoi in range before the 65535 check: "99999" passes the length test
// but fails the range test.
Result<uint16_t> parse_listen_address(const std::string& text) {
  std::string port = text;
  if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    const std::string host = text.substr(0, colon);
    if (!host.empty() && host != "127.0.0.1" && host != "localhost")
      return Error{"the GDB stub listens on the loopback address 127.0.0.1 only, not on '" + host + "'"};
    port = text.substr(colon + 1);
  }
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::atoi(port.c_str()) > 65535)
    return Error{"'" + text + "' is not a port number from 0 to 65535 (0: any free port)"};
  return uint16_t(std::atoi(port.c_str()));
}

Result<std::unique_ptr<GdbStub>> GdbStub::listen(Simulator& sim, const std::string& address) {
  Result<uint16_t> port = parse_listen_address(address);
  if (!port) return Error{port.error()};
  std::unique_ptr<GdbStub> stub(new GdbStub(sim));

  stub->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (stub->listen_fd_ < 0) return Error{std::string("cannot open a socket: ") + std::strerror(errno)};
  const int one = 1;
  ::setsockopt(stub->listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(*port);
  if (::bind(stub->listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(stub->listen_fd_, 1) != 0)
    return Error{"cannot listen on 127.0.0.1:" + std::to_string(*port) + ": " + std::strerror(errno)};
  // With port 0 the kernel picks a free port, and getsockname reads back the one actually bound.
  socklen_t len = sizeof a;
  ::getsockname(stub->listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
  stub->port_ = ntohs(a.sin_port);

  // The hooks hold a raw pointer to the stub, and the destructor detaches them before the stub is
  // gone.
  GdbStub* self = stub.get();
  Cpu::DebugHooks hooks;
  hooks.instruction = [self](uint32_t pc) { self->on_instruction(pc); };
  hooks.fault = [self](const Fault& f) { self->on_fault(f); };
  if (Status s = sim.cpu().attach_debugger(std::move(hooks)); !s) return Error{s.error()};
  return stub;
}

GdbStub::~GdbStub() {
  sim_.cpu().detach_debugger();
  if (client_fd_ >= 0) ::close(client_fd_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void GdbStub::on_instruction(uint32_t pc) {
  // The very first instruction always stops, so the client can set breakpoints before any guest
  // code runs.
  if (first_instruction_) {
    first_instruction_ = false;
    stop(kSigTrap);
  } else if (stepping_ && sim_.cpu().depth() <= step_depth_) {
    // A SWI counts as one instruction: the firmware's calls back into the applet that it makes
    // run deeper and do not end the step, unless they hit a breakpoint of their own.
    stop(kSigTrap);
  } else if (session_.breakpoint_at(pc)) {
    stop(kSigTrap);
  } else if (++since_poll_ >= kPollInterval) {
    since_poll_ = 0;
    if (poll_interrupt()) stop(kSigInt);
  }
}

void GdbStub::on_fault(const Fault& f) {
  // After a kill, or when no client is connected, a fault passes without a stop.
  if (killed_ || client_fd_ < 0) return;
  fault_signal_ = signal_for(f.kind);
  // The client's console shows the report too, while the guest still counts as running.
  if (client_waits_) send_packet("O" + text_to_hex("phonesim: " + format_fault(f) + "\n"));
  stop(*fault_signal_);
}

void GdbStub::stop(GdbSignal signal) {
  stepping_ = false;
  session_.set_stop_signal(signal);
  // The first stop blocks in accept until a client connects. If accept fails, the debugger is
  // detached and the run goes on.
  if (client_fd_ < 0 && !accept_client()) return;
  // No stop reply goes out on the first stop, because the client asks for it with '?'.
  if (client_waits_) {
    client_waits_ = false;
    send_packet(session_.stop_reply());
  }
  serve();
}

bool GdbStub::accept_client() {
  if (listen_fd_ < 0) return false;
  int fd;
  do fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  ::close(listen_fd_);  // one client a run
  listen_fd_ = -1;
  if (fd < 0) {
    sim_.cpu().detach_debugger();
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  client_fd_ = fd;
  return true;
}

void GdbStub::serve() {
  char buf[4096];
  while (client_fd_ >= 0) {
    const ssize_t n = ::recv(client_fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the client went away: the run goes on without it
      drop_client();
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      std::optional<RspEvent> e = reader_.feed(buf[i]);
      if (!e) continue;
      switch (e->kind) {
        case RspEvent::Kind::Packet: {
          // Every packet is acknowledged before it is handled, as the protocol requires when
          // no-ack mode is off.
          send_raw("+");
          Reply r = session_.handle(e->payload);
          if (r.send) send_packet(r.text);
          if (r.action != Reply::Action::None) {
            act(r.action);
            return;  // bytes after a resuming packet belong to the next stop (GDB sends none)
          }
          break;
        }
        case RspEvent::Kind::BadChecksum: send_raw("-"); break;
        case RspEvent::Kind::Overlong:
          send_raw("+");
          send_packet("E07");  // E2BIG
          break;
        case RspEvent::Kind::Nak:
          // A Nak repeats the last framed packet as it was sent.
          if (!last_sent_.empty()) send_raw(last_sent_);
          break;
        case RspEvent::Kind::Ack:
        case RspEvent::Kind::Interrupt:  // already stopped
          break;
      }
      // A failed send or a detach closes the client inside the loop, so the rest of the buffer is
      // dropped.
      if (client_fd_ < 0) return;
    }
  }
}

void GdbStub::act(Reply::Action action) {
  switch (action) {
    case Reply::Action::None: break;
    case Reply::Action::Continue: client_waits_ = true; break;
    case Reply::Action::Step:
      client_waits_ = true;
      stepping_ = true;
      // The depth at which the step began is the level on_instruction compares against.
      step_depth_ = sim_.cpu().depth();
      break;
    case Reply::Action::Detach: drop_client(); break;
    case Reply::Action::Kill:
      // killed_ is set before the fault is raised, so on_fault returns without stopping for it.
      killed_ = true;
      drop_client();
      sim_.cpu().raise(FaultKind::Debugger, "the debugger's client killed the run");
      break;
  }
}

bool GdbStub::poll_interrupt() {
  if (client_fd_ < 0) return false;
  pollfd p{client_fd_, POLLIN, 0};
  // A zero timeout makes poll only check for data, never wait.
  if (::poll(&p, 1, 0) <= 0) return false;
  char buf[256];
  const ssize_t n = ::recv(client_fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    drop_client();
    return false;
  }
  // Every byte still goes through the reader so its framing stays in step, but only an interrupt
  // byte is acted on while the guest runs.
  bool interrupt = false;
  for (ssize_t i = 0; i < n; ++i)
    if (std::optional<RspEvent> e = reader_.feed(buf[i]); e && e->kind == RspEvent::Kind::Interrupt)
      interrupt = true;
  return interrupt;
}

void GdbStub::send_raw(const std::string& bytes) {
  size_t done = 0;
  while (client_fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error instead of SIGPIPE.
    const ssize_t n = ::send(client_fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      drop_client();
      return;
    }
    done += size_t(n);
  }
}

void GdbStub::send_packet(const std::string& payload) {
  // The framed packet is kept so that a Nak can resend it.
  last_sent_ = frame_packet(payload);
  send_raw(last_sent_);
}

void GdbStub::drop_client() {
  if (client_fd_ >= 0) ::close(client_fd_);
  client_fd_ = -1;
  client_waits_ = false;
  stepping_ = false;
  // Detaching the hooks lets the run go on without further stops.
  sim_.cpu().detach_debugger();
}

void GdbStub::finish(int status) {
  if (client_fd_ >= 0 && client_waits_) {
    char buf[8];
    // A fault that stopped the run is reported as X with its signal. Otherwise W carries the low
    // byte of the status, so a status of 258 sends "W02".
    if (fault_signal_)
      std::snprintf(buf, sizeof buf, "X%02x", unsigned(*fault_signal_));
    else
      std::snprintf(buf, sizeof buf, "W%02x", unsigned(status & 0xFF));
    send_packet(buf);
  }
  if (client_fd_ >= 0) ::close(client_fd_);
  client_fd_ = -1;
  sim_.cpu().detach_debugger();
}

}  // namespace phonesim::debug
