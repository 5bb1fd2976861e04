// The voice update: envelopes with sustain and loop, fadeout after a key off, the panning swing,
// the volume chain, and envelopes that XM files should not contain but might.
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using namespace testing;
using Points = std::vector<std::pair<int16_t, int16_t>>;

// XM channel 0 playing instrument 0 (an envelope set by the test) from the first row tick.
void Start(const Points& volume, uint8_t flags, uint16_t fadeout = 0, uint8_t sustain = 0, uint8_t loopStart = 0,
           uint8_t loopEnd = 0, const std::vector<Cell>& more = {}) {
  BootSong(Format::XmAmiga, 2);
  uint8_t s = AddSample({std::vector<int8_t>(256, 50), 0, 256});
  AddInstrument(0, s, fadeout);
  if (!volume.empty() || flags) SetEnvelope(0, false, volume, flags, sustain, loopStart, loopEnd);
  std::vector<Cell> cells = {{0, 0, 48, 0}};
  cells.insert(cells.end(), more.begin(), more.end());
  SetPattern(0, 64, cells);
  SetOrders({0});
  song->initialSpeed = 1;
  StartSong(44100, 1);
  Tick();
}

int FinalVolume() { return mix->voice[0].volumeMono; }

TEST(VolumeEnvelope, TheWorkedExampleGives24) {
  Start({{0, 64}, {10, 0}}, kEnvelopeOn);
  replay->channel[0].volumeEnvelopeTick = 5;
  replay->globalVolume = 48;
  VoiceUpdate();
  EXPECT_EQ(FinalVolume(), 24);
  EXPECT_EQ(replay->channel[0].volumeEnvelopeTick, 6);
}

TEST(VolumeEnvelope, SustainHoldsUntilKeyOffThenMovesOn) {
  Start({{0, 64}, {10, 32}, {20, 0}}, kEnvelopeOn | kEnvelopeSustain, 0, 1, 0, 0,
        {{30, 0, kKeyOff, kNoInstrument}});
  for (int t = 0; t < 20; ++t) VoiceUpdate();
  EXPECT_EQ(replay->channel[0].volumeEnvelopeTick, 10);
  EXPECT_EQ(FinalVolume(), 32);
  Tick(30);  // row 30: key off
  EXPECT_EQ(replay->channel[0].keyReleased, 1);
  EXPECT_EQ(replay->channel[0].volumeEnvelopeTick, 11);
}

TEST(VolumeEnvelope, ALoopCyclesWithoutUsingTheLoopEndValue) {
  Start({{0, 64}, {10, 10}, {20, 60}, {30, 0}}, kEnvelopeOn | kEnvelopeLoop, 0, 0, 1, 2);
  std::vector<int> ticks;
  for (int t = 0; t < 30; ++t) {
    ticks.push_back(replay->channel[0].volumeEnvelopeTick);
    VoiceUpdate();
  }
  for (int t : ticks) EXPECT_LT(t, 20);
  EXPECT_EQ(ticks[9], 10);  // counting up from 1 after the row tick
  EXPECT_EQ(ticks[19], 10);  // 19 → 20 is the loop end: back to 10
}

TEST(Fadeout, LosesFourStepsPerTickAndIsSilentOnThe17thTickAfterKeyOff) {
  Start({{0, 64}, {100, 64}}, kEnvelopeOn | kEnvelopeSustain, 4096, 0, 0, 0, {{1, 0, kKeyOff, kNoInstrument}});
  std::vector<int> heard;
  for (int t = 0; t < 18; ++t) {
    Tick();
    heard.push_back(FinalVolume());
  }
  EXPECT_EQ(heard[0], 64);  // the key-off tick itself
  EXPECT_EQ(heard[1], 60);
  EXPECT_EQ(heard[15], 4);
  EXPECT_EQ(heard[16], 0);  // the 17th tick
  EXPECT_EQ(mix->voice[0].active, 1);

  Start({{0, 64}, {100, 64}}, kEnvelopeOn, 0, 0, 0, 0, {{1, 0, kKeyOff, kNoInstrument}});
  Tick(40);
  EXPECT_EQ(FinalVolume(), 64);
}

TEST(KeyOff, WithoutAVolumeEnvelopeTheVoiceStopsAtOnce) {
  Start({}, 0, 4096, 0, 0, 0, {{1, 0, kKeyOff, kNoInstrument}});
  EXPECT_EQ(mix->voice[0].active, 1);
  Tick();
  EXPECT_EQ(mix->voice[0].active, 0);
  EXPECT_EQ(FinalVolume(), 0);
}

TEST(PanningEnvelope, SwingsByTheDistanceToTheNearerSide) {
  struct Case {
    int32_t pan, heard;
  } cases[] = {{0, 64}, {-32, 0}, {-64, -64}};
  for (const Case& c : cases) {
    Start({}, 0);
    SetEnvelope(0, true, {{0, 64}}, kEnvelopeOn);
    song->channelPan[0] = c.pan;
    mix->voice[0].mode = kModeStereo;
    VoiceUpdate();
    // 8-bit stereo rows: left = v × (64 − (pan + 64) / 2) / 64.
    int32_t right = mix->voice[0].volumeRight, left = mix->voice[0].volumeLeft;
    int32_t c2 = c.heard + 64;
    EXPECT_EQ(left, 64 * ((128 - c2) >> 1) / 64) << c.pan;
    EXPECT_EQ(right, 64 * (c2 / 2) / 64) << c.pan;
    EXPECT_EQ(song->channelPan[0], c.pan);  // the stored pan is not changed
  }
}

TEST(Envelope, OddEnvelopesNeitherDivideByZeroNorReadBeforeTheFirstPoint) {
  // First point after 0: its value holds before it.
  Start({{5, 32}, {10, 64}}, kEnvelopeOn);
  replay->channel[0].volumeEnvelopeTick = 0;
  VoiceUpdate();
  EXPECT_EQ(FinalVolume(), 32);
  // Switched on without points: the envelope has no effect.
  Start({}, kEnvelopeOn);
  VoiceUpdate();
  EXPECT_EQ(FinalVolume(), 64);
  // x values that do not ascend: position past the last point takes the last point's value.
  Start({{0, 64}, {10, 32}, {10, 16}, {4, 8}}, kEnvelopeOn | kEnvelopeLoop, 0, 0, 1, 3);
  for (int t = 0; t < 40; ++t) VoiceUpdate();
  replay->channel[0].volumeEnvelopeTick = 12;
  VoiceUpdate();
  EXPECT_EQ(FinalVolume(), 8);
}

TEST(VolumeChain, MasterAndGlobalVolumeAndS3mNoteGlobalVolume) {
  Start({}, 0);
  replay->masterVolume = 32;
  replay->globalVolume = 32;
  VoiceUpdate();
  EXPECT_EQ(FinalVolume(), 16);

  BootSong(Format::S3m, 2);
  uint8_t s = AddSample({std::vector<int8_t>(256, 50), 0, 256});
  SetPattern(0, 64, {{0, 0, 48, s}, {1, 0, kNoNote, kNoInstrument, kNoVolume, kFxSetGlobalVolume, 16},
                     {2, 1, 48, s}});
  SetOrders({0});
  song->initialSpeed = 1;
  StartSong(44100, 1);
  Tick(3);
  EXPECT_EQ(mix->voice[0].volumeMono, 64);  // started before the change: keeps 64
  EXPECT_EQ(mix->voice[1].volumeMono, 16);
}

}  // namespace
}  // namespace zrv
