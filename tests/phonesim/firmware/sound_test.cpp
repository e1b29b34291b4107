// Sound playback records: what fw_play_file copies, handles, stopping, and what an image leaves
// playing when it unloads.
#include "phone_guest.h"

using phonesim::PhoneState;
using phonesim::TimelineKind;

// The fixture exposes scratch memory, guest words and the Sound area.
class SoundTest : public PhoneGuestTest {
 protected:
  // Lays out folder, name and options in scratch and starts a playback from the guest.
  uint32_t play(const std::u16string& folder, const std::u16string& name, uint32_t volume) {
    // The folder, name and options records sit at scratch offsets 0, 300 and 600. Later tests
    // rewrite those same offsets to change a single record.
    set_word(pg::arg_folder, wide_at(0, folder));
    set_word(pg::arg_name, wide_at(300, name));
    set_word(pg::arg_options, options_at(600, volume));
    auto r = svc(pg::play_from_words);
    EXPECT_TRUE(r) << r.error();
    // The guest stores the handle fw_play_file returned; 0 means no playback was started.
    return word(pg::handle);
  }
};

TEST_F(SoundTest, APlaybackRecordsWhatWasAskedFor) {
  // Advancing first means the playback's start tick is 40, not 0.
  ASSERT_TRUE(sim->advance(40));
  const uint32_t h = play(u"0:\\Sounds\\", u"alarm.mp3", 0xFFFFFFF0);
  ASSERT_NE(h, 0u);
  const phonesim::Playback* p = sound().find(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->folder, "0:\\Sounds\\");
  EXPECT_EQ(p->name, "alarm.mp3");
  EXPECT_EQ(p->path(), "0:\\Sounds\\alarm.mp3");
  EXPECT_EQ(p->volume(), 0xFFFFFFF0u) << "the volume is taken as given";
  // Kind 0xC and flags 0x174 are exactly what the guest routine passes. The direct call in the
  // bounds test spells them out.
  EXPECT_EQ(p->options[0], 1u);
  EXPECT_EQ(p->options[4], 0x80000000u);
  EXPECT_EQ(p->kind, 0xCu);
  EXPECT_EQ(p->flags, 0x174u);
  // With no applet loaded, the call counts as the launcher's, with image 0.
  EXPECT_EQ(p->process, PhoneState::kLauncherId);
  EXPECT_EQ(p->image, 0);
  EXPECT_EQ(p->start, 40u);
  EXPECT_TRUE(p->playing());

  // The firmware copied everything before returning: the caller's records may change.
  wide_at(0, u"X:\\");
  // The options are rewritten with volume 3, but the recorded volume must not follow.
  options_at(600, 3);
  EXPECT_EQ(sound().find(h)->path(), "0:\\Sounds\\alarm.mp3");
  EXPECT_EQ(sound().find(h)->volume(), 0xFFFFFFF0u);

  const auto starts = timeline().of(TimelineKind::PlaybackStart);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].value, h);
  // The volume is printed as an unsigned decimal: 0xFFFFFFF0 is 4294967280.
  EXPECT_EQ(starts[0].text, "playback 1 of 0:\\Sounds\\alarm.mp3 at volume 4294967280 starts");
}

TEST_F(SoundTest, WideTextIsKeptAsUtf8AndCutAtTheHeadersMaximum) {
  set_word(pg::arg_folder, wide_at(0, u"4:\\Мелодии\\"));
  set_word(pg::arg_name, wide_at(300, u"звонок.mp3toolong", 128, 10));
  set_word(pg::arg_options, options_at(600, 5));
  ASSERT_TRUE(svc(pg::play_from_words));
  // "звонок.mp3" is exactly 10 UTF-16 units, so the length limit of 10 drops "toolong". The
  // Cyrillic text comes back as UTF-8.
  EXPECT_EQ(sound().find(word(pg::handle))->path(), "4:\\Мелодии\\звонок.mp3");

  // A length word above the body's capacity reads no further than the header's maximum.
  set_word(pg::arg_name, wide_at(300, u"abcdef", 3, 60000));
  ASSERT_TRUE(svc(pg::play_from_words));
  // The length word says 60000 but the header's maximum is 3, so only "abc" is read.
  EXPECT_EQ(sound().find(word(pg::handle))->name, "abc");
}

