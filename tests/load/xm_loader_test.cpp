/*
 * Builds small XM files from xmfix::Module values, has the loader read them, and checks the error
 * text or the song state left behind. Load turns the module into bytes, and LoadBytes writes them
 * to a temporary file, calls PlayerLoadModule and returns the text for PlayerError, so an empty
 * string means success. The results are then read through the globals song and pitchTables, with
 * platform pointers for the blocks they refer to. A test therefore asserts the empty text before
 * it looks at the song.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using xmfix::Module;

class XmLoader : public ::testing::Test {
 protected:
  // Runs once per test, not once per load. RefusedHeadersGiveTheirErrors loads eight modules on
  // one machine, so each load has to report its own error and not the one left by the load before.
  void SetUp() override { platform::Boot(platform::Profile{}, platform::TimeMode::Virtual); }
  std::string Load(const Module& m) { return LoadBytes(xmfix::Build(m)); }
  std::string LoadBytes(const std::vector<uint8_t>& bytes) {
    PlayerLoadModule(xmfix::WriteTemp(bytes));
    return PlayerErrorText(PlayerError);
  }
  // The length serves as a mark: tests give samples different lengths and recognise them by it in
  // song->samples.
  static xmfix::Instrument OneSample(uint32_t length = 16) {
    xmfix::Instrument ins;
    xmfix::Sample s;
    s.data.assign(length, 1);
    ins.samples.push_back(s);
    return ins;
  }
};

// Each case changes one property of a default module. Song length and channel count are tried at 0
// and at a value that is too large.
TEST_F(XmLoader, RefusedHeadersGiveTheirErrors) {
  struct Case {
    const char* what;
    void (*change)(Module&);
    const char* text;
  };
  const Case cases[] = {
      {"version 1.03", [](Module& m) { m.version = 3; }, "Error 60 : Sorry, XM files must be v1.04+"},
      {"song length 0", [](Module& m) { m.songLength = 0; },
       "Error 17 : Invalid number of patterns or invalid file"},
      {"song length 256", [](Module& m) { m.songLength = 256; },
       "Error 17 : Invalid number of patterns or invalid file"},
      {"129 instruments", [](Module& m) { m.instrumentCount = 129; },
       "Error 20 : Too many instruments or invalid file"},
      {"257 patterns", [](Module& m) { m.patternCount = 257; },
       "Error 38 : Too many patterns present or invalid file"},
      {"no channels", [](Module& m) { m.channels = 0; },
       "Error 57 : Invalid number of channels or altered header"},
      {"33 channels", [](Module& m) { m.channels = 33; },
       "Error 57 : Invalid number of channels or altered header"},
      {"129 samples", [](Module& m) {
         // 64 instruments with two samples each make 128, so the 65th goes over. 65 is well below
         // the 129 instruments refused above, so error 20 cannot come first.
         m.instruments.assign(65, OneSample());
         for (auto& ins : m.instruments) ins.samples.push_back(ins.samples[0]);
         // Makes the second sample reachable through the last of the 96 notes. Samples that no
         // note reaches are not stored, and without this line only 65 would count.
         for (auto& ins : m.instruments) ins.noteMap[95] = 1;
       }, "Error 59 : Too many samples or invalid file"},
  };
  for (const Case& c : cases) {
    Module m;
    c.change(m);
    EXPECT_EQ(Load(m), c.text) << c.what;
  }
}

TEST_F(XmLoader, HeaderValuesAndFullWidthNames) {
  Module m;
  m.channels = 1;
  m.speed = 3;
  m.tempo = 140;
  m.songLength = 2;
  m.orders = {0, 0};
  m.instruments.push_back(OneSample());
  ASSERT_EQ(Load(m), "");
  // The 20 characters are padded with 8 spaces to kNameChars, 28. The length is passed explicitly,
  // so the comparison covers the padding too.
  EXPECT_EQ(std::string(song->name, kNameChars), "module-name-sentinel        ");
  EXPECT_EQ(song->formatTag.view(), "Extended Module:");
  EXPECT_EQ(song->lastChannel, 1);  // one channel is mixed as two
  // Holds the last index, not a count: two orders give 1.
  EXPECT_EQ(song->lastOrder, 1);
  EXPECT_EQ(song->initialSpeed, 3);
  EXPECT_EQ(song->initialTempo, 140);
  EXPECT_EQ(song->globalVolume, 64);
  // Names lie one after another in records of kNameChars without separators. The module has one
  // instrument, so the second record is an unused slot and must be blank.
  const char* names = reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames));
  EXPECT_EQ(std::string(names, 2 * kNameChars),
            "instrument-name-here!#      " + std::string(kNameChars, ' '));
}

TEST_F(XmLoader, OrderNamingAMissingPatternPlaysAnEmpty64RowPattern) {
  Module m;
  m.patterns.assign(10, xmfix::Pattern{32, {}});
  m.songLength = 2;
  // The file stores patterns 0 to 9 with 32 rows each; the second order names number 200.
  m.orders = {1, 200};
  ASSERT_EQ(Load(m), "");
  // The highest pattern named decides the count: 200 + 1, although the file stores ten.
  EXPECT_EQ(song->patternCount, 201);
  EXPECT_EQ(song->orderLastRow[0], 31);
  EXPECT_EQ(song->orderLastRow[1], 63);
  EXPECT_EQ(song->loadedPatternCount, 2);  // only the patterns the order list names
  EXPECT_NE(song->orderPattern[1], kNoPattern);
}

TEST_F(XmLoader, NoteMapDecidesWhichSamplesAreStored) {
  Module m;
  xmfix::Instrument sixteen;
  for (int k = 0; k < 16; ++k) {
    xmfix::Sample s;
    s.data.assign(10 + k, uint8_t(k));
    sixteen.samples.push_back(s);
  }
  // Entry 40 names sample 1 and the other entries stay at 0, so samples 2 to 15 are out of reach.
  sixteen.noteMap[40] = 1;  // only samples 0 and 1 can be played
  xmfix::Instrument onlyFirst = sixteen;
  onlyFirst.noteMap.assign(96, 0);
  m.instruments = {sixteen, onlyFirst};
  ASSERT_EQ(Load(m), "");
  // Two samples from the first instrument and one from the second.
  EXPECT_EQ(song->sampleCount, 3);
  EXPECT_EQ(song->instruments[0].firstSample, 0);
  // Twice the index: the sample itself is samples[2]. Entries of the sample map are doubled in the
  // same way, so note 40 reads 2 for sample 1.
  EXPECT_EQ(song->instruments[1].firstSample, 4);
  EXPECT_EQ(song->instruments[1].sampleMap, kNoSampleMap);  // several samples, one reachable
  ASSERT_NE(song->instruments[0].sampleMap, kNoSampleMap);
  EXPECT_EQ(platform::PeekB(platform::Offset(song->instruments[0].sampleMap, 40)), 2);
  EXPECT_EQ(platform::PeekB(platform::Offset(song->instruments[0].sampleMap, 41)), 0);
  EXPECT_EQ(song->samples[1].length, 11);
  EXPECT_EQ(song->samples[2].length, 10);  // the second instrument's first sample
  int32_t all = 0;
  for (int k = 0; k < 16; ++k) all += 10 + k;
  // The lengths 10 to 25 add up to 280, so both instruments give 560, while the three stored
  // samples hold only 10 + 11 + 10 = 31.
  EXPECT_EQ(song->sampleBytes, 2 * all);  // skipped samples count too
}

TEST_F(XmLoader, AnInstrumentWithOnlyEmptySamplesHasNoneAndItsSlotsAreReused) {
  Module m;
  xmfix::Instrument empty;
  empty.samples.assign(3, xmfix::Sample{});
  // Puts all three samples within reach of the note map, so their zero length is what removes
  // them.
  empty.noteMap[0] = 2;
  m.instruments = {empty, OneSample(20)};
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->instruments[0].firstSample, kNoSample);
  EXPECT_EQ(song->instruments[1].firstSample, 0);
  EXPECT_EQ(song->sampleCount, 1);
  EXPECT_EQ(song->samples[0].length, 20);
}

TEST_F(XmLoader, SampleHeaderFields) {
  xmfix::Sample s;
  s.data.assign(100, 0);
  s.loopStart = 10;
  s.loopLength = 20;
  s.type = 2;  // ping-pong
  s.volume = 65;
  s.finetune = -16;
  s.relativeNote = -12;
  s.panning = 0x33;
  // Keeps loop start 10 and loop length 20 but has type 0, so the loader must clear the loop
  // length because of the type alone.
  xmfix::Sample noLoop = s;
  noLoop.type = 0;
  noLoop.finetune = 127;
  Module m = xmfix::WithSample(s);
  m.instruments[0].samples.push_back(noLoop);
  // Without this entry the second sample would be out of reach and samples[1] would not be filled.
  m.instruments[0].noteMap[50] = 1;
  m.flags = 0;  // Amiga frequencies
  ASSERT_EQ(Load(m), "");
  const SampleHeader& a = song->samples[0];
  // The 65 in the file is limited to 64.
  EXPECT_EQ(a.volume, 64);
  EXPECT_EQ(a.c4Speed, 8280);  // finetune -16 selects entry 15
  EXPECT_EQ(a.loopLength, 20);  // played as a forward loop
  EXPECT_EQ(a.loopMode, 1);
  EXPECT_EQ(a.relativeNote, -12);
  EXPECT_EQ(a.panning, 0x33);
  EXPECT_EQ(song->samples[1].loopLength, 0);
  // Finetune 127 is 0x7F, whose high nibble selects entry 7.
  EXPECT_EQ(song->samples[1].c4Speed, 8757);
  EXPECT_FALSE(song->linearFrequencies);
  // Note 48 lies four octaves above note 0, and 27392 / 16 = 1712. The entry holds the difference
  // from 27392, here 25680, not the period itself.
  EXPECT_EQ(pitchTables->noteTable[48], 27392 - 1712);
}

TEST_F(XmLoader, EveryFinetuneNibbleTakesItsEntryOfTheC4SpeedTable) {
  // Finetune -128 + 16 k has the high nibble 8 + k (mod 16); the table by nibble 0..15.
  constexpr uint16_t kByNibble[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                      7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
  xmfix::Sample s;
  s.data.assign(16, 0);
  Module m = xmfix::WithSample(s);
  // Drops the sample WithSample put in, so that sample k of the loop gets index k.
  m.instruments[0].samples.clear();
  for (int k = 0; k < 16; ++k) {
    // For k = 0 this is -113, or 0x8F, with nibble 8; for k = 8 it is 15, or 0x0F, with nibble 0
    // and speed 8363.
    s.finetune = int8_t(-128 + 16 * k + 15);  // the low nibble plays no part
    m.instruments[0].samples.push_back(s);
    m.instruments[0].noteMap[k] = uint8_t(k);
  }
  m.flags = 0;  // Amiga frequencies
  ASSERT_EQ(Load(m), "");
  for (int k = 0; k < 16; ++k) EXPECT_EQ(song->samples[k].c4Speed, kByNibble[(8 + k) % 16]) << "sample " << k;
}

TEST_F(XmLoader, LinearFrequencies) {
  Module m = xmfix::WithSample(xmfix::Sample{});
  m.instruments[0].samples[0].data.assign(8, 0);
  m.instruments[0].samples[0].finetune = -16;
  ASSERT_EQ(Load(m), "");
  EXPECT_TRUE(song->linearFrequencies);
  // With linear frequencies the finetune of -16 leaves the speed alone; the Amiga case above gives
  // 8280 for the same value.
  EXPECT_EQ(song->samples[0].c4Speed, 8363);
  // Entry 0 is 8363 x 2^6. Entries take four bytes and fall through one octave, so the last, 767,
  // is just above half of the first, 267616.
  EXPECT_EQ(platform::PeekD(pitchTables->linearTable), 535232u);
  EXPECT_EQ(platform::PeekD(platform::Offset(pitchTables->linearTable, 4 * 767)), 267857u);
  for (int i = 0; i < kLinearTableEntries; ++i) {  // Trunc(8363 x 2^((4608 - i) / 768))
    const uint32_t frequency = uint32_t(8363 * std::exp2((4608.0 - i) / 768.0));
    // An ASSERT stops at the first wrong entry, so one bad formula does not print hundreds of
    // failures.
    ASSERT_EQ(platform::PeekD(platform::Offset(pitchTables->linearTable, uint16_t(4 * i))), frequency) << i;
  }
  // A note is 64 units, which makes 12 x 64 = 768 per octave, the divisor in the formula above.
  EXPECT_EQ(pitchTables->noteTable[119], 64 * 119);
}

TEST_F(XmLoader, EnvelopesAreCopiedAndTheirPointsKeptInTheBlock) {
  xmfix::Instrument ins = OneSample();
  ins.volumeType = 7;
  ins.volumePoints = 40;  // more than 12 points cannot be in the block
  ins.volumeSustain = 2;
  ins.volumeLoopStart = 1;
  // Beyond the last point, so it is limited to index 11, the last of the 12 points kept.
  ins.volumeLoopEnd = 200;
  // 12 points of four bytes each. Distinct values from 1 to 48 let the first and last byte prove
  // that the whole block was copied.
  for (int i = 0; i < 48; ++i) ins.volumeEnvelope[i] = uint8_t(i + 1);
  ins.fadeout = 0x1234;
  Module m;
  m.instruments = {ins};
  ASSERT_EQ(Load(m), "");
  const Instrument& got = song->instruments[0];
  EXPECT_EQ(got.volumeFlags, 7);
  EXPECT_EQ(got.volumePoints, 12);
  EXPECT_EQ(got.volumeSustain, 2);
  EXPECT_EQ(got.volumeLoopStart, 1);
  EXPECT_EQ(got.volumeLoopEnd, 11);
  EXPECT_EQ(got.fadeout, 0x1234);
  EXPECT_EQ(platform::PeekB(got.volumeEnvelope), 1);
  EXPECT_EQ(platform::PeekB(platform::Offset(got.volumeEnvelope, 47)), 48);
  EXPECT_EQ(got.panningEnvelope, platform::FarPtr{});
}

// Headers larger than the loader keeps are skipped; a short sample header reads as zeros beyond.
TEST_F(XmLoader, OversizedAndShortHeaders) {
  xmfix::Instrument big = OneSample(30);
  // The loader must step over the excess here and in the 64-byte sample header, or it would look
  // for the next instrument in the wrong place.
  big.headerSize = 1500;
  big.sampleHeaderSize = 64;
  xmfix::Instrument shortHeader = OneSample(40);
  shortHeader.sampleHeaderSize = 12;  // length, loop start and loop length only
  // Volume and type lie beyond the 12 bytes written, so these values must not reach the song. Loop
  // length 8 is written, but the type reads as 0 and the loop is dropped.
  shortHeader.samples[0].volume = 50;
  shortHeader.samples[0].loopLength = 8;
  shortHeader.samples[0].type = 1;
  Module m;
  m.instruments = {big, shortHeader, OneSample(50)};
  ASSERT_EQ(Load(m), "");
  ASSERT_EQ(song->sampleCount, 3);
  EXPECT_EQ(song->samples[0].length, 30);
  EXPECT_EQ(song->samples[1].length, 40);
  EXPECT_EQ(song->samples[1].volume, 0);
  EXPECT_EQ(song->samples[1].loopLength, 0);  // the type byte was not in the header
  // Found only if the sizes of both odd headers before it were followed exactly.
  EXPECT_EQ(song->samples[2].length, 50);
}

TEST_F(XmLoader, AFileThatEndsBeforeItsInstrumentsLoads) {
  Module m;
  m.instruments = {OneSample(), OneSample()};
  // The header promises five instruments and the file stores two. The other three load without
  // samples and raise no error.
  m.instrumentCount = 5;
  ASSERT_EQ(Load(m), "");
  EXPECT_EQ(song->instrumentCount, 5);
  EXPECT_EQ(song->sampleCount, 2);
  EXPECT_EQ(song->instruments[4].firstSample, kNoSample);
}

}  // namespace
