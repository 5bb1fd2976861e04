/*
 * Boots a simulated machine, sends a built module through the load driver and decodes the packed
 * rows that the load left behind. The row helpers start from the global song's order table, so a
 * load has to succeed before they are called. Packed rows vary in length, so a row is reached by
 * decoding every row before it.
 */
#include "mod_test_support.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/profile.h"
#include "player/control/load_driver.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/replay/replay.h"

namespace modtest {

using namespace zrv;

void Boot(const std::string& machine) {
  std::string error;
  auto profile = platform::ParseProfile(machine, error);
  // A failed assertion leaves only this function, so after a bad profile the calling test goes on
  // without a boot.
  ASSERT_TRUE(profile) << error;
  platform::Boot(*profile, platform::TimeMode::Virtual);
}

std::string Load(const modfix::Module& m, const std::string& fileName) {
  PlayerLoadModule(modfix::WriteTemp(modfix::Build(m), fileName));
  return PlayerErrorText(PlayerError);
}

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{ch " << e.channel << " note " << e.note << " ins " << e.instrument << " fx " << e.effect << " "
      << e.parameter << "}";
}

namespace {

// Reads one row at address; returns its entries and moves address past the row's 0 byte.
std::vector<Entry> ReadRow(uint32_t& at) {
  std::vector<Entry> row;
  auto next = [&at] {
    uint8_t b = PatternByte(at);
    at = PatternAdvance(at, 1);
    return b;
  };
  for (uint8_t flag = next(); flag != 0; flag = next()) {
    Entry e{flag & kPackedChannelMask, -1, -1, -1, -1};
    if (flag & kPackedNote) {
      e.note = next();
      e.instrument = next();
    }
    // An entry has no place for the volume, but its byte must still be consumed or the effect
    // would be read from it.
    if (flag & kPackedVolume) next();
    if (flag & kPackedEffect) {
      e.effect = next();
      e.parameter = next();
    }
    row.push_back(e);
  }
  return row;
}

}  // namespace

std::vector<Entry> PackedRow(int order, int row) {
  uint32_t at = song->orderPattern[order];
  for (int r = 0; r < row; ++r) ReadRow(at);
  return ReadRow(at);
}

uint32_t PackedBytes(int order) {
  uint32_t at = song->orderPattern[order];
  uint32_t bytes = 0;
  for (int r = 0; r < 64; ++r) {
    uint32_t before = at;
    ReadRow(at);
    // Without XMS the difference is cut to 16 bits, so a row from offset 0xFFF0 to 0x0010 counts
    // 0x20 bytes.
    bytes += sampleStore->xms ? at - before : uint16_t(at - before);
  }
  return bytes;
}

}  // namespace modtest
