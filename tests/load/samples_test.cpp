/*
 * Checks what becomes of XM sample data between the file and the memory the mixer reads: sign and
 * delta conversion, loop trimming, the tail after the last byte, and the cut of long samples. The
 * first test calls the converters on byte arrays. The others write a module to a temporary file or
 * take one from the corpus, load it on machines that differ in their memory, and compare the
 * headers in song and the stored bytes with values worked out here. Each load needs a fresh boot,
 * as the machine's memory decides the store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/samples.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "tests/stored_sample.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

const char* const kConventional = "xms=0";
const char* const kEmsOnly = "xms=0,ems=4M";
const char* const kXms = "";

TEST(SampleConversions, Rules) {
  Bytes unsignedBytes = {0x00, 0x7F, 0x80, 0xFF};
  // The count is in bytes at both widths: 4 here, 6 for the three words below. Conversion flips
  // the top bit of each value.
  ConvertUnsigned(unsignedBytes.data(), 4, 8);
  EXPECT_EQ(unsignedBytes, (Bytes{0x80, 0xFF, 0x00, 0x7F}));
  // Unsigned 16-bit words 0x0000, 0x8001 and 0xFFFF are the signed -32768, 1 and 32767.
  Bytes unsignedWords = {0x00, 0x00, 0x01, 0x80, 0xFF, 0xFF};
  ConvertUnsigned(unsignedWords.data(), 6, 16);
  EXPECT_EQ(unsignedWords, (Bytes{0x00, 0x80, 0x01, 0x00, 0xFF, 0x7F}));

  // Running sums modulo 256: 10 + 250 = 260 gives 4, then 4 + 0x80 = 0x84 and 0x84 + 1 = 0x85.
  Bytes delta8 = {10, 250, 0x80, 1};
  DecodeDelta8(delta8.data(), 4);
  EXPECT_EQ(delta8, (Bytes{10, 4, 0x84, 0x85}));

  Bytes delta16 = {0x00, 0x12, 0x34, 0xF0, 0xFF, 0xFF, 0x99};  // odd count: the last byte stays
  Bytes narrowed = delta16;
  // The words 0x1200, 0xF034 and 0xFFFF sum up to 0x1200, 0x0234 and 0x0233, each wrapping at 16
  // bits.
  DecodeDelta16(delta16.data(), 7);
  EXPECT_EQ(delta16, (Bytes{0x00, 0x12, 0x34, 0x02, 0x33, 0x02, 0x99}));
  // The sum must be kept at 16 bits and narrowed afterwards. Adding up the high bytes alone would
  // lose the carries and give 0x01 as the third byte instead of 0x02. The results are packed at
  // the front, so only three bytes are compared.
  DecodeDelta16To8(narrowed.data(), 7);
  EXPECT_EQ(Bytes(narrowed.begin(), narrowed.begin() + 3), (Bytes{0x12, 0x02, 0x02}));
}

class SampleLoading : public ::testing::Test {
 protected:
  void Boot(const char* machine) {
    std::string error;
    platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
  }
  void Load(const char* machine, const xmfix::Module& m) {
    Boot(machine);
    PlayerLoadModule(xmfix::WriteTemp(xmfix::Build(m)));
    ASSERT_EQ(PlayerErrorText(PlayerError), "") << machine;
  }
  // The bytes of sample s as the mixer reads them, tail included.
  static Bytes Stored(int s, uint32_t extra = kSampleTailBytes) { return storedsample::Bytes(s, extra); }
  // Any loop length but 0 marks the sample as looped in the file. Where a test then finds loopMode
  // 0, the loader has turned the loop off.
  static xmfix::Module OneSample(std::vector<int8_t> values, uint32_t loopStart = 0, uint32_t loopLength = 0) {
    xmfix::Sample s;
    s.data = xmfix::Delta8(values);
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.type = loopLength ? 1 : 0;
    return xmfix::WithSample(s);
  }
  // Stops at the first wrong value of one store, and returns to the loop over the stores.
  template <typename T>
  static void ExpectValues(const std::vector<T>& got, const std::vector<T>& want) {
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
  }
  static std::vector<int8_t> Ramp(size_t n) {
    std::vector<int8_t> v(n);
    // i * 7 alone repeats every 256 bytes. The second term shifts each block by one, so data
    // misplaced by 256 bytes shows: byte 0 is 0 and byte 256 is 1.
    for (size_t i = 0; i < n; ++i) v[i] = int8_t(i * 7 + i / 256);
    return v;
  }
  void ExpectSameSamplesInEveryStore(const std::string& file);
};

// 70000 bytes pass the limit of 64000 that holds outside XMS. The stored bytes must be the start
// of the sample, and the flag must tell of the cut.
TEST_F(SampleLoading, LongSampleIsCutOutsideXms) {
  for (const char* machine : {kConventional, kEmsOnly, kXms}) {
    Load(machine, OneSample(Ramp(70000)));
    const bool xms = sampleStore->xms;
    EXPECT_EQ(song->samples[0].storedLength, xms ? 70000 : 64000) << machine;
    EXPECT_EQ(song->samplesTruncated, !xms) << machine;
    Bytes got = Stored(0, 0);
    std::vector<int8_t> want = Ramp(size_t(song->samples[0].storedLength));
    EXPECT_EQ(got, Bytes(want.begin(), want.end())) << machine;
  }
}

TEST_F(SampleLoading, LoopTrimAndTail) {
  std::vector<int8_t> data = Ramp(10000);
  for (const char* machine : {kConventional, kEmsOnly, kXms}) {
    Load(machine, OneSample(data, 2000, 3000));
    const SampleHeader& h = song->samples[0];
    // The loop ends at 2000 + 3000, and the 5000 bytes after it are never played, so they are not
    // stored.
    EXPECT_EQ(h.storedLength, 5000);
    EXPECT_EQ(h.loopMode, 1);
    Bytes got = Stored(0);
    // The 512 bytes after the end repeat the loop from its start, so reading past the end gives
    // what the loop would play.
    EXPECT_EQ(Bytes(got.begin() + 5000, got.end()), Bytes(data.begin() + 2000, data.begin() + 2512)) << machine;
    // In XMS the addresses are linear. Elsewhere the end and loop addresses are offsets, to be
    // compared with the low word of the sample's address.
    uint32_t base = sampleStore->xms ? h.address : (h.address & 0xFFFF);
    EXPECT_EQ(h.endAddress - base, 5000u) << machine;
    EXPECT_EQ(h.loopAddress - base, 2000u) << machine;
  }
}

TEST_F(SampleLoading, PreparationCases) {
  struct Case {
    const char* what;
    uint32_t length, loopStart, loopLength;
    int32_t stored, loopLengthAfter;
    uint16_t loopMode;
  };
  // A playing loop that starts after 0 cuts the data at its end, while one from 0 leaves all 1000
  // bytes. Clamping keeps the start and shortens the length: 1000 - 600 = 400. In the last case
  // the loop end, 10 + 0xFFFFFFF0, is -6 as a signed number and would pass a signed comparison
  // with 1000; the length must become 1000 - 10 = 990.
  const Case cases[] = {
      {"loop length 2 with a start plays once, cut after it", 1000, 100, 2, 102, 2, 0},
      {"loop length 2 from the start plays once, whole", 1000, 0, 2, 1000, 2, 0},
      {"loop from 0 keeps the data", 1000, 0, 500, 1000, 500, 1},
      {"loop beyond the end is clamped", 1000, 600, 1000, 1000, 400, 1},
      {"loop starting after the end is no loop", 1000, 1500, 100, 1000, 100, 0},
      {"a loop of wrapping garbage is clamped without wrapping", 1000, 10, 0xFFFFFFF0u, 1000, 990, 1},
  };
  for (const Case& c : cases) {
    Load(kXms, OneSample(Ramp(c.length), c.loopStart, c.loopLength));
    const SampleHeader& h = song->samples[0];
    EXPECT_EQ(h.storedLength, c.stored) << c.what;
    EXPECT_EQ(h.loopLength, c.loopLengthAfter) << c.what;
    EXPECT_EQ(h.loopMode, c.loopMode) << c.what;
  }
}

TEST_F(SampleLoading, ShortLoopRepeatsThroughTheTailAndOneShotsEndInSilence) {
  Load(kConventional, OneSample({1, 2, 3, 4, 5, 6, 7}, 4, 3));
  Bytes got = Stored(0);
  ASSERT_EQ(got.size(), 7u + 512);
  // The loop is shorter than the tail and has to be laid down again and again: bytes 7, 8, 9 and
  // 10 hold 5, 6, 7 and 5.
  for (size_t i = 7; i < got.size(); ++i) ASSERT_EQ(got[i], 5 + (i - 7) % 3) << i;
  Load(kConventional, OneSample({9, 9, 9}));
  got = Stored(0);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 3), (Bytes{9, 9, 9}));
  // Without a loop the tail is zeros, so reading past the end gives silence.
  EXPECT_EQ(Bytes(got.begin() + 3, got.end()), Bytes(512, 0));
}

TEST_F(SampleLoading, SixteenBitDeltaIsHalvedOutsideXms) {
  std::vector<int16_t> values(10000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 1234);
  xmfix::Sample s;
  s.data = xmfix::Delta16(values);
  s.type = 0x10;
  for (const char* machine : {kEmsOnly, kXms}) {
    Load(machine, xmfix::WithSample(s));
    const SampleHeader& h = song->samples[0];
    Bytes got = Stored(0, 0);
    if (sampleStore->xms) {
      EXPECT_EQ(h.bits, 16);
      EXPECT_EQ(h.storedLength, 20000);
      EXPECT_TRUE(song->all16Bit);
      std::vector<int16_t> wide(values.size());
      // Words are stored low byte first.
      for (size_t i = 0; i < values.size(); ++i) wide[i] = int16_t(got[2 * i] | got[2 * i + 1] << 8);
      ExpectValues(wide, values);
    } else {
      EXPECT_EQ(h.bits, 8);
      EXPECT_EQ(h.storedLength, 10000);
      // length keeps the size in the file; only storedLength and bits tell that the data was
      // halved.
      EXPECT_EQ(h.length, 20000);
      EXPECT_FALSE(song->all16Bit);
      Bytes high(values.size());
      // The 8-bit stores keep the high byte of the decoded value, without rounding. The cast to
      // unsigned makes the shift a plain bit move.
      for (size_t i = 0; i < values.size(); ++i) high[i] = uint8_t(uint16_t(values[i]) >> 8);
      ExpectValues(got, high);
    }
  }
}

// A file cut inside sample 3 loads: the rest of sample 3 and every later sample are silence.
TEST_F(SampleLoading, TruncatedFileReadsAsSilence) {
  xmfix::Module m;
  xmfix::Instrument ins;
  for (int k = 0; k < 5; ++k) {
    xmfix::Sample s;
    // Every sample is a constant, 10 to 14, so a stored byte tells which sample it came from.
    s.data = xmfix::Delta8(std::vector<int8_t>(1000, int8_t(10 + k)));
    ins.samples.push_back(s);
    ins.noteMap[k] = uint8_t(k);
  }
  m.instruments = {ins};
  Bytes file = xmfix::Build(m);
  file.resize(file.size() - 1500);  // sample 4 and half of sample 3 are missing
  for (const char* machine : {kConventional, kEmsOnly, kXms}) {
    Boot(machine);
    PlayerLoadModule(xmfix::WriteTemp(file));
    // Checked here rather than through Load, so that a failing store is skipped and the next is
    // still tried.
    if (PlayerError != 0) {
      ADD_FAILURE() << "PlayerError " << PlayerError << " on " << machine;
      continue;
    }
    EXPECT_EQ(Stored(2, 0), Bytes(1000, 12)) << machine;
    Bytes third = Stored(3, 0);
    EXPECT_EQ(Bytes(third.begin(), third.begin() + 500), Bytes(500, 13)) << machine;
    // The silence has to be made after decoding. The deltas of a constant are 0 after the first,
    // so zeros put in place of the missing ones would decode to 13 again.
    EXPECT_EQ(Bytes(third.begin() + 500, third.end()), Bytes(500, 0)) << machine;
    EXPECT_EQ(Stored(4, 0), Bytes(1000, 0)) << machine;
    // fileEnd counts the missing data too and so lies beyond the real size.
    EXPECT_GT(song->fileEnd, song->fileSize + 8);
  }
}

// An 8-bit sample over 64000 bytes would make the comparison of the stores fail, because it is cut
// outside XMS. The corpus directory must exist, as the iterator throws otherwise; the demo song is
// optional.
std::vector<std::string> SongFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(QUORV_CORPUS_DIR)) {
    if (e.path().extension() == ".xm") files.push_back(e.path().string());
  }
  std::string demo = std::string(QUORV_DATA_DIR) + "/demomus.xm";
  if (std::filesystem::exists(demo)) files.push_back(demo);
  return files;
}

// Every XM loads on the XMS, the EMS-only and the conventional machine, with the same 8-bit data.
// A load that fails ends the comparison of its own file (the stores are compared with the first),
// not of the other files.
void SampleLoading::ExpectSameSamplesInEveryStore(const std::string& file) {
  std::vector<Bytes> reference;
  // XMS has to come first: its samples fill the reference that the other two are held against.
  for (const char* machine : {kXms, kEmsOnly, kConventional}) {
    Boot(machine);
    PlayerLoadModule(file);
    ASSERT_EQ(PlayerErrorText(PlayerError), "") << file << " on " << machine;
    for (int s = 0; s < song->sampleCount; ++s) {
      Bytes got = Stored(s);
      if (sampleStore->xms && song->samples[s].bits == 16) {
        Bytes high;  // what the 8-bit stores keep of a 16-bit sample
        for (size_t i = 1; i < size_t(song->samples[s].storedLength); i += 2) high.push_back(got[i]);
        got = high;
      } else {
        // Drops the tail, which Stored returns with the sample.
        got.resize(size_t(song->samples[s].storedLength));
      }
      // This compares pointers, which works because the loop runs over the constants themselves.
      if (machine == kXms) reference.push_back(got);
      else EXPECT_EQ(got, reference[size_t(s)]) << file << " sample " << s << " on " << machine;
    }
  }
}

TEST_F(SampleLoading, EveryStoreHoldsTheSameSamples) {
  auto files = SongFiles();
  // Without this an empty corpus would pass with nothing compared.
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) ExpectSameSamplesInEveryStore(file);
}

}  // namespace
