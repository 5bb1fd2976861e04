// IT's volumes and pans as the voices get them: note, sample, instrument, channel and global
// volume multiplied at IT's resolutions, the V W M N commands with their memories and fine forms,
// the instrument's and the sample's pan for their note, pitch-pan separation and the random
// variations. The levels are those openmpt123 renders of the same songs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "it_song.h"
#include "it_volume_songs.h"
#include "platform/machine.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

constexpr int kTicksPerStep = 12;  // two rows at speed 6

// The volume (0..64), the left and right volumes and the surround mode the mixer has at the end
// of each step.
struct Mix {
  int volume, left, right;
  bool surround = false;
  friend bool operator==(const Mix&, const Mix&) = default;
};
void PrintTo(const Mix& m, std::ostream* os) {
  *os << m.volume << " (" << m.left << "/" << m.right << (m.surround ? " surround" : "") << ")";
}

std::vector<Mix> MixAtEachStep(const itfix::Module& m, int steps, int ticksPerStep = kTicksPerStep) {
  std::vector<Mix> out;
  for (int k = 1; k <= steps; ++k) {
    itfix::StartSong(m);
    testing::PlayRows(k * ticksPerStep);
    const Voice& v = mix->voice[0];
    out.push_back({mix->voiceVolume[0], v.volumeLeft, v.volumeRight, (v.mode & kModeSurround) != 0});
  }
  return out;
}

std::vector<int> VolumesAtEachStep(const itfix::Module& m, int steps) {
  std::vector<int> out;
  for (const Mix& x : MixAtEachStep(m, steps)) out.push_back(x.volume);
  return out;
}

TEST(ItVolumes, CommandsAndGlobalVolumesGiveTheLevelsOpenmptRenders) {
  // openmpt123's levels of these songs, relative to full: 0.5, 1, 0.75, 0.594, 0.437, 0.5, 0.469,
  // 0.469 (global); 0.5, 1, 0.75, 0.437, 0.125, 0.25, 0.219, 0.219 (channel); 1, 0.5, 0.5, 0.0625,
  // 0.25 (sample and instrument).
  const std::pair<const char*, std::pair<itfix::Module, std::vector<int>>> cases[] = {
      {"V, W with memory and fine forms, V out of range", {itfix::GlobalVolumeSong(), {32, 64, 48, 38, 28, 32, 30, 30}}},
      {"M, N with memory and fine forms, M out of range", {itfix::ChannelVolumeSong(), {32, 64, 48, 28, 8, 16, 14, 14}}},
      {"instrument and sample global volumes, volume column", {itfix::GlobalVolumesSong(), {64, 32, 32, 4, 16}}},
  };
  for (const auto& [what, c] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(VolumesAtEachStep(c.first, int(c.second.size())), c.second);
  }
}

// The factors multiply before the product is taken to the mixer's 65 steps: note 63, sample 63,
// instrument 127, channel 63 and global 127 give 63 x 0.954 = 60.09, which rounding each product
// on the way would take to 59; an envelope at half with a channel volume of 48 gives 24.
TEST(ItVolumes, FactorsMultiplyBeforeTheMixersSteps) {
  itfix::Module nearlyFull = itfix::GlobalVolumesSong();
  nearlyFull.globalVolume = 127;
  nearlyFull.volumes[0] = 63;
  nearlyFull.instruments[0].globalVolume = 127;
  nearlyFull.samples[0].globalVolume = 63;
  nearlyFull.patterns[0].cells = {itfix::Cell{0, 0, 60, 1, 63}};
  EXPECT_EQ(VolumesAtEachStep(nearlyFull, 1), std::vector<int>{60});

  itfix::Module envelope = itfix::GlobalVolumesSong();
  envelope.volumes[0] = 48;
  envelope.instruments[0].volume = {1, 0, 0, 0, 0, {{0, 32}, {100, 32}}};
  envelope.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  EXPECT_EQ(VolumesAtEachStep(envelope, 1), std::vector<int>{24});
}

TEST(ItPans, ANotesOwnPanHoldsForItAndPitchPanSeparationMovesIt) {
  // openmpt123: far left, far right, centre, then 0.312 left and 0.687 right (IT pan 44 of 64),
  // whatever the header's pan separation says.
  const std::vector<Mix> expected = {{64, 64, 0}, {64, 0, 64}, {64, 32, 32}, {64, 20, 44}};
  EXPECT_EQ(MixAtEachStep(itfix::PanSong(), 4), expected);
  EXPECT_EQ(MixAtEachStep(itfix::PanSong(64), 4), expected);
}

// A pan command after a note with its own pan stays: the next note does not go back.
TEST(ItPans, APanCommandOutlastsTheNotesOwnPan) {
  itfix::Module m = itfix::PanSong();
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}, itfix::Cell{1, 0, -1, 0, -1, 'X', 0xC0}, itfix::Cell{2, 0, 60, 3}};
  const std::vector<Mix> mixes = MixAtEachStep(m, 2);
  EXPECT_EQ(mixes[1], (Mix{64, (128 - (64 + 32)) >> 1, (64 + 32) / 2}));  // X's pan, 0xC0 of 0xFF
  EXPECT_EQ(song->channelPan[0], (0xC0 - 127) >> 1);
}

