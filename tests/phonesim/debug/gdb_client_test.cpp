// phonesim --gdb under the real gdb-multiarch in batch mode, on the full applet images with
// their symbols: breakpoints in handlers that the firmware calls for messages, nested calls and
// timers, registers and memory, steps, faults, detach and kill; and a raw client that sends
// what GDB never would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "rsp_packet.h"

namespace {

using namespace std::chrono_literals;
using testing_process::Child;

std::string applet(const char* file) { return std::string(KIT_APPLET_DIR) + "/" + file; }

// Whether the words appear one after another in the text, whitespace between them; a word that
// ends in '*' matches any word that begins with the rest.
bool has_words(const std::string& text, const std::vector<std::string>& words) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  for (std::string t; in >> t;) tokens.push_back(t);
  auto match = [](const std::string& token, const std::string& word) {
    if (!word.empty() && word.back() == '*') return token.starts_with(word.substr(0, word.size() - 1));
    return token == word;
  };
  for (size_t i = 0; i + words.size() <= tokens.size(); ++i) {
    size_t k = 0;
    while (k < words.size() && match(tokens[i + k], words[k])) ++k;
    if (k == words.size()) return true;
  }
  return false;
}

// "FILE:LINE" of the first line of the applet source (under applets/) that holds the text, as
// gdb names a source line: the tests find their lines by content, not by number.
std::string source_line(const std::string& file, const std::string& text) {
  std::ifstream in(std::string(KIT_APPLET_SOURCES) + "/" + file);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    if (line.find(text) != std::string::npos) return file.substr(file.rfind('/') + 1) + ":" + std::to_string(n);
  }
  ADD_FAILURE() << "no line with '" << text << "' in " << file;
  return "?";
}

// Whether gdb reported a stop at breakpoint 1 in the function at that source line:
// "Breakpoint 1, FUNCTION (ARGS...) at /PATH/FILE:LINE".
bool stopped_at(const std::string& out, const std::string& function, const std::string& file_line) {
  for (size_t at = out.find("Breakpoint 1, " + function + " ("); at != std::string::npos;
       at = out.find("Breakpoint 1, " + function + " (", at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    if (line.ends_with("/" + file_line)) return true;
  }
  return false;
}

class GdbClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(GDB_PROGRAM).empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
    // The clang build with the fuzzers has no ARM applets to debug.
    if (!std::filesystem::exists(applet("nimbrel_clock.elf"))) GTEST_SKIP() << "no applet images in this build";
    dir = ::testing::TempDir() + "phonesim_gdb_" + std::to_string(::getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
  }

  // Starts phonesim on the image with the steps and reads the port it listens on.
  void start(const std::string& image_path, const std::vector<std::string>& steps) {
    image = image_path;
    std::vector<std::string> argv{PHONESIM_PROGRAM, "--gdb", "0", image};
    argv.insert(argv.end(), steps.begin(), steps.end());
    phonesim = std::make_unique<Child>(argv, dir + "/phonesim.out");
    ASSERT_TRUE(phonesim->started());
    const std::string waiting = "waiting for GDB on 127.0.0.1:";
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      const std::string out = phonesim->output();
      const size_t at = out.find(waiting);
      const size_t end = at == std::string::npos ? at : out.find('\n', at);
      if (end != std::string::npos) {
        port = out.substr(at + waiting.size(), end - at - waiting.size());
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    FAIL() << "phonesim did not say where it listens:\n" << phonesim->output();
  }

  // Runs gdb-multiarch against it with these commands after connecting; returns its output.
  std::string gdb(const std::vector<std::string>& commands, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv{GDB_PROGRAM, "-nx", "-batch"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const char* c : {"set pagination off", "set confirm off", "set remotetimeout 10"}) {
      argv.push_back("-ex");
      argv.push_back(c);
    }
    argv.push_back("-ex");
    argv.push_back("file " + image);
    argv.push_back("-ex");
    argv.push_back("target remote 127.0.0.1:" + port);
    for (const std::string& c : commands) {
      argv.push_back("-ex");
      argv.push_back(c);
    }
    Child client(argv, dir + "/gdb.out");
    EXPECT_TRUE(client.wait(60s).has_value()) << "gdb-multiarch did not finish in time";
    return client.output();
  }

  // phonesim's exit status once the run is over (-1 if it did not end in time).
  int phonesim_status() { return phonesim->wait(30s).value_or(-1); }

  std::string dir, image, port;
  std::unique_ptr<Child> phonesim;
};

TEST_F(GdbClientTest, BreakpointInTheMessageHandlerShowsRegistersTheMessageAndSteps) {
  start(applet("nimbrel_clock.elf"), {"tasklist"});
  // `*` breaks at the handler's first instruction, where r1 still holds the message; a break on
  // the name alone would stop after the prologue, which the compiler interleaves with the body
  // (two locations).
  const std::string out = gdb({"info symbol $pc", "break *maincsm_onmessage", "continue", "info registers",
                               "print *(short*)($r1 + 2)", "print msg->param", "stepi",
                               "print (unsigned)$pc - (unsigned)&maincsm_onmessage", "continue"});
  // The first stop is `main`'s first instruction, with the symbols where the image was loaded.
  EXPECT_NE(out.find("main in section .text"), std::string::npos) << out;
  EXPECT_TRUE(stopped_at(out, "maincsm_onmessage",
                         source_line("nameplugins/nameplugin.cpp", "if (msg->code == kMsgRefreshName")))
      << out;
  EXPECT_TRUE(has_words(out, {"cpsr", "0x*"})) << out;
  EXPECT_TRUE(has_words(out, {"sp", "0x80*"})) << "sp on the guest stack\n" << out;
  EXPECT_NE(out.find("$1 = 1009"), std::string::npos) << "message code 1009\n" << out;
  EXPECT_NE(out.find("$2 = 1"), std::string::npos) << "parameter 1, read through the local `msg`\n" << out;
  EXPECT_NE(out.find("$3 = 4"), std::string::npos) << "one ARM instruction further\n" << out;
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 0);
  EXPECT_NE(phonesim->output().find("7:05   03.03.2024"), std::string::npos) << phonesim->output();
}

