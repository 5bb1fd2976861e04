// XM files under the tracker rules: the layouts of FT2's earlier versions, ping-pong loops played
// back and forth, and every voice read between its samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "xm_fixture.h"
#include "zrv/zrv.h"

namespace {

zrv::Settings Rules(zrv::Rules rules, bool interpolate = true) {
  zrv::Settings s;
  s.rules = rules;
  s.rate = 8363;  // C-4 of an untuned sample: one sample per frame
  s.mode = zrv::OutputMode::Mono16;
  s.interpolate = interpolate;
  return s;
}

std::vector<int16_t> RenderAll(const std::vector<uint8_t>& bytes, const zrv::Settings& settings) {
  zrv::Player player = zrv::Player::FromMemory(bytes.data(), bytes.size(), settings);
  std::vector<int16_t> out;
  std::vector<int16_t> chunk(4096);
  for (size_t got; (got = player.Render(chunk.data(), chunk.size())) > 0;) out.insert(out.end(), chunk.begin(), chunk.begin() + long(got));
  return out;
}

// A note C-4 of instrument 1 on row 0 of a pattern of the given rows.
xmfix::Pattern NoteAtTop(uint16_t rows) {
  xmfix::Pattern p;
  p.rows = rows;
  p.data = {0x80 | 0x03, 49, 1};  // note and instrument
  for (int c = 1; c < 4; ++c) p.data.push_back(0x80);
  for (int r = 1; r < rows; ++r) p.data.insert(p.data.end(), 4, 0x80);
  return p;
}

// The sample values 0, 8, 16, ... 120.
xmfix::Sample Ramp(uint8_t loopType, uint32_t loopStart, uint32_t loopLength) {
  std::vector<int8_t> values;
  for (int i = 0; i < 16; ++i) values.push_back(int8_t(8 * i));
  xmfix::Sample s;
  s.data = xmfix::Delta8(values);
  s.type = loopType;
  s.loopStart = loopStart;
  s.loopLength = loopLength;
  return s;
}

xmfix::Module TwoPatternSong(uint8_t version) {
  xmfix::Module m = xmfix::WithSample(Ramp(1, 4, 8));
  m.version = version;
  m.songLength = 2;
  m.orders = {0, 1};
  m.patterns = {NoteAtTop(32), NoteAtTop(16)};
  if (version == 2) {
    for (xmfix::Pattern& p : m.patterns) p.headerLength = 8;
  }
  return m;
}

TEST(XmTrackerFiles, VersionsBeforeOneFourLoadAsTheSameSongUnderTheTrackerRules) {
  const std::vector<uint8_t> current = xmfix::Build(TwoPatternSong(4));
  const std::vector<int16_t> expected = RenderAll(current, Rules(zrv::Rules::Tracker));
  const zrv::Info info = zrv::Player::FromMemory(current.data(), current.size(), Rules(zrv::Rules::Tracker)).Describe();
  for (uint8_t version : {uint8_t(2), uint8_t(3)}) {
    SCOPED_TRACE(int(version));
    const std::vector<uint8_t> old = xmfix::Build(TwoPatternSong(version));
    zrv::Player player = zrv::Player::FromMemory(old.data(), old.size(), Rules(zrv::Rules::Tracker));
    const zrv::Info& got = player.Describe();
    // openmpt123 --info gives the three layouts one duration too.
    EXPECT_EQ(got.seconds, info.seconds);  // 48 rows: the row counts of both patterns
    ASSERT_EQ(got.samples.size(), 1u);
    EXPECT_EQ(got.samples[0].length, info.samples[0].length);
    EXPECT_EQ(RenderAll(old, Rules(zrv::Rules::Tracker)), expected);  // the sample data found
    try {
      zrv::Player::FromMemory(old.data(), old.size(), Rules(zrv::Rules::Faithful));
      ADD_FAILURE() << "the faithful rules load only 1.04";
    } catch (const zrv::Error& e) {
      EXPECT_EQ(e.Code(), 60);
    }
  }
}

// The sample values in units of the ramp's step, from the first frame the note sounds.
std::vector<long> Steps(const std::vector<int16_t>& out, size_t count) {
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  const double unit = out[first];  // the ramp's second value, 8
  std::vector<long> steps{0};
  for (size_t i = first; i < first + count && i < out.size(); ++i) steps.push_back(std::lround(out[i] / unit));
  return steps;
}

TEST(XmTrackerFiles, PingPongLoopsTurnAtTheirEndsAsOpenmptPlaysThem) {
  struct Case {
    const char* what;
    uint32_t loopStart, loopLength;
    std::vector<long> expected;  // openmpt123 --filter 1 at 8363 Hz, mono, in ramp steps
  };
  const Case cases[] = {
      {"loop inside the sample: the way back starts on the frame after it", 4, 8,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 10, 9, 8, 7, 6, 5, 4, 5, 6, 7, 8, 9, 10, 11, 12, 11, 10}},
      {"loop to the sample's end: its last frame twice", 4, 12,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmfix::Module m = xmfix::WithSample(Ramp(2, c.loopStart, c.loopLength));
    m.patterns = {NoteAtTop(16)};
    const std::vector<uint8_t> bytes = xmfix::Build(m);
    const std::vector<int16_t> tracker = RenderAll(bytes, Rules(zrv::Rules::Tracker, false));
    EXPECT_EQ(Steps(tracker, c.expected.size() - 1), c.expected);
    // The faithful rules keep playing it forwards.
    const std::vector<long> faithful = Steps(RenderAll(bytes, Rules(zrv::Rules::Faithful, false)), 20);
    EXPECT_EQ(faithful[c.loopStart + c.loopLength], long(c.loopStart));
  }
}

TEST(XmTrackerFiles, EveryVoiceIsReadBetweenItsSamplesUnderTheTrackerRules) {
  // A two-value square wave at 1.5 samples per frame (a G-4, seven semitones up): plain playback
  // gives only the two values, reading between samples gives the values between them too.
  xmfix::Sample s;
  std::vector<int8_t> square;
  for (int i = 0; i < 64; ++i) square.push_back(i % 2 ? 100 : -100);
  s.data = xmfix::Delta8(square);
  s.type = 1;
  s.loopLength = 64;
  xmfix::Module m = xmfix::WithSample(s);
  m.patterns[0].data = {0x80 | 0x03, 56, 1};
  m.patterns[0].data.resize(3 + 3 + 63 * 4, 0x80);
  const std::vector<uint8_t> bytes = xmfix::Build(m);
  auto distinctLevels = [](const std::vector<int16_t>& out) {
    std::vector<int16_t> seen;
    for (size_t i = 2000; i < 6000 && i < out.size(); ++i) {
      if (std::find(seen.begin(), seen.end(), out[i]) == seen.end()) seen.push_back(out[i]);
    }
    return seen.size();
  };
  EXPECT_LE(distinctLevels(RenderAll(bytes, Rules(zrv::Rules::Faithful))), 2u);
  EXPECT_GT(distinctLevels(RenderAll(bytes, Rules(zrv::Rules::Tracker))), 2u);
  EXPECT_LE(distinctLevels(RenderAll(bytes, Rules(zrv::Rules::Tracker, false))), 2u);
}

}  // namespace