TEST_F(SoundTest, HandlesAreNewEachTimeAndStoppingIsIdempotent) {
  const uint32_t a = play(u"0:\\", u"a.mp3", 1);
  const uint32_t b = play(u"0:\\", u"b.mp3", 2);
  EXPECT_NE(a, b);
  // Tick 300 is the stop tick recorded for `a` and the tick quoted in the "already stopped" note.
  ASSERT_TRUE(sim->advance(300));
  struct Case {
    uint32_t handle;
    const char* note;
  } cases[] = {
      {0, "no playback (handle 0)"},
      {a, "stopped 0:\\a.mp3"},
      {a, "playback 1 already stopped at tick 300; ignored"},
      {99, "no playback with handle 99; ignored"},
  };
  // The cases depend on their order: the third stops `a` again only because the second stopped it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    ASSERT_TRUE(svc(pg::stop_playback, {c.handle}));
    EXPECT_EQ(calls_named("fw_stop_playback").back().note, c.note);
  }
  // `stop` is optional and holds the tick the first stop happened at.
  EXPECT_EQ(*sound().find(a)->stop, 300u);
  EXPECT_TRUE(sound().find(b)->playing());
  ASSERT_EQ(sound().playing().size(), 1u);
  EXPECT_EQ(timeline().of(TimelineKind::PlaybackStop).size(), 1u) << "only the real stop is on the timeline";
  std::string status;
  sound().status(status);
  // "since tick 0" because `b` started before the advance.
  EXPECT_NE(status.find("playbacks: 1 playing, 2 started in all"), std::string::npos) << status;
  EXPECT_NE(status.find("playback 2 of 0:\\b.mp3 at volume 2, since tick 0"), std::string::npos) << status;
}

TEST_F(SoundTest, PlaybacksAtOnceAndStoppedRecordsAreBounded) {
  // Straight through the service's stub, with the records laid out once: a guest that stores
  // next to its code a thousand times makes the emulator track that page's code in a bitmap it
  // never frees.
  play(u"0:\\", u"a.mp3", 1);
  // The arguments reuse the records play() laid out, with the same kind 0xC, volume 1 and flags
  // 0x174.
  const std::vector<uint32_t> args = {0xC, word(pg::arg_folder), word(pg::arg_name), 0, 1, 0x174, word(pg::arg_options)};
  auto again = [&] {
    auto r = svc(pg::play_file, args);
    EXPECT_TRUE(r) << r.error();
    // A refused call yields 0, so the fill loop below still ends.
    return r ? *r : 0;
  };
  // play() above started handle 1. The loop fills up to kMaxPlaying, which the refusal note gives
  // as 32.
  std::vector<uint32_t> handles = {1};
  while (handles.size() < phonesim::Sound::kMaxPlaying) handles.push_back(again());
  EXPECT_EQ(again(), 0u);
  EXPECT_EQ(calls_named("fw_play_file").back().note, "32 playbacks already playing; 0:\\a.mp3 is not played");
  ASSERT_TRUE(svc(pg::stop_playback, {handles[0]}));
  EXPECT_NE(again(), 0u) << "a stopped playback makes room";

  // Start and stop in a loop: the record of stopped playbacks stays bounded.
  ASSERT_TRUE(svc(pg::stop_playback, {handles[1]}));
  // Each pass starts a playback and stops it at once, so the number playing stays the same.
  for (size_t i = 0; i < phonesim::Sound::kKeptStopped + 10; ++i) ASSERT_TRUE(svc(pg::stop_playback, {again()}));
  // 31 are playing. The stopped records are handles[0], handles[1] and kKeptStopped + 10 from the
  // loop, and only kKeptStopped of them are kept. The 1067 started is 33 before the loop plus
  // kKeptStopped + 10 in it.
  EXPECT_EQ(sound().playbacks().size(), 31 + phonesim::Sound::kKeptStopped);
  // handles[0] was stopped first, so its record is dropped first.
  EXPECT_EQ(sound().find(handles[0]), nullptr) << "the oldest stopped record went first";
  std::string status;
  sound().status(status);
  EXPECT_NE(status.find("playbacks: 31 playing, 1067 started in all"), std::string::npos) << status;
}

