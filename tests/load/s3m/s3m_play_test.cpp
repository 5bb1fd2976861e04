// S3M files played through the load driver and the replayer: the pitch system scaled by each
// sample's C4 speed with its limits, the global volume kept per note, glissando on the sample's own
// notes, the channels a song command opens, and the corpus song against openmpt123's row timeline.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "platform/machine.h"
#include "player/control/cycle.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "s3m_fixture.h"
#include "tests/command_output.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using s3mfix::Cell;
using s3mfix::Module;
using s3mfix::Note;
using testing::LoadModule;
using testing::StartLoadedSong;
using testing::Tick;

constexpr uint32_t kExactRate = 65536;  // the voice step then reads back as the frequency in Hz

s3mfix::Sample Sample(uint16_t c2Speed, uint8_t volume = 64) {
  s3mfix::Sample s;
  s.data.assign(2000, 0xC0);
  s.flags = 1;
  s.loopEnd = 2000;
  s.c2Speed = c2Speed;
  s.volume = volume;
  return s;
}

// Loads the module on a fresh machine and starts it as a host does.
void Play(const Module& m, uint32_t rate = kExactRate) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  const fs::path path = s3mfix::WriteTemp(s3mfix::Build(m));
  ASSERT_EQ(LoadModule(path.parent_path().string(), path.filename().string()), 0);
  StartLoadedSong(rate, 1);
}

uint32_t FrequencyOf(int channel) {
  const Voice& v = mix->voice[channel];
  return (v.step & 0xFFFF) * 65536 + (v.step >> 16);
}

uint32_t S3mFrequency(uint16_t pitch) { return 14317456 / (27392 - pitch); }

TEST(S3mPlay, NotesFollowTheSamplesC4SpeedWithinThePitchLimits) {
  struct Case {
    const char* what;
    uint16_t c2Speed;
    uint8_t note;
    bool amigaLimits;
    uint16_t pitch;
  };
  const Case cases[] = {
      {"C-4 at 8363 Hz", 8363, Note(4, 0), false, 27392 - 1712},
      {"C-4 of a sample twice as fast: half the period", 16726, Note(4, 0), false, 27392 - 856},
      {"C-0 of a slow sample: its period passes 27392, the lower limit plays", 8000, Note(0, 0), false, 0},
      {"C-0 with the Amiga limits", 8000, Note(0, 0), true, 27392 - 3424},
      {"B-7 with the Amiga limits", 8363, Note(7, 11), true, 27392 - 453},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m;
    m.speed = 1;
    m.flags = c.amigaLimits ? 0x10 : 0;
    m.samples = {Sample(c.c2Speed)};
    m.patterns = {s3mfix::PatternOf({Cell{0, 0, c.note, 1}})};
    Play(m);
    Tick();
    EXPECT_EQ(replay->channel[0].pitch, c.pitch);
    EXPECT_EQ(FrequencyOf(0), S3mFrequency(c.pitch));
    EXPECT_EQ(mix->voice[0].active, 1);
  }
}

TEST(S3mPlay, SoundingNotesKeepTheGlobalVolumeTheyStartedWith) {
  Module m;
  m.speed = 1;
  m.samples = {Sample(8363)};
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, Note(4, 0), 1}, Cell{1, 2, 255, 0, 255, 'V', 0x10},
                                   Cell{2, 1, Note(4, 0), 1}, Cell{4, 2, 255, 0, 255, 'V', 0x30},
                                   Cell{5, 0, Note(4, 0), 1}})};
  Play(m);
  Tick(3);
  EXPECT_EQ(mix->voice[0].volumeMono, 64);  // started before V10
  EXPECT_EQ(mix->voice[1].volumeMono, 16);
  Tick(3);
  EXPECT_EQ(mix->voice[0].volumeMono, 48);  // restarted after V30
  EXPECT_EQ(mix->voice[1].volumeMono, 16);
}

// The song has no note pitch table of its own: glissando rounds to the pitches of the channel's
// sample, so with a C4 speed far from 8363 every step the voice takes is a note of that sample.
TEST(S3mPlay, GlissandoSnapsToTheNotesOfTheChannelsSample) {
  Module m;
  m.speed = 12;
  m.samples = {Sample(11025)};
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, Note(4, 0), 1, 255, 'S', 0x11},
                                   Cell{1, 0, Note(4, 4), 1, 255, 'G', 0x08}})};
  Play(m);
  Tick(2 * 12 - 1);  // speed - 1 silent ticks, then row 0: C-4 and glissando on
  std::set<uint32_t> notes;
  for (int n = 40; n <= 60; ++n) notes.insert(S3mFrequency(NotePitch(0, uint8_t(n))));
  std::set<uint32_t> heard;
  for (int t = 0; t < 12; ++t) {
    Tick();
    heard.insert(FrequencyOf(0));
    EXPECT_TRUE(notes.count(FrequencyOf(0))) << "tick " << t << ": " << FrequencyOf(0) << " Hz";
  }
  // C-4, C#-4, D-4, D#-4 and E-4 on the way, each a note of this sample.
  EXPECT_EQ(heard.size(), 5u);
  EXPECT_EQ(*heard.rbegin(), S3mFrequency(NotePitch(0, 52)));
}

