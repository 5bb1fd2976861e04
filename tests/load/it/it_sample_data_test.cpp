// IT samples' own data: stereo samples mixed down to the mean of their channels in every store,
// plain and compressed, 8 and 16 bits, with files cut inside the right channel; and sustain loops,
// which a note plays while its key is held and leaves at note off for the normal loop or the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mix/states.h"
#include "player/replay/it_sustain_loop.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/stored_sample.h"

namespace zrv {
namespace {

using Bytes = std::vector<uint8_t>;

const char* const kStores[] = {"xms=0", "xms=0,ems=4M", ""};

std::string Load(const char* machine, const itfix::Module& m) {
  std::string error;
  platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
  const std::filesystem::path file = itfix::WriteTemp(itfix::Build(m));
  return PlayerErrorText(int16_t(testing::LoadModule(file.parent_path().string(), file.filename().string())));
}

itfix::Module OneSample(const itfix::Sample& s) {
  itfix::Module m;
  m.samples = {s};
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  return m;
}

// A compressed block of 8-bit deltas, each a 9-bit field (the starting width), low bit first.
Bytes DeltaBlock(const std::vector<int>& frames) {
  Bytes stream((frames.size() * 9 + 7) / 8, 0);
  int previous = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const uint32_t delta = uint8_t(frames[i] - previous);
    previous = frames[i];
    for (size_t b = 0; b < 9; ++b) stream[(9 * i + b) / 8] |= uint8_t(((delta >> b) & 1) << ((9 * i + b) % 8));
  }
  Bytes block(2 + stream.size());
  block[0] = uint8_t(stream.size());
  block[1] = uint8_t(stream.size() >> 8);
  std::copy(stream.begin(), stream.end(), block.begin() + 2);
  return block;
}

// Left 100, -40, 7, -128; right 20, 60, -7, -128: the means 60, 10, 0, -128.
TEST(ItStereoSamples, BothChannelsMixToTheirMeanInEveryStore) {
  const std::vector<int> left = {100, -40, 7, -128}, right = {20, 60, -7, -128};
  const Bytes mean8 = {60, 10, 0, 0x80};
  struct Case {
    const char* name;
    uint8_t flags, convert;
    Bytes data, stored;
  };
  Bytes plain8, unsigned8, plain16, stored16, packed8 = DeltaBlock(left);
  for (const std::vector<int>* channel : {&left, &right}) {
    for (int v : *channel) {
      plain8.push_back(uint8_t(v));
      unsigned8.push_back(uint8_t(v + 128));
      plain16.push_back(uint8_t(v * 3));  // a low byte of v × 3: the sum carries into the high one
      plain16.push_back(uint8_t(v));
    }
  }
  const Bytes right8 = DeltaBlock(right);
  packed8.insert(packed8.end(), right8.begin(), right8.end());
  for (size_t i = 0; i < left.size(); ++i) {
    const int mean = (int16_t(uint16_t(left[i] * 256 + uint8_t(left[i] * 3))) + int16_t(uint16_t(right[i] * 256 + uint8_t(right[i] * 3)))) >> 1;
    stored16.push_back(uint8_t(mean));
    stored16.push_back(uint8_t(uint16_t(mean) >> 8));
  }
  const Case cases[] = {{"8-bit", 4, 1, plain8, mean8},
                        {"8-bit unsigned", 4, 0, unsigned8, mean8},
                        {"16-bit", 4 | 2, 1, plain16, stored16},
                        {"8-bit compressed", 4 | 8, 1, packed8, mean8}};
  for (const char* machine : kStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + " " + c.name);
      itfix::Sample s;
      s.flags = c.flags;
      s.convert = c.convert;
      s.length = 4;
      s.data = c.data;
      ASSERT_EQ(Load(machine, OneSample(s)), "");
      EXPECT_EQ(storedsample::Bytes(0), c.stored);
    }
  }
}

// A file cut inside the right channel: the left still loads, what is missing mixes in as silence,
// and the file's end counts both channels.
TEST(ItStereoSamples, AFileCutInTheRightChannel) {
  itfix::Sample s;
  s.flags = 4;
  s.length = 4;
  s.data = {100, 100, 100, 100, 50, 50};  // the right's last two frames are missing
  for (const char* machine : kStores) {
    SCOPED_TRACE(machine);
    ASSERT_EQ(Load(machine, OneSample(s)), "");
    EXPECT_EQ(storedsample::Bytes(0), (Bytes{75, 75, 50, 50}));
    EXPECT_EQ(BytesPastFileEnd(), 2);
  }
  // Compressed, the left's block cut: the right is never reached.
  s.flags = 4 | 8;
  s.data = DeltaBlock({10, 20, 30, 40});
  s.data.resize(4);
  ASSERT_EQ(Load("", OneSample(s)), "");
  EXPECT_EQ(storedsample::Bytes(0), (Bytes{5, 0, 0, 0}));
}

// 256 frames; the sustain loop 16..48, and the normal loop 128..256 (or none).
itfix::Module Sustained(uint8_t flags, int noteOffRow) {
  itfix::Sample s;
  for (int i = 0; i < 256; ++i) s.data.push_back(uint8_t(i % 8 < 4 ? 0x40 : 0xC0));
  s.flags = flags;
  s.sustainStart = 16;
  s.sustainEnd = 48;
  s.loopStart = 128;
  s.loopEnd = 256;
  itfix::Module m = OneSample(s);
  m.speed = 1;
  m.patterns[0].cells.push_back(itfix::Cell{noteOffRow, 0, 255});
  return m;
}

