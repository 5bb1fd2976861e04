// MOD samples whose data starts with the mark "ADPCM": decoded when loaded in every store, the
// samples after them read from where the packed bytes end, and a cut file loading what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod_test_support.h"
#include "platform/machine.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "tests/load/adpcm_sample.h"
#include "tests/stored_sample.h"

namespace {

using namespace zrv;
using adpcmsample::Bytes;

const char* const kStores[] = {"xms=0", "xms=0,ems=4M", ""};
using modtest::kPeriodC4;
constexpr size_t kSamplesAt = 1084 + 1024;  // after the header and one 4-channel pattern

// Sample 1: ten frames packed as "ADPCM", the table and five bytes of nibbles; sample 2: plain.
const Bytes kPlain = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

modfix::Module AdpcmThenPlain() {
  modfix::Module m;
  modfix::Sample packed;
  packed.lengthWords = 5;
  packed.data = {'A', 'D', 'P', 'C', 'M'};
  const Bytes body = adpcmsample::Packed();
  packed.data.insert(packed.data.end(), body.begin(), body.end());
  modfix::Sample plain;
  plain.data = kPlain;
  m.samples = {packed, plain};
  m.cells = {modfix::Cell{0, 0, 0, 1, kPeriodC4}, modfix::Cell{0, 0, 1, 2, kPeriodC4}};
  return m;
}

struct CutCase {
  const char* what;
  size_t cutTo;
  Bytes first, second;
  size_t fileEnd;
};

TEST(ModAdpcm, DecodedInEveryStoreWithTheNextSampleWhereThePackedBytesEnd) {
  const size_t packedEnd = kSamplesAt + 5 + 16 + 5;
  const CutCase cases[] = {
      {"whole file", SIZE_MAX, adpcmsample::kDecoded, kPlain, packedEnd + 6},
      {"cut after two bytes of nibbles", kSamplesAt + 5 + 16 + 2, adpcmsample::DecodedThenSilence(4, 10), Bytes(6, 0),
       packedEnd + 6},
      {"cut inside the table", kSamplesAt + 5 + 9, Bytes(10, 0), Bytes(6, 0), packedEnd + 6},
      // Three bytes of the mark are no mark: plain data of ten bytes, then the second sample.
      {"cut inside the mark", kSamplesAt + 3, Bytes{'A', 'D', 'P', 0, 0, 0, 0, 0, 0, 0}, Bytes(6, 0),
       kSamplesAt + 10 + 6},
      {"cut where the samples start", kSamplesAt, Bytes(10, 0), Bytes(6, 0), kSamplesAt + 10 + 6},
  };
  for (const char* machine : kStores) {
    for (const CutCase& c : cases) {
      SCOPED_TRACE(std::string(machine) + ", " + c.what);
      modtest::Boot(machine);
      modfix::Module m = AdpcmThenPlain();
      m.cutTo = c.cutTo;
      ASSERT_EQ(modtest::Load(m), "");
      EXPECT_EQ(song->samples[0].length, 10);
      EXPECT_EQ(song->samples[0].storedLength, 10);
      EXPECT_EQ(storedsample::Bytes(0), c.first);
      EXPECT_EQ(storedsample::Bytes(1), c.second);
      EXPECT_EQ(song->fileEnd, int32_t(c.fileEnd));
    }
  }
}

}  // namespace
