// A scenario writes only inside its own folder (or where actuals go): every path a hostile
// script names is refused, and a symbolic link or a file that is no golden in the way is never
// written through or over. Each case checks that nothing outside the allowed folders changed.
#include <filesystem>
#include <fstream>
#include <map>

#include "cli_run.h"
#include "guest_blob.h"
#include "guest_symbols.h"
#include "png_file.h"

using namespace phonesim::cli;
namespace fs = std::filesystem;

namespace confined_paths_test {

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry under `root` but the folders left out, with what it holds (a link: where it leads).
std::map<std::string, std::string> snapshot(const fs::path& root, const std::vector<fs::path>& allowed) {
  // Keys are paths relative to root. Two snapshots compare equal only when the same entries exist
  // with the same contents or link targets.
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    bool inside = false;
    // The match is exact path equality, so callers must build each allowed folder from the same
    // root as the walk.
    for (const fs::path& a : allowed) inside |= it->path() == a;
    if (inside) {
      // Nothing below an allowed folder is recorded, since a run may freely change it.
      it.disable_recursion_pending();
      continue;
    }
    const std::string key = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      // A link is recorded by where it leads, not by what it leads to. A file changed through the
      // link still shows up under the target's own real path.
      seen[key] = "-> " + fs::read_symlink(it->path()).string();
      // The walk does not descend through the link, so the target folder is seen once, at its real
      // place.
      it.disable_recursion_pending();
    } else {
      // A regular file is compared by its full contents. Anything else is only noted as present.
      seen[key] = it->is_regular_file() ? contents(it->path()) : "(folder)";
    }
  }
  return seen;
}

// Each test gets a guest image, an empty project folder for scripts, an outside folder holding a
// victim file, and drive 4 holding a three-byte text file.
class ConfinedPaths : public CliRunTest {
 protected:
  void SetUp() override {
    CliRunTest::SetUp();
    image = write_guest("guest.elf", kGuestBlob, guest::applet_main);
    fs::create_directories(dir / "project");
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "drive4");
    // Any write through a link aimed at this file changes its text, and the snapshot comparison
    // catches that.
    std::ofstream(dir / "outside" / "victim.png") << "not to be touched";
    // The "expect file 4:\a.txt" rows read this file through --drive 4.
    std::ofstream(dir / "drive4" / "a.txt") << "abc";
  }
  // Writes the script into the project folder, so the script's relative paths resolve there. The
  // extra options go before --script.
  int run_script(const std::string& text, std::vector<std::string> options) {
    std::ofstream(dir / "project" / "test.phonesim") << text;
    std::vector<std::string> args = {image, "--screen", "8x6", "--drive", "4=" + (dir / "drive4").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--script", (dir / "project" / "test.phonesim").string()});
    return run_as_main(args);
  }
  std::string image;
};

TEST_F(ConfinedPaths, ScriptsCannotWriteOutsideTheirFolderNorThroughLinks) {
  const std::string victim = (dir / "outside" / "victim.png").string();
  struct Row {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    // Made in the project folder before the run: name -> where a link there leads ("" for none),
    // or a file's text when the name starts with '='.
    std::vector<std::pair<std::string, std::string>> setup;
    // The exit status the run must end with. `said` is a piece of text that must appear somewhere
    // in stdout or stderr.
    int status;
    std::string said;
  } rows[] = {
      {"screenshot up and out", "screenshot ../outside/x.png\n", {}, {}, kBadInput, "leads out of the script's folder"},
      {"screenshot up through a subfolder", "screenshot sub/../../x.png\n", {}, {}, kBadInput, "leads out"},
      {"plot to an absolute path", "plot " + (dir / "outside" / "plot.png").string() + "\n", {}, {}, kBadInput,
       "is an absolute path"},
      {"golden far up", "expect screen ../../../x.png\n", {}, {}, kBadInput, "leads out of the script's folder"},
      {"file golden up", "expect file 4:\\a.txt ../outside/a.golden\n", {}, {}, kBadInput, "leads out"},
      {"through a linked folder", "screenshot out/x.png\n", {}, {{"out", (dir / "outside").string()}}, kBadInput,
       "through a linked folder"},
      {"a screenshot over a link", "screenshot shot.png\n", {}, {{"shot.png", victim}}, kBadInput,
       "is a symbolic link, which is not written through"},
      {"an actual picture over a link", "expect screen g.png\n", {}, {{"g.actual.png", victim}}, kExpectFailed,
       "the screen could not be kept: cannot write"},
      {"a kept file over a link", "expect file 4:\\a.txt a.golden\n", {}, {{"a.golden.actual", victim}},
       kExpectFailed, "could not be kept: cannot write"},
      {"update-goldens through a linked golden", "expect screen g.png\n", {"--update-goldens"}, {{"g.png", victim}},
       kBadInput, "is a symbolic link"},
      {"update-goldens over a file that is no picture", "expect screen notes.txt\n", {"--update-goldens"},
       {{"=notes.txt", "my notes"}}, kBadInput, "is there and is not a PNG picture"},
      {"update-goldens of a file golden through a link", "expect file 4:\\a.txt a.golden\n", {"--update-goldens"},
       {{"a.golden", victim}}, kBadInput, "is a symbolic link"},
      {"actuals go only where they are sent", "expect screen g.png\n",
       {"--actual-dir", (dir / "actual").string()}, {}, kExpectFailed, "the screen is in " + (dir / "actual" / "g.actual.png").string()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Rebuilding the project folder for each row keeps links and files from earlier rows out of
    // later ones.
    fs::remove_all(dir / "project");
    fs::create_directories(dir / "project");
    // A name starting with '=' makes a plain file holding the text. Any other name makes a
    // symbolic link to the target. For example, {"out", dir/outside} makes project/out lead to the
    // outside folder.
    for (const auto& [name, target] : r.setup) {
      if (name[0] == '=')
        std::ofstream(dir / "project" / name.substr(1)) << target;
      else
        fs::create_symlink(target, dir / "project" / name);
    }
    // Only the project and actual folders are left out, because those are the only places a
    // scenario may write.
    const auto before = snapshot(dir, {dir / "project", dir / "actual"});
    EXPECT_EQ(run_script(r.script, r.options), r.status) << out << err;
    EXPECT_NE((out + err).find(r.said), std::string::npos) << out << err;
    // Map equality fails on any entry added, removed, or changed outside the two allowed folders.
    EXPECT_EQ(snapshot(dir, {dir / "project", dir / "actual"}), before) << "something outside the allowed folders changed";
    // For a row whose first setup entry is a plain file, that file must keep its text, so
    // --update-goldens refused to overwrite it. Only the first entry is checked.
    if (!r.setup.empty() && r.setup[0].first[0] == '=') {
      EXPECT_EQ(contents(dir / "project" / r.setup[0].first.substr(1)), r.setup[0].second);
    }
  }
}

TEST_F(ConfinedPaths, TheUsersOwnCommandLinePathsStayFree) {
  const fs::path shot = dir / "outside" / "shot.png";
  // A screenshot path given on the command line may point anywhere, including the outside folder a
  // script may not reach.
  EXPECT_EQ(run({image, "--screen", "8x6", "screenshot", shot.string()}), kCompleted) << out << err;
  EXPECT_TRUE(phonesim::read_png(shot.string()));
  // A script's own relative paths land in its folder, wherever the run starts.
  EXPECT_EQ(run_script("screenshot shots/../shot.png\n", {}), kCompleted) << out << err;
  EXPECT_TRUE(fs::exists(dir / "project" / "shot.png"));
}

}  // namespace confined_paths_test
