/*
 * Builds Extended Instrument files in memory, writes them to temporary files, loads them through
 * PlayerLoadModule and compares the result with what went in. Results are read from the player's
 * globals: song for the loaded data, loadState for whether a song is loaded, PlayerError for the
 * message. Because that state is shared, the machine is booted and the player reset before each
 * load whose stored result is checked in detail. The tests cover a full instrument, the note map's
 * effect on which samples are kept, and files that must be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/player.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "sample_files.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

class XiLoader : public ::testing::Test {
 protected:
  // Runs before each test, and is called again by hand inside NoteMapAndEmptySamples, where one
  // test loads several files and none may see the state left by the one before.
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);  // samples go to XMS
    PlayerStateReset();
  }
  // Returns the error text, which is empty after a successful load, so callers compare with "" or
  // test empty().
  static std::string Load(const Bytes& bytes) {
    PlayerLoadModule(xmfix::WriteTemp(bytes, "instrument.xi"));
    return PlayerErrorText(PlayerError);
  }
  static std::string Load(const samplefix::Xi& x) { return Load(samplefix::Build(x)); }

  static samplefix::XiSample Sample(const std::vector<int8_t>& values) {
    samplefix::XiSample s;
    s.data = xmfix::Delta8(values);
    return s;
  }
  // Values step by 3 and must stay within int8_t to remain a plain ramp: Ramp(50, -20) ends at -20
  // + 3 * 49 = 127, the largest that fits.
  static std::vector<int8_t> Ramp(int n, int from) {
    std::vector<int8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(int8_t(from + 3 * i));
    return v;
  }
  // Reads storedLength bytes, not length, so a sample cut at its loop end gives back only the part
  // that was kept.
  static std::vector<int8_t> StoredValues(int s) {
    const SampleHeader& h = song->samples[s];
    const uint8_t* p = platform::LinearPtr(h.address, uint32_t(h.storedLength));
    return std::vector<int8_t>(p, p + h.storedLength);
  }
  // Returns the raw map byte, which is twice the sample number: a note that plays sample 2 gives
  // 4.
  static uint8_t MapEntry(int note) {
    return platform::PeekB(platform::Offset(song->instruments[0].sampleMap, uint16_t(note)));
  }
};

// Three samples and a map that names samples 0 and 2: all three are stored, since sample 1 lies
// below the highest entry, with the instrument's envelope, fadeout and the XM sample fields.
TEST_F(XiLoader, AllSamplesUpToTheHighestMapEntryAreStored) {
  samplefix::Xi x;
  x.samples = {Sample(Ramp(40, -60)), Sample(Ramp(30, 0)), Sample(Ramp(50, -20))};
  x.samples[1].finetune = -16;
  x.samples[1].relativeNote = -12;
  // Above the top volume of 64, so the load has to clamp it; the check below expects 64.
  x.samples[1].volume = 70;
  x.samples[1].type = 2;  // ping-pong: played as a forward loop
  // The loop ends at 2 + 4 = 6, so only 6 of this sample's 30 values are stored.
  x.samples[1].loopStart = 2;
  x.samples[1].loopLength = 4;
  x.samples[1].panning = 200;
  for (int n = 48; n < 96; ++n) x.noteMap[size_t(n)] = 2;
  x.volumeType = 1 | 2;
  x.volumePoints = 3;
  x.volumeSustain = 1;
  x.volumeEnvelope = samplefix::Envelope({{0, 64}, {10, 32}, {20, 0}});
  x.fadeout = 0x1234;
  ASSERT_EQ(Load(x), "");

  EXPECT_TRUE(song->format == ModuleKind::Xi && song->isSampleFile && song->hasInstruments && song->deltaSamples);
  EXPECT_EQ(song->formatTag.view(), "Extended Instrument");
  const char* names = reinterpret_cast<const char*>(platform::RealPtr(song->instrumentNames));
  // The name has 21 characters and is padded with seven spaces, so the comparison covers the
  // padding too.
  EXPECT_EQ(std::string(names, kNameChars), "xi-instrument-name-21       ");
  EXPECT_EQ(song->name[0], 0);
  EXPECT_EQ(song->instrumentCount, 1);
  EXPECT_EQ(song->lastChannel, 31);
  EXPECT_EQ(song->sampleCount, 3);
  // Counts the sample bytes in the file, 40 + 30 + 50, although sample 1 keeps only 6 of its 30.
  EXPECT_EQ(song->sampleBytes, 120);
  EXPECT_EQ(song->fileEnd, 298 + 3 * 40 + 120);
  EXPECT_EQ(song->instruments[0].used, 1);

  const Instrument& ins = song->instruments[0];
  EXPECT_EQ(ins.firstSample, 0);
  EXPECT_EQ(MapEntry(0), 0);
  // Notes 47 and 48 are the two sides of the change in the map, so a shift by one note would show
  // here.
  EXPECT_EQ(MapEntry(47), 0);
  EXPECT_EQ(MapEntry(48), 4);  // 2 x sample 2
  EXPECT_EQ(MapEntry(95), 4);
  EXPECT_EQ(ins.volumeFlags, 3);
  EXPECT_EQ(ins.volumePoints, 3);
  EXPECT_EQ(ins.volumeSustain, 1);
  // A point is two 16-bit words, position then value, so point 1 starts at byte 4: position 10,
  // value 32.
  EXPECT_EQ(platform::PeekW(platform::Offset(ins.volumeEnvelope, 4)), 10);
  EXPECT_EQ(platform::PeekW(platform::Offset(ins.volumeEnvelope, 6)), 32);
  EXPECT_EQ(ins.panningFlags, 0);
  EXPECT_EQ(ins.panningEnvelope, FarPtr{});
  EXPECT_EQ(ins.fadeout, 0x1234);

  EXPECT_EQ(StoredValues(0), Ramp(40, -60));
  EXPECT_EQ(StoredValues(2), Ramp(50, -20));
  const SampleHeader& s = song->samples[1];
  EXPECT_EQ(s.length, 30);
  EXPECT_EQ(s.storedLength, 6);  // cut at the loop end
  EXPECT_EQ(s.c4Speed, 8280);    // finetune -16, Amiga table: an instrument file has no linear flag
  EXPECT_EQ(s.relativeNote, -12);
  EXPECT_EQ(s.volume, 64);
  EXPECT_EQ(s.loopLength, 4);
  EXPECT_EQ(s.loopMode, 1);
  EXPECT_EQ(s.panning, 200);

  PlayerStatus status{};
  PlayerGetStatus(status);
  EXPECT_EQ(status.SampleCount, 3);
  EXPECT_EQ(status.IsSampleFile, 1);
}

TEST_F(XiLoader, NoteMapAndEmptySamples) {
  struct Case {
    const char* what;
    std::vector<int> lengths;
    std::vector<std::pair<int, uint8_t>> map;  // (from note, sample) up to the end
    uint8_t sampleCount;
    uint8_t firstSample;
    bool ownMap;  // a 96-byte map rather than "every note plays the first sample"
  };
  const Case cases[] = {
      {"one sample", {20}, {}, 1, 0, false},
      {"a map naming only sample 0", {20, 30}, {}, 1, 0, false},
      {"the last of three never named", {20, 30, 40}, {{10, 1}}, 2, 0, true},
      {"entries past the sample count play sample 0", {20, 30}, {{10, 1}, {20, 7}}, 2, 0, true},
      {"only empty samples", {0, 0}, {{10, 1}}, 0, kNoSample, true},
      {"no sample", {}, {}, 0, kNoSample, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    samplefix::Xi x;
    int total = 0;
    for (int n : c.lengths) {
      x.samples.push_back(Sample(Ramp(n, 0)));
      total += n;
    }
    // Later pairs overwrite the tail of earlier ones: {10, 1} then {20, 7} leaves 1 on notes 10 to
    // 19 and 7 on 20 to 95.
    for (auto [from, sample] : c.map) {
      for (int n = from; n < 96; ++n) x.noteMap[size_t(n)] = sample;
    }
    if (const std::string error = Load(x); !error.empty()) {
      // Reported without ASSERT, which would leave the whole test and skip the remaining cases.
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    EXPECT_EQ(song->sampleCount, c.sampleCount);
    EXPECT_EQ(song->instruments[0].firstSample, c.firstSample);
    EXPECT_EQ(!(song->instruments[0].sampleMap == kNoSampleMap), c.ownMap);
    // The total includes samples that are not kept: lengths 20, 30 and 40 with only two stored
    // still give 90, and the file ends at 298 + 120 + 90 = 508.
    EXPECT_EQ(song->sampleBytes, total);
    EXPECT_EQ(song->fileEnd, 298 + 40 * int(c.lengths.size()) + total);
  }
  SetUp();
  samplefix::Xi x;
  x.samples = {Sample(Ramp(20, 0)), Sample(Ramp(30, 0))};
  for (int n = 20; n < 96; ++n) x.noteMap[size_t(n)] = 7;  // at or above the count: sample 0
  x.noteMap[10] = 1;
  ASSERT_EQ(Load(x), "");
  // The table above only tells whether a map exists; here its entries are read: sample 1 is kept
  // as 2, and 7, with two samples present, becomes 0.
  EXPECT_EQ(MapEntry(10), 2);
  EXPECT_EQ(MapEntry(20), 0);
}

TEST_F(XiLoader, RefusedFiles) {
  samplefix::Xi many;
  many.samples = {Sample(Ramp(10, 0))};
  // The count claims 129 samples while only one is supplied.
  many.sampleCount = 129;
  EXPECT_EQ(Load(many), "Error 59 : Too many samples or invalid file");
  EXPECT_FALSE(loadState->songLoaded);

  Bytes cut = samplefix::Build(samplefix::Xi{});
  cut.resize(200);  // the instrument header ends before the sample count
  EXPECT_EQ(Load(cut), "Error 19 : Truncated file, patterns data are altered");
  EXPECT_FALSE(loadState->songLoaded);
}

}  // namespace
