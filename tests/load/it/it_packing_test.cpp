// IT's compressed samples: hand-assembled bit streams decode to the frames worked out by hand, at 8
// and 16 bits, with width changes of all three kinds, the 2.15 double delta, and streams that end
// early or turn invalid; and a compressed sample loads to the same frames in every store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/it_packing.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "tests/stored_sample.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

// Fields of (width, value), written low bit first as the decoder reads them.
Bytes Stream(const std::vector<std::pair<int, uint32_t>>& fields) {
  Bytes out;
  size_t bit = 0;
  for (auto [width, value] : fields) {
    for (int i = 0; i < width; ++i, ++bit) {
      if (bit / 8 >= out.size()) out.push_back(0);
      out[bit / 8] |= uint8_t(((value >> i) & 1) << (bit % 8));
    }
  }
  return out;
}

Bytes Decode8(const Bytes& stream, uint32_t frames, bool twice, uint32_t* decoded = nullptr) {
  Bytes out(frames, 0xAA);
  const uint32_t n = DecodeItBlock(stream.data(), stream.size(), out.data(), frames, 8, twice);
  if (decoded) *decoded = n;
  return out;
}

// 8 bits, from width 9: +5, -3 (0x0FD); 0x103 names width 4. Width 4: +7, -1, then 8 (its top bit
// alone) and 3 bits of 5 name width 7 (6 is not below 4: one more). Width 7: 0x7E is -2; 59 + 7
// (above the border (0xFF >> 2) - 4 = 59) names width 8 (7 is not below 7). Width 8: 0x84 lies above
// the window 124..131 and is -124; 125 names width 2. Width 2: 3 is -1; 2 and 3 bits of 7 name 9.
TEST(ItPacking, EightBitDeltasThroughEveryKindOfWidthChange) {
  const Bytes stream = Stream({{9, 5}, {9, 0x0FD}, {9, 0x103}, {4, 7}, {4, 0xF}, {4, 8}, {3, 5}, {7, 0x7E}, {7, 66},
                               {8, 0x84}, {8, 125}, {2, 3}, {2, 2}, {3, 7}, {9, 1}});
  uint32_t decoded = 0;
  EXPECT_EQ(Decode8(stream, 8, false, &decoded), (Bytes{5, 2, 9, 8, 6, 0x8A, 0x89, 0x8A}));
  EXPECT_EQ(decoded, 8u);
}

// IT 2.15 sums the running sum once more: deltas 1, 1, 1 give 1, 3, 6.
TEST(ItPacking, TheDoubleDeltaSumsTheRunningSumAgain) {
  const Bytes stream = Stream({{9, 1}, {9, 1}, {9, 1}});
  EXPECT_EQ(Decode8(stream, 3, true), (Bytes{1, 3, 6}));
  EXPECT_EQ(Decode8(stream, 3, false), (Bytes{1, 2, 3}));
}

