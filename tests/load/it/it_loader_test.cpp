// The IT loader: header values, channel pans, orders, sample headers (bits, loops, sustain loops,
// ping-pong, pitch, pan, signedness) and instruments in the old and new forms, and damaged files
// refused with the loaders' errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/control/player.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "tests/stored_sample.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

itfix::Sample PlainSample(size_t frames = 16) {
  itfix::Sample s;
  for (size_t i = 0; i < frames; ++i) s.data.push_back(uint8_t(i * 8));
  return s;
}

itfix::Module OneNote() {
  itfix::Module m;
  m.samples = {PlainSample()};
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  return m;
}

class ItLoader : public ::testing::Test {
 protected:
  void SetUp() override { platform::Boot(platform::Profile{}, platform::TimeMode::Virtual); }
  std::string Load(const itfix::Module& m, bool trackerRules = false) { return LoadBytes(itfix::Build(m), trackerRules); }
  std::string LoadBytes(const Bytes& bytes, bool trackerRules = false) {
    PlayerSetRules(trackerRules ? 1 : 0);
    PlayerLoadModule(itfix::WriteTemp(bytes));
    PlayerSetRules(0);
    return PlayerErrorText(PlayerError);
  }
};

TEST_F(ItLoader, TheHeaderGivesNameSpeedsVolumeAndPlaysByImpulseTrackersRulesEitherWay) {
  itfix::Module m = OneNote();
  m.name = "an-impulse-song-of-26-chars";
  m.speed = 4;
  m.tempo = 150;
  m.globalVolume = 100;  // 0..128, kept so
  for (bool tracker : {false, true}) {
    ASSERT_EQ(Load(m, tracker), "");
    EXPECT_EQ(std::string(song->name, 26), "an-impulse-song-of-26-char");
    EXPECT_EQ(song->initialSpeed, 4);
    EXPECT_EQ(song->initialTempo, 150);
    EXPECT_EQ(song->globalVolume, 100);
    EXPECT_EQ(song->rules.tracker, Tracker::ImpulseTracker);
    EXPECT_TRUE(song->linearFrequencies);
    EXPECT_EQ(song->formatVersion, 0x0214);
  }
}

TEST_F(ItLoader, ChannelPansFromTheHeaderAndCentredInMono) {
  itfix::Module m = OneNote();
  m.pans[0] = 0;
  m.pans[1] = 16;
  m.pans[2] = 64;
  m.pans[3] = 100;        // surround
  m.pans[4] = 0x80 | 10;  // disabled
  ASSERT_EQ(Load(m), "");
  const int32_t expected[] = {-64, -32, 64, 0, -44};  // 64: as far right as 0 is left
  for (int c = 0; c < 5; ++c) EXPECT_EQ(song->channelPan[c], expected[c]) << c;
  m.flags &= ~1;  // mono
  ASSERT_EQ(Load(m), "");
  for (int c = 0; c < 5; ++c) EXPECT_EQ(song->channelPan[c], 0) << c;
}

TEST_F(ItLoader, OrdersSkipEntriesAndEndAtTheFirst255) {
  itfix::Module m = OneNote();
  m.patterns.push_back(itfix::Pattern{});
  m.orders = {1, 254, 0, 255, 1, 1};
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->lastOrder, 2);
  EXPECT_EQ(song->orders[0], 1);
  EXPECT_EQ(song->orders[1], 254);
  EXPECT_EQ(song->orders[2], 0);
}

// Lengths and loops in bytes; the sustain loop goes to the sample's sustain copy, and the sample
// itself keeps its normal loop (here none); the C5 speed becomes
// relative note and finetune (linear slides) or stays the C4 speed an octave down (Amiga slides).
TEST_F(ItLoader, SampleHeadersInTheModelsUnits) {
  itfix::Module m = OneNote();
  itfix::Sample wide = PlainSample(40);  // 20 frames of 16 bits
  wide.flags = 2 | 0x10 | 0x40;
  wide.loopStart = 4;
  wide.loopEnd = 12;
  wide.c5Speed = 16726;  // an octave above 8363
  wide.volume = 80;      // above 64: 64
  wide.pan = 0x80 | 16;
  itfix::Sample sustained = PlainSample(32);
  sustained.flags = 0x20 | 0x80;
  sustained.sustainStart = 8;
  sustained.sustainEnd = 24;
  sustained.c5Speed = 12544;  // 7.0189 semitones above 8363 Hz
  sustained.convert = 0;             // unsigned
  m.samples = {wide, sustained};
  ASSERT_EQ(Load(m), "");
  const SampleHeader& a = song->samples[0];
  EXPECT_EQ(a.bits, 16);
  EXPECT_EQ(a.length, 40);
  EXPECT_EQ(a.loopStart, 8);
  EXPECT_EQ(a.loopLength, 2 * 16);  // a ping-pong loop is stored both ways
  EXPECT_TRUE(a.pingPong);
  EXPECT_EQ(a.volume, 64);
  EXPECT_EQ(a.relativeNote, 0);
  EXPECT_EQ(a.finetune, 0);
  EXPECT_FALSE(a.keepsChannelPan);
  EXPECT_EQ(a.panning, 64);
  const SampleHeader& b = song->samples[1];
  EXPECT_EQ(b.loopMode, 0);
  EXPECT_EQ(b.storedLength, 32);
  const SampleHeader& held = song->samples[kMaxSamples + 1];
  EXPECT_EQ(held.loopStart, 8);
  EXPECT_EQ(held.loopLength, 2 * 16);
  EXPECT_TRUE(held.pingPong);
  EXPECT_TRUE(held.unsignedData);
  EXPECT_EQ(b.relativeNote, -5);  // an octave down: -4.9811
  EXPECT_EQ(b.finetune, 2);       // 0.0189 of a semitone in 128ths
  EXPECT_TRUE(b.keepsChannelPan);
  EXPECT_TRUE(b.unsignedData);
  m.flags &= ~8;  // Amiga slides
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->samples[0].relativeNote, -12);
  EXPECT_EQ(song->samples[0].c4Speed, 16726);
}

