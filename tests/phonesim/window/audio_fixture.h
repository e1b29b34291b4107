// The window's sound on SDL's disk audio driver, which writes the mixed output to a file as a
// sound card would play it (16-bit stereo samples at the pace of real time), over a simulator
// whose drive 0 is a copy of the demo phone's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "simulator.h"
#include "sound.h"
#include "temp_dir.h"

class WindowAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::filesystem::path(KIT_DEMO_DIR) / "drive0", dir.path() / "drive0",
                          std::filesystem::copy_options::recursive);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output().c_str(), 1);
    phonesim::SimulatorOptions options;
    options.drives.push_back({0, dir.file("drive0"), false});
    auto s = phonesim::Simulator::create(options);
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
  }
  void TearDown() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

  std::string output() const { return dir.file("speaker.raw"); }
  uintmax_t written() const {
    std::error_code ec;
    const uintmax_t n = std::filesystem::file_size(output(), ec);
    return ec ? 0 : n;
  }
  // Real time passes until the driver has written `bytes` more (or five seconds went by).
  void let_play(uintmax_t bytes) {
    const uintmax_t until = written() + bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (written() < until && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  uint32_t start(const std::string& folder, const std::string& name, uint32_t volume = 10) {
    phonesim::Playback p;
    p.folder = folder;
    p.name = name;
    p.options[3] = volume;
    return sim->area<phonesim::Sound>()->start(p);
  }

  TempDir dir;
  std::unique_ptr<phonesim::Simulator> sim;
};
