// A simulated phone with host folders as drives 0 and 4 and the files guest loaded.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files.h"
#include "files_blob.h"
#include "files_symbols.h"
#include "guest_fixture.h"
#include "temp_dir.h"

// Public, so that the tables of cases can set up through a reference to the fixture.
class FilesTest : public GuestTest {
 public:
  using GuestTest::sim;
  using GuestTest::base;
  static constexpr uint32_t kFail = 0xFFFFFFFF;

  void SetUp() override { start(); }

  // Drive 4 writable, drive 0 as asked; both backed by fresh folders.
  void start(bool drive0_read_only = false, bool with_drive0 = true, uint32_t heap = 0) {
    phonesim::SimulatorOptions o;
    if (heap) o.heap_size = heap;
    o.drives.push_back({4, drive4.path().string(), false});
    if (with_drive0) o.drives.push_back({0, drive0.path().string(), drive0_read_only});
    make_simulator(o);
    blob = kFilesBlob;
    load(files_guest::main_nothing);
    next_text = 0;
  }

  phonesim::FileSystem& fs() { return *sim->area<phonesim::FileSystem>(); }

  // Places bytes in the guest's scratch area; returns their address.
  uint32_t put(const std::string& bytes) {
    const uint32_t where = at(files_guest::scratch) + next_text;
    EXPECT_TRUE(sim->cpu().write(where, bytes.data(), bytes.size()));
    next_text += uint32_t(bytes.size() + 4) & ~3u;
    return where;
  }
  uint32_t text(const std::string& s) { return put(s + std::string(1, '\0')); }
  uint32_t buffer(uint32_t n) { return put(std::string(n, '\xEE')); }
  std::string guest_bytes(uint32_t addr, size_t n) {
    std::string s(n, '\0');
    EXPECT_TRUE(sim->cpu().read(addr, s.data(), n));
    return s;
  }

  // Runs a guest routine; the run must not stop.
  uint32_t run(files_guest::Symbol s, std::vector<uint32_t> args) {
    auto r = sim->call(at(s), std::move(args));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0xDEADBEEF;
  }
  // Runs a guest routine that must stop the run; returns the fault report.
  std::string run_faulting(files_guest::Symbol s, std::vector<uint32_t> args) {
    auto r = sim->call(at(s), std::move(args));
    EXPECT_FALSE(r) << "the run went on";
    return r ? "" : r.error();
  }
  uint32_t error_word() { return word(files_guest::err_word); }
  uint32_t err() { return at(files_guest::err_word); }

  static void write_host(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  static std::string read_host(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  TempDir drive0, drive4;
  uint32_t next_text = 0;
};
