// --watch: the window reloads the applet image when a build replaces it. The detector on its
// own, then the real phonesim program, whose image file a test thread replaces as a rebuild
// would, on SDL's offscreen driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "file_watch.h"
#include "temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace phonesim::window;

namespace {

TEST(ChangeDetector, AChangeCountsOnceTheNewFileHoldsStillForTwoLooks) {
  using T = fs::file_time_type;
  const FileStamp loaded{T(std::chrono::seconds(100)), 648};
  const FileStamp writing{T(std::chrono::seconds(200)), 300}, written{T(std::chrono::seconds(201)), 652};
  struct Look {
    std::optional<FileStamp> now;
    bool changed;
  };
  const std::vector<Look> looks = {
      {loaded, false},        // as loaded
      {loaded, false},
      {std::nullopt, false},  // removed before the new one is renamed in place
      {writing, false},       // the linker is still writing
      {written, false},       // grown since the look before: not yet
      {written, true},        // the same twice: reload
      {written, false},       // and only once
      {written, false},
      {loaded, false},        // the old file back: a change again, once it holds still
      {loaded, true},
  };
  ChangeDetector d(loaded);
  for (size_t i = 0; i < looks.size(); ++i) EXPECT_EQ(d.look(looks[i].now), looks[i].changed) << "look " << i;
}

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the file as a build does: written beside it, then renamed over it.
void replace(const std::string& path, const std::string& bytes) {
  std::ofstream(path + ".new", std::ios::binary) << bytes;
  fs::rename(path + ".new", path);
}

class WatchedWindow : public ::testing::Test {
 protected:
  // Starts phonesim with stdout and stderr into files.
  void start(const std::vector<std::string>& args) {
    std::vector<std::string> all{PHONESIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("SDL_", 0) != 0) env_text.push_back(*e);
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(posix_spawn(&pid, PHONESIM_PROGRAM, &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // Waits (at most 30 s) for the condition; false if it never came or phonesim ended first.
  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      int status;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return done();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void TearDown() override {
    if (pid > 0) stop();
  }

  TempDir dir;
  pid_t pid = -1;
};

TEST_F(WatchedWindow, ARebuiltImageIsReloadedAndABrokenOneWaitsForTheNextChange) {
  const std::string applets = KIT_APPLET_DIR;
  if (!fs::exists(applets + "/nimbrel_ram_new.elf")) GTEST_SKIP() << "no ARM applets in this build";
  const std::string image = dir.file("applet.elf"), ran = dir.file("ran.png"), ready = dir.file("ready.png");
  fs::copy_file(applets + "/nimbrel_clock_new.elf", image);
  std::ofstream(dir.file("window.txt")) << "window-shot " << ready << "\n";
  start({"--window", "--watch", "--window-script", dir.file("window.txt"), image, "tasklist", "screenshot", ran});
  ASSERT_TRUE(wait_for([&] { return fs::exists(ready); })) << read(dir.file("err.txt"));
  fs::remove(ran);

  replace(image, "not an image at all");
  ASSERT_TRUE(wait_for([&] { return read(dir.file("err.txt")).find("reload failed") != std::string::npos; }))
      << read(dir.file("err.txt"));
  EXPECT_FALSE(fs::exists(ran)) << "the steps do not run without an image";

  std::ifstream ram(applets + "/nimbrel_ram_new.elf", std::ios::binary);
  replace(image, std::string(std::istreambuf_iterator<char>(ram), {}));
  ASSERT_TRUE(wait_for([&] { return fs::exists(ran); })) << read(dir.file("err.txt"));
  EXPECT_EQ(stop(), 0) << "SIGTERM closes the window as its close button does";

  const std::string out = read(dir.file("out.txt")), err = read(dir.file("err.txt"));
  EXPECT_NE(err.find("reload failed: the new image was not loaded; waiting for the next change"), std::string::npos) << err;
  const std::vector<std::string> in_order = {
      "loaded applet.elf", "7:05   03.03.2024", "> reload: " + image + " changed on disk", "process 1 ended",
      "applet.elf unloaded itself", "> reload: " + image + " changed on disk", "loaded applet.elf", "process 2 started",
      "> tasklist", "kb RAM", "> screenshot", "end of run at tick"};
  size_t at = 0;
  for (const std::string& said : in_order) {
    const size_t found = out.find(said, at);
    ASSERT_NE(found, std::string::npos) << "'" << said << "' after offset " << at << " in\n" << out;
    at = found + said.size();
  }
}

}  // namespace
