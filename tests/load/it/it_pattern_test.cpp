// The IT pattern converter: masks given or recalled, fields that repeat the channel's last ones,
// notes, note off, cut and fade, the volume column, the commands, disabled channels, channels
// 32..63, data that ends early, and patterns too big for the packed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/control/load_driver.h"
#include "player/load/it.h"
#include "player/load/load_state.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

class ItPatterns : public ::testing::Test {
 protected:
  // A song with one sample, instrument 1, loaded so that the converter has its instruments.
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    itfix::Module m;
    itfix::Sample s;
    s.data.assign(16, 0x20);
    m.samples = {s};
    m.pans[5] = 0x80 | 32;  // channel 5 disabled
    PlayerLoadModule(itfix::WriteTemp(itfix::Build(m)));
    ASSERT_EQ(PlayerError, 0);
  }
  Bytes Convert(const Bytes& source, int rows) {
    Bytes out(kMaxItPatternBytes + 1, 0xEE);
    out.resize(ConvertItPattern(source.data(), uint32_t(source.size()), out.data(), rows));
    return out;
  }
};

constexpr uint8_t kNote = 0x20, kVolume = 0x40, kEffect = 0x80;

TEST_F(ItPatterns, CellsBecomePackedEntries) {
  struct Case {
    const char* what;
    Bytes source;
    int rows;
    Bytes packed;
  } cases[] = {
      {"a new mask, then the same mask recalled, then every field the last one's",
       {0x81, 0x0F, 60, 1, 32, 1, 3, 0,  0x01, 62, 1, 10, 1, 4, 0,  0x81, 0xF0, 0},
       3,
       {kNote | kVolume | kEffect, 120, 0, 32, kFxSetSpeed, 3, 0,
        kNote | kVolume | kEffect, 124, 0, 10, kFxSetSpeed, 4, 0,
        kNote | kVolume | kEffect, 124, 0, 10, kFxSetSpeed, 4, 0}},
      {"note off, cut and fade (as note off)",
       {0x81, 0x01, 255, 0x82, 0x01, 254, 0x83, 0x01, 130, 0},
       1,
       {kNote | 0, kKeyOff, kNoInstrument, kNote | 1, kItNoteCut, kNoInstrument, kNote | 2, kKeyOff, kNoInstrument, 0}},
      {"the volume column as written: fine up and down, up, down, pan, a portamento; 126 and 213 mean nothing",
       {0x81, 0x04, 68, 0x82, 0x04, 77, 0x83, 0x04, 86, 0x84, 0x04, 99, 0x85, 0x04, 160, 0x87, 0x04, 193,
        0x88, 0x04, 126, 0x89, 0x04, 213, 0},
       1,
       {kVolume | 0, 68, kVolume | 1, 77, kVolume | 2, 86, kVolume | 3, 99, kVolume | 4, 160, kVolume | 6, 193, 0}},
      {"commands: a break row in plain numbers, global volume at IT's 0..128; Q, D (D00 too) and S as written, "
       "their memories are the replayer's; and Z, which the model lacks",
       {0x81, 0x08, 3, 0x0A, 0x82, 0x08, 22, 0x80, 0x83, 0x08, 17, 0x03, 0x84, 0x08, 4, 0x30, 0,
        0x84, 0x08, 4, 0x00, 0x85, 0x08, 19, 0xB1, 0x86, 0x08, 26, 0x40, 0},
       2,
       {kEffect | 0, kFxPatternBreak, 0x10, kEffect | 1, kFxItGlobalVolume, 0x80, kEffect | 2, kFxItCommand + 17, 0x03,
        kEffect | 3, kFxItCommand + 4, 0x30, 0, kEffect | 3, kFxItCommand + 4, 0x00, kEffect | 4, kFxItCommand + 19, 0xB1, 0}},
      {"a disabled channel, an instrument the song lacks (its note goes with it), a channel twice in a row",
       {0x86, 0x03, 60, 1, 0x81, 0x03, 60, 9, 0x82, 0x01, 50, 0x82, 0x01, 52, 0},
       1,
       {kNote | 1, 100, kNoInstrument, 0}},
      {"data that ends early leaves the rest of the rows empty", {0x81, 0x01, 48, 0}, 3, {kNote | 0, 96, kNoInstrument, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.source, c.rows), c.packed) << c.what;
}

TEST_F(ItPatterns, ChannelsPast31TakeTheHighChannelByteUnlessDisabled) {
  // Channels 32, 63 and 31 on one row: the first two after the byte that adds 32.
  EXPECT_EQ(Convert({0xA1, 0x01, 60, 0xC0, 0x01, 62, 0xA0, 0x01, 64, 0}, 1),
            (Bytes{kPackedHighChannels, kNote | 0, 120, kNoInstrument, kPackedHighChannels, kNote | 31, 124,
                   kNoInstrument, kNote | 31, 128, kNoInstrument, 0}));
  EXPECT_EQ(song->lastChannel, 63);
  EXPECT_EQ(PlayerError, 0);
  loadState->mutedChannels |= uint64_t(1) << 32;
  EXPECT_EQ(Convert({0xA1, 0x01, 60, 0}, 1), (Bytes{0}));
}

TEST_F(ItPatterns, CellsPastThePackedFormsRoomAreLeftOutAndTheRowsKept) {
  // 256 rows of 64 channels, each cell a full one (note, volume, effect) given once and then
  // recalled by its mask in one byte: far more than one packed pattern holds.
  Bytes source;
  for (int c = 0; c < 64; ++c) {
    const uint8_t fields[] = {uint8_t(0x81 + c), 0x0F, 60, 1, 32, 1, 3};
    source.insert(source.end(), std::begin(fields), std::end(fields));
  }
  source.push_back(0);
  for (int c = 0; c < 64; ++c) {
    source.push_back(uint8_t(0x81 + c));
    source.push_back(0xF0);  // every field the channel's last
  }
  source.push_back(0);
  for (int row = 2; row < 256; ++row) {
    for (int c = 0; c < 64; ++c) source.push_back(uint8_t(1 + c));
    source.push_back(0);
  }
  song->patternsDamaged = false;
  const Bytes packed = Convert(source, 256);
  ASSERT_LE(packed.size(), kMaxItPatternBytes);
  EXPECT_TRUE(song->patternsDamaged);
  // Every row is still there: as many row ends as rows, read entry by entry.
  int rows = 0;
  for (size_t at = 0; at < packed.size();) {
    uint8_t flag = packed[at++];
    if (flag == kPackedHighChannels) flag = packed[at++];
    if (flag == 0) {
      ++rows;
      continue;
    }
    at += ((flag & kNote) ? 2 : 0) + ((flag & kVolume) ? 1 : 0) + ((flag & kEffect) ? 2 : 0);
  }
  EXPECT_EQ(rows, 256);
}

}  // namespace