TEST_F(GdbClientTest, BreakpointInAHandlerCalledFromInsideAService) {
  // fw_create_process calls the create handler while `main` waits in its SWI: two guest calls
  // deep. Stepping over the handler's return stops at the firmware's return trap, and the run
  // goes on from there intact.
  start(applet("nimbrel_clock.elf"), {});
  const std::string out = gdb({"break maincsm_oncreate", "continue", "print/x $lr", "stepi", "continue"});
  EXPECT_TRUE(stopped_at(out, "maincsm_oncreate", source_line("nameplugins/nameplugin.cpp", "void maincsm_oncreate(CsmRecord*) {}")))
      << out;
  EXPECT_NE(out.find("$1 = 0xf000000"), std::string::npos) << "called by the firmware\n" << out;
  EXPECT_NE(out.find("0x0f000000 in ?? ()"), std::string::npos) << out;
  EXPECT_NE(out.find("exited normally"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 0);
  EXPECT_NE(phonesim->output().find("process 1 started"), std::string::npos) << phonesim->output();
}

TEST_F(GdbClientTest, SteppingOverASwiRunsTheNestedHandlerAsOneInstruction) {
  start(applet("nimbrel_clock.elf"), {});
  const std::string out =
      gdb({"source " + std::string(PHONESIM_TEST_DATA) + "/step_over_swi.py", "continue"});
  EXPECT_NE(out.find("SWI step advanced by 4"), std::string::npos) << out;
  EXPECT_NE(out.find("now in main"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 0);
  EXPECT_NE(phonesim->output().find("process 1 started"), std::string::npos) << phonesim->output();
}

TEST_F(GdbClientTest, StaticVariablesReadAndWrittenAndDetachLetsTheRunFinish) {
  start(applet("nimbrel_clock.elf"), {"tasklist", "advance", "60s", "tasklist"});
  const std::string out = gdb({"break *maincsm_onmessage", "continue", "print/x *(unsigned*)&mytmr",
                               "x/4xh &maincsm_name_body", "continue",
                               // the second refresh, a minute later: make it another message
                               "set var *(short*)($r1 + 2) = 5", "x/4xb $r1", "detach"});
  EXPECT_NE(out.find("$1 = 0x0"), std::string::npos) << "mytmr is never started\n" << out;
  EXPECT_TRUE(has_words(out, {"0x0037", "0x003a", "0x0030"})) << "\"7:05\"\n" << out;
  EXPECT_TRUE(has_words(out, {"0x00", "0x00", "0x05", "0x00"})) << out;
  EXPECT_NE(out.find("detached"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 0);
  const std::string run = phonesim->output();
  EXPECT_EQ(run.find("7:06   03"), std::string::npos) << "the changed message did not refresh the name\n" << run;
  EXPECT_NE(run.find("clock at tick 12960"), std::string::npos) << run;
}

TEST_F(GdbClientTest, AFaultStopsWithASignalAndTheReportOnBothSides) {
  start(applet("nimbrel_clock.elf"), {"tasklist"});
  const std::string out = gdb({"break *maincsm_onmessage", "continue", "set var $r1 = 4", "continue",
                               "print (unsigned)$pc - (unsigned)&maincsm_onmessage", "continue"});
  EXPECT_NE(out.find("Program received signal SIGSEGV"), std::string::npos) << out;
  EXPECT_NE(out.find("read of unmapped address 0x00000006"), std::string::npos) << "the report in GDB\n" << out;
  EXPECT_TRUE(has_words(out, {"$1", "=", "*"})) << out;
  EXPECT_NE(out.find("terminated with signal SIGSEGV"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 1);
  EXPECT_NE(phonesim->output().find("run stopped: memory fault"), std::string::npos) << phonesim->output();
}

TEST_F(GdbClientTest, KillEndsTheRun) {
  start(applet("nimbrel_clock.elf"), {"tasklist", "advance", "60s"});
  const std::string out = gdb({"break *maincsm_onmessage", "continue", "kill"});
  EXPECT_NE(out.find("killed"), std::string::npos) << out;
  EXPECT_EQ(phonesim_status(), 1);
  const std::string run = phonesim->output();
  EXPECT_NE(run.find("ended by the debugger"), std::string::npos) << run;
  EXPECT_EQ(run.find("clock at tick"), std::string::npos) << "no step after the kill\n" << run;
}

TEST_F(GdbClientTest, AlarmBreakpointOnLightOnFromItsTimer) {
  if (!std::filesystem::exists(applet("wakebell.elf"))) GTEST_SKIP() << "no applet images in this build";
  start(applet("wakebell.elf"), {"advance", "10m"});
  // A break on the name stops at the routine's first line of source.
  const std::string out = gdb({"break LightOn", "continue", "bt 1", "info registers pc", "continue"});
  const std::string first_line = source_line("alarm/wakebell.cpp", "if (cfg.vibra_power) fw_set_vibration");
  EXPECT_TRUE(stopped_at(out, "LightOn", first_line)) << out;
  EXPECT_NE(out.find("#0  LightOn () at "), std::string::npos) << out;
  EXPECT_TRUE(has_words(out, {"pc", "0x*", "0x*", "<LightOn(*"})) << out;
  phonesim_status();
}

// A client that is not GDB: framing errors, noise and hostile requests, then a clean resume.
class RawClient {
 public:
  explicit RawClient(const std::string& port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(std::stoi(port)));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
  // Reads until `n` bytes came or 10 s passed.
  std::string receive(size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[8192];
      const ssize_t k = ::recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
      if (k <= 0) break;
      got.append(buf, size_t(k));
    }
    return got;
  }
  // One packet with its ack: "+$...#cc".
  std::string ask(const std::string& payload, size_t reply_length) {
    send(phonesim::debug::frame_packet(payload));
    return receive(1 + phonesim::debug::frame_packet(std::string(reply_length, 'x')).size());
  }

 private:
  int fd_ = -1;
};

TEST_F(GdbClientTest, HostileRawClientGetsErrorsAndTheStubKeepsServing) {
  start(applet("nimbrel_clock.elf"), {"tasklist"});
  RawClient c(port);
  ASSERT_TRUE(c.connected());
  using phonesim::debug::frame_packet;
  c.send("$g#00");
  EXPECT_EQ(c.receive(1), "-") << "wrong checksum";
  c.send("garbage\r\n+++" + frame_packet(std::string(70000, 'A')));
  EXPECT_EQ(c.receive(1 + 7), "+" + frame_packet("E07")) << "overlong";
  EXPECT_EQ(c.ask("m0,4", 3), "+" + frame_packet("E0e")) << "the null page";
  EXPECT_EQ(c.ask("mfffffffe,100", 3), "+" + frame_packet("E0e")) << "the top of the address space";
  EXPECT_EQ(c.ask("M0,1000000:00", 3), "+" + frame_packet("E01"));
  EXPECT_EQ(c.ask("qNoSuchThing", 0), "+" + frame_packet(""));
  c.send("-");
  EXPECT_EQ(c.receive(4), frame_packet("")) << "a '-' asks for the last reply again";
  EXPECT_EQ(c.ask("p19", 8).size(), 1 + 12u) << "still answering";
  EXPECT_EQ(c.ask("c", 3), "+" + frame_packet("W00")) << "the run completes and says so";
  EXPECT_EQ(phonesim_status(), 0);
}

TEST_F(GdbClientTest, OnlyLoopbackAddressesAreAccepted) {
  Child p({PHONESIM_PROGRAM, "--gdb", "0.0.0.0:0", applet("nimbrel_clock.elf")}, dir + "/refused.out");
  EXPECT_EQ(p.wait(10s), 2);
  EXPECT_NE(p.output().find("loopback"), std::string::npos) << p.output();
}

}  // namespace
