// Where a song ends: after its last row under song-end mode 1, where it comes back to a state it
// had when only its pattern loops bring it back, and seeks into songs that play for ever.
#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/api/render_all.h"
#include "tests/load/xm_fixture.h"

namespace {

using apitest::RenderAll;

// Packed XM cells of a two-channel song whose instrument 1 plays a looped square wave.
using Cells = std::vector<uint8_t>;
const Cells kEmpty = {0x80};
Cells Note() { return {0x83, 49, 1}; }  // C-4, instrument 1
Cells Fx(uint8_t effect, uint8_t parameter) { return {0x98, effect, parameter}; }
Cells NoteFx(uint8_t effect, uint8_t parameter) { return {0x9B, 49, 1, effect, parameter}; }
constexpr uint8_t kJump = 0x0B, kBreak = 0x0D, kExtended = 0x0E;

// Rows of {channel 0, channel 1}.
xmfix::Pattern PatternOf(const std::vector<std::pair<Cells, Cells>>& rows) {
  xmfix::Pattern p{uint16_t(rows.size()), {}};
  for (const auto& [left, right] : rows) {
    p.data.insert(p.data.end(), left.begin(), left.end());
    p.data.insert(p.data.end(), right.begin(), right.end());
  }
  return p;
}

std::vector<uint8_t> Song(std::vector<xmfix::Pattern> patterns, std::vector<uint8_t> orders) {
  std::vector<int8_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 60 : -60;
  xmfix::Sample s;
  s.data = xmfix::Delta8(square);
  s.loopLength = uint32_t(square.size());
  s.type = 1;  // forward loop
  xmfix::Module m = xmfix::WithSample(s);
  m.channels = 2;
  m.patterns = std::move(patterns);
  m.songLength = uint16_t(orders.size());
  m.orders = std::move(orders);
  return xmfix::Build(m);
}

zrv::Player Load(const std::vector<uint8_t>& bytes, const zrv::Settings& s = {}) {
  return zrv::Player::FromMemory(bytes.data(), bytes.size(), s);
}

// Two orders; the last row starts the only note and holds B00, a jump back that mode 1 ignores.
std::vector<uint8_t> OnlyTheLastRowSounds() {
  xmfix::Pattern silent = PatternOf({{kEmpty, kEmpty}, {kEmpty, kEmpty}, {kEmpty, kEmpty}, {kEmpty, kEmpty}});
  xmfix::Pattern last = PatternOf({{kEmpty, kEmpty}, {kEmpty, kEmpty}, {kEmpty, kEmpty}, {NoteFx(kJump, 0), kEmpty}});
  return Song({silent, last}, {0, 1});
}

constexpr size_t kBlockFrames = 16;

TEST(SongEnd, ModeOneEndsAfterTheLastRowHasPlayedItsTicks) {
  const std::vector<uint8_t> song = OnlyTheLastRowSounds();
  zrv::Settings lastRow;
  lastRow.songEnd = zrv::SongEnd::AtLastRow;
  zrv::Player ends = Load(song, lastRow);
  const std::vector<int16_t> heard = RenderAll(ends, 10 * 44100);
  ASSERT_TRUE(ends.Ended());
  const auto first = std::find_if(heard.begin(), heard.end(), [](int16_t x) { return x != 0; });
  ASSERT_NE(first, heard.end()) << "the last row was never heard";
  // The song lasts 54 ticks: 5 before its first row is read, then 8 rows of 6. The last row's are a
  // ninth of them; rows start at a block's first frame, and the note ramps up from silence in it.
  const size_t frames = heard.size() / 2, lastRowFrames = frames - size_t(first - heard.begin()) / 2;
  EXPECT_NEAR(double(lastRowFrames), double(frames) / 9, double(2 * kBlockFrames));
  EXPECT_NEAR(ends.Describe().seconds, double(heard.size() / 2) / ends.Rate(), 1.0 / ends.Rate());

  // Mode 0 takes the jump back and ends there, at the row tick after the same last row.
  zrv::Player jumpsBack = Load(song);
  EXPECT_TRUE(RenderAll(jumpsBack, 10 * 44100) == heard);
}

// Order 0 has two rows; order 1 sets the loop's start on its row 0 and loops back from its row 2,
// where a break on the other channel forgets the loop, so that E60 sets it again: rows 1:0 1:1 1:2
// for ever, in the same state each time.
std::vector<uint8_t> LoopsForEver() {
  xmfix::Pattern intro = PatternOf({{Note(), kEmpty}, {kEmpty, kEmpty}});
  xmfix::Pattern loop = PatternOf({{Fx(kExtended, 0x60), Note()},
                                   {kEmpty, kEmpty},
                                   {Fx(kExtended, 0x61), Fx(kBreak, 0)},
                                   {kEmpty, kEmpty}});
  return Song({intro, loop}, {0, 1});
}

// The same rows and notes without loops: order 1's rows plays times over, then the song wraps.
std::vector<uint8_t> PlaysStraight(int times) {
  xmfix::Pattern intro = PatternOf({{Note(), kEmpty}, {kEmpty, kEmpty}});
  xmfix::Pattern rows = PatternOf({{kEmpty, Note()}, {kEmpty, kEmpty}, {kEmpty, kEmpty}});
  std::vector<uint8_t> orders = {0};
  orders.insert(orders.end(), size_t(times), 1);
  return Song({intro, rows}, orders);
}

TEST(SongEnd, ASongThatLoopsForEverByItsLoopsEndsWhereItsStateRepeats) {
  for (int repeat : {0, 1, 3}) {
    SCOPED_TRACE("repeat " + std::to_string(repeat));
    zrv::Settings s;
    s.repeat = repeat;
    zrv::Player straight = Load(PlaysStraight(repeat + 1));
    const std::vector<int16_t> expected = RenderAll(straight);
    ASSERT_TRUE(straight.Ended());
    zrv::Player looping = Load(LoopsForEver(), s);
    EXPECT_TRUE(RenderAll(looping, expected.size() / 2 + 44100) == expected);
    EXPECT_TRUE(looping.Ended());
    EXPECT_EQ(looping.Describe().seconds, straight.Describe().seconds);
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A song that plays for ever: a seek lands on the row a render from the start plays there, and a
// seek a billion seconds on lands in the cycle and plays on.
TEST(SongEnd, ASeekIntoASongThatPlaysForEverLandsInItsCycle) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int songEnd, repeat;
    double seconds;
  };
  const std::vector<uint8_t> loops = LoopsForEver();
  const std::vector<uint8_t> jumpsBack = ReadFile(std::string(QUORV_CORPUS_DIR) + "/ponylips.mod");
  ASSERT_FALSE(jumpsBack.empty());
  const Case cases[] = {
      {"loops, repeat -1", loops, 0, -1, 100},
      {"loops, mode 1", loops, 1, 0, 100},
      {"loops, mode 2", loops, 2, 0, 100},
      {"jumps back, repeat -1", jumpsBack, 0, -1, 400},
      {"jumps back, mode 2", jumpsBack, 2, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zrv::Settings s;
    s.songEnd = zrv::SongEnd(c.songEnd);
    s.repeat = c.repeat;
    zrv::Player sought = Load(c.bytes, s);
    EXPECT_TRUE(std::isinf(sought.Describe().seconds));
    sought.SeekSeconds(c.seconds);
    const zrv::Position landed = sought.Where();
    EXPECT_NEAR(landed.seconds, c.seconds, 0.01);
    // The same frames rendered from the start reach the same row.
    zrv::Player rendered = Load(c.bytes, s);
    const size_t frames = size_t(std::llround(landed.seconds * rendered.Rate()));
    ASSERT_EQ(RenderAll(rendered, frames).size(), 2 * frames);
    const zrv::Position there = rendered.Where();
    EXPECT_EQ(landed.order, there.order);
    EXPECT_EQ(landed.row, there.row);
    EXPECT_EQ(sought.RowsPlayed(), rendered.RowsPlayed());

    sought.SeekSeconds(1e9);
    // A seek counts the mixer's frames, which may be a few a second off the card's Rate().
    EXPECT_NEAR(sought.Where().seconds, 1e9, 1e9 / 1000);
    EXPECT_FALSE(sought.Ended());
    EXPECT_EQ(RenderAll(sought, 4096).size(), 2 * 4096u);
    if (c.bytes == loops) {
      EXPECT_EQ(sought.Where().order, 1);
      EXPECT_LE(sought.Where().row, 2);
    }
  }
}

}  // namespace