TEST_F(SoundTest, APlaybackInAHandlerCarriesItsProcessAndOutlivesItsImageWithAWarning) {
  load(pg::applet_main);
  const uint32_t pid = sim->processes().at(0).id;
  set_word(pg::arg_folder, wide_at(0, u"0:\\Sounds\\"));
  set_word(pg::arg_name, wide_at(300, u"ring.mp3"));
  set_word(pg::arg_options, options_at(600, 4));
  // The two messages drive the guest's handler, which lays the playback's arguments out. The
  // handle it stored is then read back from pg::handle.
  ASSERT_TRUE(sim->send_message(pid, 50, 0));
  ASSERT_TRUE(sim->send_message(pid, 51, 0));
  const uint32_t h = word(pg::handle);
  EXPECT_EQ(sound().find(h)->process, pid);
  // Image 1 is the applet loaded above; it is the image later checked as released.
  EXPECT_EQ(sound().find(h)->image, 1);

  ASSERT_TRUE(sim->send_message(pid, 77, 0));  // ends; the close unloads the image
  ASSERT_TRUE(sim->images()[1].released);
  EXPECT_TRUE(sound().find(h)->playing()) << "the firmware plays on";
  // Both warnings come at unload, the vibration one first and then the playback one.
  ASSERT_EQ(sim->warnings().size(), 2u);
  EXPECT_EQ(sim->warnings()[0],
            "guest.elf was unloaded with the vibration it switched on still running (power 70)");
  EXPECT_EQ(sim->warnings()[1], "guest.elf was unloaded while its playback 1 of 0:\\Sounds\\ring.mp3 at volume 4 still plays");
}

TEST_F(SoundTest, BadArgumentsFaultNamingTheService) {
  using phonesim::layout::kFwDataBase;
  using phonesim::layout::kFwDataSize;
  // The first address past firmware data; records placed near it run off readable memory.
  const uint32_t end = kFwDataBase + kFwDataSize;
  struct Case {
    const char* label;
    std::function<void()> arrange;
    const char* what;
  } cases[] = {
      {"null folder", [&] { set_word(pg::arg_folder, 0); }, "cannot read the folder wide string"},
      {"wild name", [&] { set_word(pg::arg_name, 0xDEAD0000); }, "cannot read the file name wide string"},
      {"folder body pointer wild",
       [&] {
         // 0x30 is a body pointer in low memory, which the expected fault shows cannot be read.
         const uint32_t bad = 0x30;
         sim->cpu().write(word(pg::arg_folder), &bad, 4);
       },
       "cannot read the folder wide string"},
      {"name body running off memory",
       [&] {
         // The body starts 6 bytes before the end, and 100 units need 200 bytes, so the read runs
         // past the end. The fault text quotes those 200 bytes.
         const uint32_t header = word(pg::arg_name), body = end - 6;
         const uint16_t len = 100;
         sim->cpu().write(header, &body, 4);
         sim->cpu().write(body, &len, 2);
       },
       "cannot read the file name wide string (200 bytes"},
      {"options off the end of memory", [&] { set_word(pg::arg_options, end - 16); }, "cannot read the play options record"},
      {"null options", [&] { set_word(pg::arg_options, 0); }, "cannot read the play options record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh phone for each case, so no playback, fault or record from the case before carries
    // over.
    SetUp();
    set_word(pg::arg_folder, wide_at(0, u"0:\\"));
    set_word(pg::arg_name, wide_at(300, u"a.mp3"));
    set_word(pg::arg_options, options_at(600, 1));
    // Valid records are laid out first, so each case breaks exactly one argument.
    c.arrange();
    expect_fault(svc(pg::play_from_words), "fw_play_file", c.what);
    // A faulted call leaves no playback record behind.
    EXPECT_TRUE(sound().playbacks().empty());
  }
}
