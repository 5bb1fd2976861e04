#include "sequencing_modules.h"

#include <stdexcept>

#include "mod_fixture.h"
#include "s3m_fixture.h"
#include "xm_fixture.h"

namespace seqmods {

namespace {

constexpr uint8_t kE = 0x0E, kB = 0x0B, kD = 0x0D;

// MOD: a sample and one note on the last channel keep the file a plain ProTracker song.
struct ModCell {
  uint8_t pattern, row, channel, effect, parameter;
};
Crafted Mod(const std::string& name, std::vector<uint8_t> orders, const std::vector<ModCell>& cells) {
  modfix::Module m;
  m.songLength = uint8_t(orders.size());
  m.orders = std::move(orders);
  m.samples = {modfix::Counting(32)};
  m.cells.push_back({0, 0, 3, 1, 428, 0, 0});
  for (const ModCell& c : cells) m.cells.push_back({c.pattern, c.row, c.channel, 0, 0, c.effect, c.parameter});
  return {name, modfix::Build(m)};
}

// XM: patterns of the given rows, two channels, no instruments.
struct XmCell {
  uint8_t pattern, row, channel, effect, parameter;
};
Crafted Xm(const std::string& name, std::vector<uint8_t> orders, const std::vector<int>& rows,
           const std::vector<XmCell>& cells) {
  xmfix::Module m;
  m.channels = 2;
  m.songLength = uint16_t(orders.size());
  m.orders = std::move(orders);
  m.patterns.clear();
  for (size_t p = 0; p < rows.size(); ++p) {
    xmfix::Pattern pattern;
    pattern.rows = uint16_t(rows[p]);
    for (int r = 0; r < rows[p]; ++r) {
      for (uint8_t ch = 0; ch < 2; ++ch) {
        uint8_t effect = 0, parameter = 0, mask = 0x80;
        for (const XmCell& c : cells) {
          if (c.pattern == p && c.row == r && c.channel == ch) {
            effect = c.effect;
            parameter = c.parameter;
            mask = 0x80 | 0x08 | 0x10;
          }
        }
        pattern.data.push_back(mask);
        if (mask & 0x08) pattern.data.insert(pattern.data.end(), {effect, parameter});
      }
    }
    m.patterns.push_back(pattern);
  }
  return {name, xmfix::Build(m)};
}

// S3M: patterns of cells, the orders ended by 255.
struct S3mCell {
  uint8_t pattern, row, channel;
  char command;
  uint8_t info;
};
Crafted S3m(const std::string& name, std::vector<uint8_t> orders, int patterns, const std::vector<S3mCell>& cells) {
  s3mfix::Module m;
  orders.push_back(255);
  m.orders = std::move(orders);
  m.patterns.clear();
  for (int p = 0; p < patterns; ++p) {
    std::vector<s3mfix::Cell> in;
    for (const S3mCell& c : cells) {
      if (c.pattern == p) in.push_back({c.row, c.channel, 255, 0, 255, c.command, c.info});
    }
    m.patterns.push_back(s3mfix::PatternOf(in));
  }
  return {name, s3mfix::Build(m)};
}

// A one-order song whose order list names pattern 1 past its length; blocks: the patterns written.
Crafted HiddenPattern(const std::string& name, const std::string& tag, int blocks) {
  modfix::Module m;
  m.tag = tag;
  m.orders = {0, 1};
  m.patternBlocks = blocks;
  m.samples = {modfix::Counting(32)};
  m.cells = {{0, 0, 0, 1, 428, 0, 0}, {0, 1, 0, 0, 0, kB, 0}};
  return {name, modfix::Build(m)};
}

std::vector<Crafted> Make() {
  return {
      // The pattern past the song length is missing, or there.
      HiddenPattern("st_hidden_missing.mod", "", 1),
      HiddenPattern("pt_hidden_missing.mod", "M.K.", 1),
      HiddenPattern("pt_hidden_stored.mod", "M.K.", 2),
      // Delays: the rightmost EEx counts, EE0 included; ST3 takes the first non-zero SEx.
      Mod("pt_delay.mod", {0}, {{0, 0, 0, kE, 0xE2}, {0, 0, 1, kE, 0xE0}, {0, 1, 0, kE, 0xE0},
                                {0, 1, 1, kE, 0xE2}, {0, 2, 0, kE, 0xE1}, {0, 3, 0, kB, 0}}),
      Xm("ft2_delay.xm", {0}, {8}, {{0, 0, 0, kE, 0xE2}, {0, 0, 1, kE, 0xE0}, {0, 1, 0, kE, 0xE0},
                                    {0, 1, 1, kE, 0xE2}, {0, 2, 0, kE, 0xE1}, {0, 3, 0, kB, 0}}),
      S3m("st3_delay.s3m", {0}, 1, {{0, 0, 0, 'S', 0xE2}, {0, 0, 1, 'S', 0xE3}, {0, 1, 0, 'S', 0xE0},
                                    {0, 1, 1, 'S', 0xE1}, {0, 2, 0, 'B', 0}}),
      // Loops: one per channel in ProTracker and FT2, kept over a break.
      Mod("pt_loops.mod", {0}, {{0, 0, 0, kE, 0x60}, {0, 1, 1, kE, 0x60}, {0, 2, 0, kE, 0x61},
                                {0, 3, 1, kE, 0x61}, {0, 4, 0, kB, 0}}),
      Xm("ft2_loops.xm", {0}, {8}, {{0, 0, 0, kE, 0x60}, {0, 1, 1, kE, 0x60}, {0, 2, 0, kE, 0x61},
                                    {0, 3, 1, kE, 0x61}, {0, 4, 0, kB, 0}}),
      Mod("pt_loop_kept.mod", {0, 1}, {{0, 1, 0, kE, 0x60}, {0, 2, 0, kD, 0}, {1, 3, 0, kE, 0x61}, {1, 5, 0, kB, 0}}),
      Xm("ft2_loop_kept.xm", {0, 1}, {8, 8},
         {{0, 1, 0, kE, 0x60}, {0, 2, 0, kD, 0}, {1, 3, 0, kE, 0x61}, {1, 5, 0, kB, 0}}),
      // ST3: one loop for the song, its start back at the top in a new pattern and after a loop.
      S3m("st3_loops.s3m", {0, 1}, 2,
          {{0, 1, 0, 'S', 0xB0}, {0, 2, 1, 'S', 0xB1}, {0, 3, 0, 'S', 0xB1}, {0, 4, 0, 'C', 0},
           {1, 2, 1, 'S', 0xB1}, {1, 4, 0, 'B', 0}}),
      // FT2: the next pattern starts at the loop's start row, unless a break or jump came between.
      Xm("ft2_loop_carry.xm", {0, 1}, {8, 8}, {{0, 2, 0, kE, 0x60}, {0, 3, 0, kE, 0x61}}),
      Xm("ft2_carry_cancel.xm", {0, 1, 2, 3}, {8, 8, 4, 4},
         {{0, 2, 0, kE, 0x60}, {0, 3, 0, kE, 0x61}, {0, 5, 0, kD, 0}, {1, 2, 1, kE, 0x60}, {1, 3, 1, kE, 0x61},
          {1, 4, 0, kB, 2}}),
      // A break on a row with a pattern delay, the delay before and after it in channel order.
      Mod("pt_break_delay.mod", {0, 1, 2, 3},
          {{0, 0, 0, kD, 0x03}, {0, 0, 1, kE, 0xE1}, {1, 5, 0, kE, 0xE2}, {1, 5, 1, kD, 0x02},
           {2, 4, 0, kB, 3}, {2, 4, 1, kE, 0xE1}, {3, 2, 0, kB, 0}}),
      Xm("ft2_break_delay.xm", {0, 1, 2}, {8, 8, 8},
         {{0, 0, 0, kD, 0x03}, {0, 0, 1, kE, 0xE1}, {1, 5, 0, kE, 0xE2}, {1, 5, 1, kD, 0x02}}),
      S3m("st3_break_delay.s3m", {0, 1, 2}, 3,
          {{0, 0, 0, 'C', 0x03}, {0, 0, 1, 'S', 0xE1}, {1, 5, 0, 'S', 0xE2}, {1, 5, 1, 'C', 0x02}, {2, 4, 0, 'B', 0}}),
  };
}

}  // namespace

std::vector<Crafted> All() { return Make(); }

const Crafted& ByName(const std::string& name) {
  static const std::vector<Crafted> all = Make();
  for (const Crafted& c : all) {
    if (c.name == name) return c;
  }
  throw std::invalid_argument("no crafted module " + name);
}

}  // namespace seqmods
