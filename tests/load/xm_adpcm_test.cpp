// XM samples marked 0xAD in the header's reserved byte: 8-bit mono ones are 4-bit ADPCM, decoded
// when loaded in every store into the sample itself, and the file goes on after their packed bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/profile.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "tests/load/adpcm_sample.h"
#include "tests/stored_sample.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using adpcmsample::Bytes;

constexpr uint8_t kAdpcmMark = 0xAD;

void Boot(const std::string& machine) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

std::string Load(const Bytes& file) {
  PlayerLoadModule(xmfix::WriteTemp(file));
  return PlayerErrorText(PlayerError);
}

xmfix::Sample Plain(const std::vector<int8_t>& values) {
  xmfix::Sample s;
  s.data = xmfix::Delta8(values);
  return s;
}

// Instrument 1: nine packed frames (the last nibble is past the length) and a plain sample;
// instrument 2: a plain sample, whose header is found only when the packed size is stepped over.
xmfix::Module PackedThenPlain() {
  xmfix::Sample packed;
  packed.reserved = kAdpcmMark;
  packed.length = 9;
  packed.data = adpcmsample::Packed();
  xmfix::Module m = xmfix::WithSample(packed);
  m.instruments[0].samples.push_back(Plain({10, 20, -30, 40}));
  m.instruments[0].noteMap[50] = 1;
  xmfix::Instrument second;
  second.samples = {Plain({-1, 2, -3})};
  m.instruments.push_back(second);
  return m;
}

TEST(XmAdpcm, DecodedInEveryStoreAndTheFileReadOnAfterThePackedBytes) {
  struct Case {
    const char* what;
    size_t cutBy;  // bytes taken from the end of the file
    int samples;
    Bytes first, second;
  };
  // The second instrument's header and data take 263 + 40 + 3 bytes, the plain sample 4 more.
  const Case cases[] = {
      {"whole file", 0, 3, Bytes(adpcmsample::kDecoded.begin(), adpcmsample::kDecoded.end() - 1),
       Bytes{10, 20, 0xE2, 40}},
      {"cut after two bytes of nibbles", 306 + 4 + 3, 2, adpcmsample::DecodedThenSilence(4, 9), Bytes(4, 0)},
  };
  for (const char* machine : {"xms=0", "xms=0,ems=4M", ""}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(machine) + ", " + c.what);
      Boot(machine);
      Bytes file = xmfix::Build(PackedThenPlain());
      file.resize(file.size() - c.cutBy);
      ASSERT_EQ(Load(file), "");
      ASSERT_EQ(song->sampleCount, c.samples);
      EXPECT_EQ(song->samples[0].length, 9);
      EXPECT_EQ(storedsample::Bytes(0), c.first);
      EXPECT_EQ(storedsample::Bytes(1), c.second);
      if (c.samples == 3) {
        EXPECT_EQ(storedsample::Bytes(2), (Bytes{0xFF, 2, 0xFD}));
        EXPECT_EQ(song->fileEnd, int32_t(file.size()));
      }
    }
  }
}

// The mark on a 16-bit or a stereo sample, or on an empty one, packs nothing: the data is read
// as the sample type says and the file goes on after it.
TEST(XmAdpcm, TheMarkOnlyPacksAnEightBitMonoSampleWithFrames) {
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<uint8_t> data;
    Bytes stored;
  };
  const Case cases[] = {
      {"16-bit", 0x10, xmfix::Delta16({0x1234, -2}), Bytes{0x34, 0x12, 0xFE, 0xFF}},
      {"stereo", 0x20, xmfix::Delta8({1, 2, -3, 4}), Bytes{1, 2, 0xFD, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boot("");
    xmfix::Sample s;
    s.reserved = kAdpcmMark;
    s.type = c.type;
    s.data = c.data;
    xmfix::Module m = xmfix::WithSample(s);
    xmfix::Sample empty;
    empty.reserved = kAdpcmMark;
    xmfix::Instrument second;
    second.samples = {empty, Plain({5, 6})};
    second.noteMap[50] = 1;
    m.instruments.push_back(second);
    const Bytes file = xmfix::Build(m);
    ASSERT_EQ(Load(file), "");
    EXPECT_EQ(storedsample::Bytes(0), c.stored);
    ASSERT_EQ(song->sampleCount, 3);
    EXPECT_EQ(storedsample::Bytes(2), (Bytes{5, 6}));
    EXPECT_EQ(song->fileEnd, int32_t(file.size()));
  }
}

}  // namespace