// The voice's place in the stored sample it plays, in bytes from its start.
uint32_t Offset(const Voice& v) {
  const SampleHeader& s = song->samples[v.sampleIndex];
  return sampleStore->xms ? v.position - s.address : uint16_t(uint16_t(v.position) - uint16_t(s.address));
}

void Start(const char* machine, const itfix::Module& m) {
  ASSERT_EQ(Load(machine, m), "");
  testing::StartLoadedSong(44100, 0);
}

// About 760 frames of the sample play in 4096 output frames: held, the voice stays in the
// sustain loop; let go, it goes on into the normal loop, or to the sample's end and stops.
TEST(ItSustainLoops, HeldTheSustainLoopPlaysReleasedTheNormalLoopOrTheEnd) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t releasedFrom, releasedTo;  // where the voice is after note off (none: it stopped)
  };
  const Case cases[] = {{"then the loop", 0x10 | 0x20, 128, 256},
                        {"no loop after it", 0x20, 0, 0},
                        {"ping-pong, then the loop", 0x10 | 0x20 | 0x80, 128, 256}};
  for (const char* machine : kStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + " " + c.name);
      Start(machine, Sustained(c.flags, 8));
      testing::Render(4096);
      const Voice& v = mix->voice[0];
      ASSERT_TRUE(v.active);
      EXPECT_EQ(v.sampleIndex, kMaxSamples);
      EXPECT_GE(Offset(v), 16u);
      EXPECT_LT(Offset(v), c.flags & 0x80 ? 16u + 64 : 48u);  // a ping-pong loop is stored both ways
      testing::Render(3 * 4096);
      if (c.releasedTo == 0) {
        EXPECT_FALSE(v.active);
        continue;
      }
      ASSERT_TRUE(v.active);
      EXPECT_EQ(v.sampleIndex, 0);
      EXPECT_GE(Offset(v), c.releasedFrom);
      EXPECT_LT(Offset(v), c.releasedTo);
    }
  }
}

// At note off the voice moves to the same place of the sample itself; on a ping-pong loop's way
// back, to the frame it was playing.
TEST(ItSustainLoops, NoteOffLeavesTheCopyAtTheSamePlace) {
  for (const char* machine : kStores) {
    for (const uint8_t flags : {uint8_t(0x10 | 0x20), uint8_t(0x10 | 0x20 | 0x80)}) {
      SCOPED_TRACE(std::string(machine) + (flags & 0x80 ? " ping-pong" : ""));
      Start(machine, Sustained(flags, 60));
      Voice& v = mix->voice[0];
      uint32_t reached = 0;
      for (int i = 0; i < 16 && reached < 48; ++i) {  // onto the way back of the ping-pong loop
        testing::Render(1024);
        if (v.sampleIndex == kMaxSamples) reached = Offset(v);
      }
      ASSERT_EQ(v.sampleIndex, kMaxSamples);
      const uint32_t expected = reached >= 48 ? 48 - (reached - 48) : reached;
      replay->channel[0].keyReleased = 1;
      ReleaseSustainLoop(0);
      EXPECT_EQ(v.sampleIndex, 0);
      EXPECT_EQ(Offset(v), expected);
      EXPECT_EQ(v.endAddress, song->samples[0].endAddress);
    }
  }
}

// Released on the way back of a ping-pong sustain loop, a note whose sample loops ping-pong too
// goes on at once at that loop's start; under a forward loop it stays at the same place, and so it
// does anywhere on the way forwards.
TEST(ItSustainLoops, NoteOffOnTheWayBackBouncesIntoAPingPongLoop) {
  struct Case {
    const char* what;
    uint8_t flags;
    bool wayBack;
    uint32_t expected;  // 0: the place it was playing
  };
  const Case cases[] = {{"way back, ping-pong loop", 0x10 | 0x20 | 0x40 | 0x80, true, 128},
                        {"way back, forward loop", 0x10 | 0x20 | 0x80, true, 0},
                        {"way forwards, ping-pong loop", 0x10 | 0x20 | 0x40 | 0x80, false, 0}};
  for (const char* machine : kStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + " " + c.what);
      Start(machine, Sustained(c.flags, 60));
      Voice& v = mix->voice[0];
      testing::Render(64);
      uint32_t reached = Offset(v);
      for (int i = 0; i < 64 && (reached >= 48) != c.wayBack; ++i) {
        testing::Render(64);
        reached = Offset(v);
      }
      ASSERT_EQ(v.sampleIndex, kMaxSamples);
      ASSERT_EQ(reached >= 48, c.wayBack);
      const uint32_t place = reached >= 48 ? 48 - (reached - 48) : reached;
      replay->channel[0].keyReleased = 1;
      ReleaseSustainLoop(0);
      EXPECT_EQ(v.sampleIndex, 0);
      EXPECT_EQ(Offset(v), c.expected != 0 ? c.expected : place);
    }
  }
}

}  // namespace
}  // namespace zrv
