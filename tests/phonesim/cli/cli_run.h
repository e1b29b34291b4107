// Runs phonesim's command line in-process on test guests written as image files to a temporary
// folder, and keeps what it printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "parse_with_script.h"
#include "elf_image.h"
#include "runner.h"
#include "steps.h"

class CliRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("phonesim_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Writes a guest as an image whose `main` is the guest's symbol `entry`; returns its path.
  std::string write_guest(const std::string& name, std::span<const uint8_t> blob, uint32_t entry) {
    const std::vector<uint8_t> bytes = testing_elf::guest_image(blob, entry).build();
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (dir / name).string();
  }

  // Parses and runs the arguments; keeps the output in `out` and `err`.
  int run(const std::vector<std::string>& args) {
    auto inv = cli_test::parse(args);
    EXPECT_TRUE(inv) << inv.error();
    if (!inv) return -1;
    return run_parsed(*inv);
  }

  // Runs the arguments as phonesim's main does, --script files read from the disk: a command
  // line that is refused ends as bad input, its error in `err`.
  int run_as_main(const std::vector<std::string>& args) {
    auto inv = phonesim::cli::parse_command_line(args, phonesim::cli::read_script_file);
    if (!inv) {
      out.clear();
      err = inv.error();
      return phonesim::cli::kBadInput;
    }
    return run_parsed(*inv);
  }

  int run_parsed(const phonesim::cli::Invocation& inv) {
    std::ostringstream o, e;
    const int status = phonesim::cli::run(inv, o, e);
    out = o.str();
    err = e.str();
    return status;
  }

  std::filesystem::path dir;
  std::string out, err;
};