TEST(S3mPlay, TremoloSwingsOnTheS3mScale) {
  Module m;
  m.samples = {Sample(8363, 32)};
  m.patterns = {s3mfix::PatternOf({Cell{0, 0, Note(4, 0), 1, 255, 'R', 0x48}})};
  Play(m);
  Tick(7);  // the row tick, then one effect tick: position 4
  EXPECT_EQ(mix->voice[0].volumeMono, 32 + (8 * vibratoTable[4] >> 7));
}

TEST(S3mPlay, ATempoCommandAloneOpensItsChannel) {
  Module m;
  m.speed = 1;
  m.patterns = {s3mfix::PatternOf({Cell{0, 9, 255, 0, 255, 'T', 0x96}})};
  Play(m, 44100);
  EXPECT_EQ(song->lastChannel, 9);
  Tick();
  EXPECT_EQ(replay->tempo, 0x96);
  EXPECT_EQ(tickClock->tickThreshold, TickThresholdFor(44100, 0x96));
}

// openmpt123's row timeline, read from its progress line through a terminal (it shows the position
// only there): the first time each order, pattern and row shows, in seconds.
struct OpenmptRow {
  int order, pattern, row;
  double seconds;
};

std::vector<OpenmptRow> OpenmptTimeline(const fs::path& file) {
  std::vector<OpenmptRow> rows;
  if (std::system("command -v openmpt123 >/dev/null 2>&1 && command -v script >/dev/null 2>&1") != 0) {
    return rows;
  }
  const std::string command = "script -qec \"openmpt123 --render --force --progress --update 1 "
                              "--samplerate 44100 '" + file.string() + "'\" /dev/null 2>/dev/null";
  const std::string text = testcommand::CommandOutput(command);
  const std::regex line(R"(Ord:+(\d+)/:*\d+\|Pat:+(\d+)\|Row:+(\d+) .*? (\d+):(\d+\.\d+)/(\d+):(\d+\.\d+))");
  for (std::sregex_iterator i(text.begin(), text.end(), line), end; i != end; ++i) {
    OpenmptRow r{std::stoi((*i)[1]), std::stoi((*i)[2]), std::stoi((*i)[3]),
                 std::stoi((*i)[4]) * 60 + std::stod((*i)[5])};
    // Past the song's duration it shows the position it went back to after the end.
    if (r.seconds > std::stoi((*i)[6]) * 60 + std::stod((*i)[7])) break;
    if (rows.empty() || rows.back().order != r.order || rows.back().row != r.row) rows.push_back(r);
  }
  return rows;
}

// The corpus song's samples (but one) are stored packed by the tracker that wrote it, a scheme this
// player does not decode: they play as the bytes stand, so only the row timeline is compared.
// Known differences to openmpt123, taken out of the comparison:
// - the first row is read after speed − 1 silent ticks: times count from the first row;
// - a tick lasts 2 × floor(rate × 5 / (tempo × 4)) frames, 0.2 % short of rate × 2.5 / tempo at
//   tempo 144 (the tolerance grows with the time);
// - openmpt123 shows positions at the end of each 1024-frame chunk it renders (23 ms);
// - the last pattern jumps back to order 4: song-end mode 1 ignores the jump and ends, where
//   openmpt123 stops at the first row it would play again (the same rows).
TEST(S3mPlay, TheCorpusSongPlaysOpenmptsRowTimeline) {
  const fs::path corpus = fs::path(QUORV_CORPUS_DIR) / "mm2flash.s3m";
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(corpus.parent_path().string(), corpus.filename().string()), 0);
  EXPECT_EQ(song->lastChannel, 6);
  EXPECT_EQ(song->s3mChannelsEnabled, 15);
  EXPECT_EQ(song->lastOrder, 7);
  EXPECT_EQ(song->loadedPatternCount, 7);
  EXPECT_FALSE(song->patternsDamaged);
  StartLoadedSong(44100, 1);
  std::vector<int16_t> audio;
  const std::vector<testing::RowTime> ours = testing::Timeline(44100 * 120, nullptr, &audio);
  ASSERT_TRUE(replay->songEnded);
  ASSERT_EQ(ours.size(), 8u * 64);
  EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](int16_t x) { return x > 1000 || x < -1000; }));

  std::ifstream in(corpus, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<OpenmptRow> theirs = OpenmptTimeline(s3mfix::WriteTemp(bytes, "mm2flash.s3m"));
  if (theirs.empty()) GTEST_SKIP() << "openmpt123 (or script) is not installed";
  ASSERT_EQ(theirs.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "row " << i);
    EXPECT_EQ(ours[i].order, theirs[i].order);
    EXPECT_EQ(ours[i].pattern, theirs[i].pattern);
    EXPECT_EQ(ours[i].row, theirs[i].row);
    const double ourTime = double(ours[i].frame - ours[0].frame) / 44100;
    const double theirTime = theirs[i].seconds - theirs[0].seconds;
    EXPECT_NEAR(ourTime, theirTime, 0.03 + 0.003 * theirTime);
  }
}

}  // namespace
}  // namespace zrv
