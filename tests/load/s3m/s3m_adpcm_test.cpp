// S3M samples stored as 4-bit ADPCM (pack byte 4): decoded when loaded into signed 8-bit data of
// the sample's length in every store, with the file's smaller size where the loader records it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "s3m_fixture.h"
#include "tests/stored_sample.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

const char* const kStores[] = {"xms=0", "xms=0,ems=4M", ""};

// Deltas 0, 1, 2, 4, ..., 64, then -1, -2, ..., -128.
const Bytes kTable = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40,
                      0xFF, 0xFE, 0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80};
// Seven frames, low nibble first: +64 +64 (wraps to -128), -128 (wraps to 0), -2, +1, +0, -16; the
// last byte's high nibble is past the length.
const Bytes kNibbles = {0x77, 0x9F, 0x01, 0x5C};
const Bytes kDecoded = {0x40, 0x80, 0x00, 0xFE, 0xFF, 0xFF, 0xEF};

void Boot(const char* machine) {
  std::string error;
  platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
}

std::string Load(const std::vector<uint8_t>& bytes) {
  PlayerLoadModule(s3mfix::WriteTemp(bytes));
  return PlayerErrorText(PlayerError);
}

s3mfix::Module AdpcmSample(uint32_t frames, const Bytes& nibbles) {
  s3mfix::Module m;
  s3mfix::Sample s;
  s.pack = 4;
  s.length = frames;
  s.data = kTable;
  s.data.insert(s.data.end(), nibbles.begin(), nibbles.end());
  m.samples = {s};
  m.patterns = {s3mfix::PatternOf({s3mfix::Cell{0, 0, s3mfix::Note(4, 0), 1}})};
  return m;
}

Bytes Stored() { return storedsample::Bytes(0); }

TEST(S3mAdpcm, FramesAreDecodedInEveryStoreAndStaySignedWhateverTheSampleFormat) {
  for (const char* machine : kStores) {
    for (uint16_t format : {uint16_t(1), uint16_t(2)}) {
      SCOPED_TRACE(std::string(machine) + " format " + std::to_string(format));
      Boot(machine);
      s3mfix::Module m = AdpcmSample(7, kNibbles);
      m.sampleFormat = format;
      const Bytes file = s3mfix::Build(m);
      if (const std::string error = Load(file); !error.empty()) {
        ADD_FAILURE() << "load: " << error;
        continue;
      }
      const SampleHeader& h = song->samples[0];
      EXPECT_EQ(h.length, 7);
      EXPECT_EQ(h.storedLength, 7);
      EXPECT_EQ(Stored(), kDecoded);
      // The file ends with the table and four bytes of nibbles, padded to 16 bytes by the fixture.
      EXPECT_EQ(song->fileEnd, int32_t(file.size()) - 12);
    }
  }
}

// 140000 frames of +1 each: the packed bytes take two pieces through the temporary buffer in XMS,
// and outside XMS the stored part is cut at 64000 frames as any sample is.
TEST(S3mAdpcm, ALongSampleDecodesAcrossPiecesAndIsCutOutsideXms) {
  constexpr uint32_t kFrames = 140000;
  for (const char* machine : kStores) {
    SCOPED_TRACE(machine);
    Boot(machine);
    if (const std::string error = Load(s3mfix::Build(AdpcmSample(kFrames, Bytes(kFrames / 2, 0x11)))); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    const Bytes stored = Stored();
    EXPECT_EQ(stored.size(), sampleStore->xms ? kFrames : 64000u);
    size_t wrong = 0;
    for (size_t i = 0; i < stored.size(); ++i) wrong += stored[i] != uint8_t(i + 1);
    EXPECT_EQ(wrong, 0u);
  }
}

// A file cut inside the nibbles: the frames it holds decode, the rest is silence.
TEST(S3mAdpcm, ACutFileDecodesTheFramesItHolds) {
  for (const char* machine : kStores) {
    SCOPED_TRACE(machine);
    Boot(machine);
    Bytes file = s3mfix::Build(AdpcmSample(7, kNibbles));
    file.resize(file.size() - 12 - 2);  // the padding and two bytes of nibbles go
    if (const std::string error = Load(file); !error.empty()) {
      ADD_FAILURE() << "load: " << error;
      continue;
    }
    EXPECT_EQ(Stored(), (Bytes{0x40, 0x80, 0x00, 0xFE, 0, 0, 0}));
  }
}

}  // namespace
