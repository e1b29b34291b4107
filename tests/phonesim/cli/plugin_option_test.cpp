// --plugin and --list-services on the command line: a refused plugin ends the run with exit
// status 2 before anything runs, and the listing shows the plugin's services beside the
// firmware's, without an image.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "exit_status.h"

namespace {

std::string test_plugin(const std::string& variant) {
  return std::string(PHONESIM_TEST_PLUGIN_DIR) + "/phonesim_test_plugin_" + variant + ".so";
}

class PluginOption : public CliRunTest {};

TEST_F(PluginOption, RefusedPluginsEndTheRunWithStatus2) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {test_plugin("old_version"), "was built for plugin API version 0"},
      {test_plugin("no_entry"), "has no entry point phonesim_plugin_install"},
      {test_plugin("ok") + ",clash", "clashes with the firmware's fw_alloc (0x14)"},
      {dir.string() + "/missing.so", "does not load"},
  };
  for (const auto& [given, said] : cases) {
    SCOPED_TRACE(given);
    EXPECT_EQ(run({"--plugin", given, "--list-services"}), phonesim::cli::kBadInput);
    EXPECT_NE(err.find("phonesim: --plugin: "), std::string::npos) << err;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
}

TEST_F(PluginOption, ListingNeedsNoImage) {
  ASSERT_EQ(run({"--list-services", "--plugin", test_plugin("ok")}), phonesim::cli::kCompleted) << err;
  EXPECT_NE(out.find("fw_test_tick"), std::string::npos) << out;
  EXPECT_NE(out.find("(plugin phonesim_test_plugin_ok)"), std::string::npos) << out;
  EXPECT_NE(out.find("fw_wsprintf"), std::string::npos) << out;
  ASSERT_EQ(run({"--list-services"}), phonesim::cli::kCompleted) << err;
  EXPECT_EQ(out.find("fw_test_tick"), std::string::npos) << out;
}

}  // namespace