// A stream that runs out, or names width 0 (0x1FF at width 9), leaves the rest of the block silent.
TEST(ItPacking, AStreamThatEndsOrTurnsInvalidLeavesTheRestSilent) {
  struct Case {
    const char* what;
    Bytes stream;
    uint32_t decoded;
    Bytes frames;
  } cases[] = {
      {"ends", Stream({{9, 5}, {9, 3}}), 2, {5, 8, 0, 0}},
      {"width 0", Stream({{9, 1}, {9, 0x1FF}, {9, 1}}), 1, {1, 0, 0, 0}},
      {"empty", Bytes{}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    uint32_t decoded = 99;
    EXPECT_EQ(Decode8(c.stream, 4, false, &decoded), c.frames) << c.what;
    EXPECT_EQ(decoded, c.decoded) << c.what;
  }
}

// 16 bits, from width 17: +0x1234; 0x1000F names width 16 ((0x0F + 1) & 0xFF). Width 16: 0xFFFE is
// -2; 32759 + 4 (above the border (0xFFFF >> 1) - 8) names width 4. Width 4: -2, +1, then 8 and 4
// bits of 15 name width 17. Width 17: +0x100.
TEST(ItPacking, SixteenBitDeltasBecomeLittleEndianFrames) {
  const Bytes stream =
      Stream({{17, 0x1234}, {17, 0x1000F}, {16, 0xFFFE}, {16, 32759 + 4}, {4, 0xE}, {4, 1}, {4, 8}, {4, 15}, {17, 0x100}});
  Bytes out(10, 0xAA);
  EXPECT_EQ(DecodeItBlock(stream.data(), stream.size(), out.data(), 5, 16, false), 5u);
  EXPECT_EQ(out, (Bytes{0x34, 0x12, 0x32, 0x12, 0x30, 0x12, 0x31, 0x12, 0x31, 0x13}));
}

const char* const kStores[] = {"xms=0", "xms=0,ems=4M", ""};

void Boot(const char* machine) {
  std::string error;
  platform::Boot(*platform::ParseProfile(machine, error), platform::TimeMode::Virtual);
}

// A block: its length word, then the stream.
Bytes Block(const Bytes& stream) {
  Bytes b(2 + stream.size());
  b[0] = uint8_t(stream.size());
  b[1] = uint8_t(stream.size() >> 8);
  std::copy(stream.begin(), stream.end(), b.begin() + 2);
  return b;
}

itfix::Module PackedSample(const Bytes& data, uint32_t frames, uint8_t flags, uint8_t convert) {
  itfix::Module m;
  itfix::Sample s;
  s.flags = uint8_t(flags | 8);
  s.convert = convert;
  s.length = frames;
  s.data = data;
  m.samples = {s};
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  return m;
}

std::string Load(const itfix::Module& m) {
  PlayerLoadModule(itfix::WriteTemp(itfix::Build(m)));
  return PlayerErrorText(PlayerError);
}

// 32770 frames of +1 deltas: the first block holds 32768 of them and the second starts its sums
// again, so frame 32768 is 1 as frame 0 is.
TEST(ItPackedSamples, BlocksDecodeInEveryStoreEachFromASumOfZero) {
  constexpr uint32_t kFrames = 32770;
  const Bytes first = Block(Stream(std::vector<std::pair<int, uint32_t>>(32768, {9, 1})));
  const Bytes second = Block(Stream({{9, 1}, {9, 1}}));
  Bytes data = first;
  data.insert(data.end(), second.begin(), second.end());
  for (const char* machine : kStores) {
    SCOPED_TRACE(machine);
    Boot(machine);
    ASSERT_EQ(Load(PackedSample(data, kFrames, 0, 1)), "");
    const Bytes stored = storedsample::Bytes(0);
    ASSERT_EQ(stored.size(), kFrames);
    size_t wrong = 0;
    for (uint32_t i = 0; i < kFrames; ++i) wrong += stored[i] != uint8_t(i % 32768 + 1);
    EXPECT_EQ(wrong, 0u);
  }
}

// A 16-bit 2.15 sample, and one whose file ends inside its block: what the file holds decodes, the
// rest is silent.
TEST(ItPackedSamples, SixteenBitDoubleDeltasAndACutFile) {
  const Bytes sixteen = Block(Stream({{17, 0x100}, {17, 0x100}, {17, 0x100}}));
  const Bytes cut = Bytes{0x40, 0x00, 0x05, 0x00};  // announces 64 bytes, holds 2: one 9-bit field
  for (const char* machine : kStores) {
    SCOPED_TRACE(machine);
    Boot(machine);
    ASSERT_EQ(Load(PackedSample(sixteen, 3, 2, 1 | 4)), "");
    EXPECT_EQ(storedsample::Bytes(0), (Bytes{0x00, 0x01, 0x00, 0x03, 0x00, 0x06}));
    ASSERT_EQ(Load(PackedSample(cut, 4, 0, 1)), "");
    EXPECT_EQ(storedsample::Bytes(0), (Bytes{5, 0, 0, 0}));
  }
}

}  // namespace
