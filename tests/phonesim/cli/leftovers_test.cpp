// What `expect clean` finds left, for the kinds a command line alone cannot leave behind: a file
// the applet keeps open and a playback still playing. The run is driven by the guests' routines.
#include "../firmware/files_fixture.h"
#include "../firmware/phone_guest.h"
#include "expectations.h"

using phonesim::cli::leftovers;

TEST_F(FilesTest, CleanNamesTheFilesLeftOpen) {
  write_host(drive4.path() / "a.txt", "abc");
  const uint32_t handle = run(files_guest::open, {text("4:\\a.txt"), 0x8000, 0, err()});
  ASSERT_EQ(handle, 1u);
  const std::string left = leftovers(*sim);
  EXPECT_NE(left.find("\n1 file open: handle 1 4:\\a.txt ("), std::string::npos) << left;
  run(files_guest::close, {handle, err()});
  EXPECT_EQ(leftovers(*sim).find("file open"), std::string::npos) << leftovers(*sim);
}

class CleanPlayback : public PhoneGuestTest {};

TEST_F(CleanPlayback, CleanNamesThePlaybacksStillPlaying) {
  set_word(pg::arg_folder, wide_at(0, u"0:\\Sounds\\"));
  set_word(pg::arg_name, wide_at(300, u"alarm.mp3"));
  set_word(pg::arg_options, options_at(600, 5));
  ASSERT_TRUE(svc(pg::play_from_words));
  const std::string left = leftovers(*sim);
  EXPECT_NE(left.find("\n1 playback playing: 1 0:\\Sounds\\alarm.mp3"), std::string::npos) << left;
  ASSERT_TRUE(svc(pg::stop_playback, {word(pg::handle)}));
  EXPECT_EQ(leftovers(*sim).find("playback"), std::string::npos) << leftovers(*sim);
}