// openmpt123 renders the surround steps with one side inverted, each as loud as a centred voice;
// S90 leaves the channel in the centre.
TEST(ItPans, SurroundFromTheHeaderAndS91UntilS90OrAPan) {
  const auto surroundAtEachStep = [](const itfix::Module& m) {
    std::vector<bool> out;
    for (const Mix& x : MixAtEachStep(m, 5)) out.push_back(x.surround);
    return out;
  };
  EXPECT_EQ(surroundAtEachStep(itfix::SurroundSong()), (std::vector<bool>{false, true, false, true, false}));
  EXPECT_EQ(surroundAtEachStep(itfix::SurroundSong(100)), (std::vector<bool>{true, true, false, true, false}));
  EXPECT_EQ(MixAtEachStep(itfix::SurroundSong(), 3)[2], (Mix{64, 32, 32}));  // S90: centred
  // XA4 is a pan like any other (openmpt123: 0.36 left, 0.64 right), not the S3M surround.
  itfix::Module xa4 = itfix::SurroundSong();
  xa4.patterns[0].cells.back().info = 0xA4;
  EXPECT_EQ(MixAtEachStep(xa4, 5)[4], (Mix{64, (128 - (64 + 18)) >> 1, (64 + 18) / 2}));
  itfix::Module mono = itfix::SurroundSong(100);
  mono.flags &= ~1;
  EXPECT_FALSE(MixAtEachStep(mono, 1)[0].surround);
}

TEST(ItVolumes, RandomVariationsStayInTheirRangesVaryAndRepeat) {
  const itfix::Module m = itfix::RandomSong();  // volume ± 50 % of 128, pan ± 16 of IT's 64
  const auto notes = [&] { return MixAtEachStep(m, 16, 6); };
  const std::vector<Mix> first = notes();
  std::vector<int> volumes, pans;
  for (const Mix& x : first) {
    volumes.push_back(x.volume);
    pans.push_back(x.right - x.left);
  }
  for (int v : volumes) EXPECT_TRUE(v >= 32 && v <= 64) << v;
  for (int p : pans) EXPECT_LE(std::abs(p), 2 * 16 + 1) << p;  // the mixer's weights halve, and round
  EXPECT_NE(*std::min_element(volumes.begin(), volumes.end()), *std::max_element(volumes.begin(), volumes.end()));
  EXPECT_NE(*std::min_element(pans.begin(), pans.end()), *std::max_element(pans.begin(), pans.end()));
  EXPECT_EQ(notes(), first);  // the same song plays the same variations
}

// The song's mixing volume scales what the mixer makes of every voice, 8-bit (through its table)
// and 16-bit (through its multipliers), as openmpt123's renders scale: 760, 1520 and 4053 RMS
// for mixing volumes 24, 48 and 128; 0 is silence.
TEST(ItVolumes, TheMixingVolumeScalesTheMix) {
  struct Level {
    int32_t tableEntry, multiplier, volume;
  };
  const auto levelAt = [](uint8_t mixingVolume) {
    itfix::Module m = itfix::ChannelVolumeSong();
    m.mixVolume = mixingVolume;
    m.samples.push_back(m.samples[0]);
    m.samples[1].flags |= 2;  // 16-bit: the same bytes as 32 frames
    m.samples[1].loopEnd = 32;
    m.patterns[0].cells[0].channel = 1;  // the 8-bit one on channel 1, the 16-bit one on channel 0
    m.patterns[0].cells.push_back(itfix::Cell{0, 0, 60, 2});
    m.patterns[0].cells.push_back(itfix::Cell{2, 1, -1, 0, -1, 'M', 0x40});
    itfix::StartSong(m);
    testing::PlayRows(2 * kTicksPerStep);
    return Level{mix->volumeTable[64 * 256 + 0x20], mix->voice[0].volumeLeft, mix->voiceVolume[1]};
  };
  const Level full = levelAt(128), usual = levelAt(48), quiet = levelAt(24), none = levelAt(0);
  ASSERT_GT(full.tableEntry, 0);
  ASSERT_GT(full.multiplier, 0);
  EXPECT_NEAR(double(usual.tableEntry) / full.tableEntry, 48.0 / 128, 0.01);
  EXPECT_NEAR(double(quiet.tableEntry) / full.tableEntry, 24.0 / 128, 0.01);
  EXPECT_NEAR(double(usual.multiplier) / full.multiplier, 48.0 / 128, 0.01);
  EXPECT_EQ(full.volume, 64);
  EXPECT_EQ(none.volume, 0);
}

TEST(ItVolumes, TheHeadersVolumesAndPansAreRead) {
  itfix::Module m = itfix::PanSong();
  m.globalVolume = 100;
  m.mixVolume = 80;
  m.volumes[1] = 20;
  m.volumes[2] = 90;  // out of range
  m.samples[0].globalVolume = 33;
  itfix::Instrument& in = m.instruments[2];
  in.globalVolume = 77;
  in.defaultPan = 40;
  in.pitchPanSeparation = -5;
  in.pitchPanCentre = 48;
  in.randomVolume = 12;
  in.randomPan = 34;
  itfix::StartSong(m);
  EXPECT_EQ(song->globalVolume, 100);
  EXPECT_EQ(replay->globalVolume, 100);
  EXPECT_EQ(song->itMixingVolume, 80);
  EXPECT_EQ(replay->channel[1].itChannelVolume, 20);
  EXPECT_EQ(replay->channel[2].itChannelVolume, 64);
  EXPECT_EQ(song->samples[0].itGlobalVolume, 33);
  const Instrument& loaded = song->instruments[2];
  EXPECT_EQ(loaded.itGlobalVolume, 77);
  EXPECT_EQ(loaded.itDefaultPan, 40);
  EXPECT_EQ(loaded.itPitchPanSeparation, -5);
  EXPECT_EQ(loaded.itPitchPanCentre, 48);
  EXPECT_EQ(loaded.itRandomVolume, 12);
  EXPECT_EQ(loaded.itRandomPan, 34);
  EXPECT_EQ(song->instruments[1].itDefaultPan, 0);
  EXPECT_EQ(song->instruments[0].itGlobalVolume, 128);
}

}  // namespace
}  // namespace zrv