TEST_F(ItLoader, UnsignedSamplesAreStoredSigned) {
  itfix::Module m = OneNote();
  m.samples[0].data = {0x80, 0x81, 0x00, 0xFF};
  m.samples[0].convert = 0;
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(storedsample::Bytes(0), (Bytes{0x00, 0x01, 0x80, 0x7F}));
  m.samples[0].convert = 1;
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(storedsample::Bytes(0), (Bytes{0x80, 0x81, 0x00, 0xFF}));
}

uint8_t MapByte(const Instrument& ins, int note) { return platform::PeekB(platform::Offset(ins.sampleMap, uint16_t(note))); }

// The note table maps notes to samples; fade-out and the volume envelope with its loops in both forms.
TEST_F(ItLoader, InstrumentsOldAndNew) {
  itfix::Module m = OneNote();
  m.flags |= 4;
  m.samples = {PlainSample(), PlainSample(), PlainSample()};
  itfix::Instrument split = itfix::Instrument::Of(2, "split");
  for (int n = 0; n < 48; ++n) split.samples[size_t(n)] = 3;
  split.samples[50] = 0;  // no sample
  split.fadeout = 32;
  split.volume.flags = 1 | 2 | 4;
  split.volume.loopStart = 1;
  split.volume.loopEnd = 2;
  split.volume.sustainStart = 1;
  split.volume.sustainEnd = 2;
  split.volume.nodes = {{0, 64}, {10, 32}, {20, 0}};
  m.instruments = {split, itfix::Instrument::Of(1, "plain")};
  for (uint16_t version : {uint16_t(0x0214), uint16_t(0x0100)}) {
    SCOPED_TRACE(version);
    m.formatVersion = version;
    ASSERT_EQ(Load(m), "");
    const Instrument& a = song->instruments[0];
    EXPECT_EQ(a.firstSample, 2 * 1);  // middle C plays sample 2
    ASSERT_FALSE(a.sampleMap == kNoSampleMap);
    EXPECT_EQ(MapByte(a, 0), 2 * 2);
    EXPECT_EQ(MapByte(a, 60), 2 * 1);
    EXPECT_EQ(MapByte(a, 50), kNoSample);
    EXPECT_EQ(a.fadeout, version < 0x200 ? 32 * 128 : 32 * 64);
    EXPECT_EQ(a.volumeFlags, kEnvelopeOn | kEnvelopeLoop | kEnvelopeSustain);
    EXPECT_EQ(a.volumePoints, 3);
    EXPECT_EQ(a.volumeLoopStart, 1);
    EXPECT_EQ(a.volumeLoopEnd, 2);
    EXPECT_EQ(a.volumeSustain, 1);
    EXPECT_EQ(a.volumeSustainEnd, 2);
    EXPECT_EQ(platform::PeekW(platform::Offset(a.volumeEnvelope, 4)), 10);
    EXPECT_EQ(platform::PeekW(platform::Offset(a.volumeEnvelope, 6)), 32);
    const Instrument& b = song->instruments[1];
    EXPECT_EQ(b.firstSample, 0);
    EXPECT_TRUE(b.sampleMap == kNoSampleMap);
    EXPECT_EQ(b.volumeFlags, 0);
  }
}

TEST_F(ItLoader, DamagedFilesAreRefusedWithTheLoadersErrors) {
  struct Case {
    const char* what;
    itfix::Module module;
    const char* error;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    itfix::Module m = OneNote();
    change(m);
    return m;
  };
  cases.push_back({"no orders", with([](itfix::Module& m) { m.orders.clear(); }), "Error 17 : Invalid number of patterns"});
  cases.push_back({"only an end", with([](itfix::Module& m) { m.orders = {255}; }), "Error 21 : "});
  cases.push_back({"129 instruments", with([](itfix::Module& m) { m.flags |= 4, m.instrumentCount = 129; }), "Error 20 : "});
  cases.push_back({"129 samples", with([](itfix::Module& m) { m.sampleCount = 129; }), "Error 59 : "});
  cases.push_back({"257 patterns", with([](itfix::Module& m) { m.patternCount = 257; }), "Error 38 : "});
  for (const Case& c : cases) EXPECT_TRUE(Load(c.module).starts_with(c.error)) << c.what << ": " << Load(c.module);
}

// Every cut of a small file either loads or is refused; none is read outside the file.
TEST_F(ItLoader, EveryCutOfAFileLoadsOrIsRefused) {
  itfix::Module m = OneNote();
  m.flags |= 4;
  m.instruments = {itfix::Instrument::Of(1)};
  const Bytes whole = itfix::Build(m);
  for (size_t n = 4; n < whole.size(); n += 7) {
    const std::string error = LoadBytes(Bytes(whole.begin(), whole.begin() + long(n)));
    EXPECT_TRUE(error.empty() || error.starts_with("Error ")) << n << ": " << error;
  }
}

}  // namespace
