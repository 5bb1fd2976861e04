/*
 * Turns a Module into the bytes of an S3M file and packs cells into pattern rows. Build appends to
 * one growing vector: header, order list, pointer tables and optional pan table, then sample
 * headers, patterns and sample data. The pointers start as zero and are filled in when the block
 * they name is appended, so the vector must be padded to 16 bytes before each such block.
 * PatternOf wraps the output of Rows in a Pattern, which Build stores behind its length word.
 */
#include "s3m_fixture.h"

#include "tests/fixture_bytes.h"
#include "tests/temp_file.h"

namespace s3mfix {

namespace {

using fixturebytes::Put16;
using fixturebytes::Put32;
using fixturebytes::PutText;

void Align16(std::vector<uint8_t>& b) { b.resize((b.size() + 15) & ~size_t(15), 0); }
// The shift drops the low four bits, so the offset has to be a multiple of 16: 0x120 gives 0x12.
uint16_t Paragraph(size_t offset) { return uint16_t(offset >> 4); }


}  // namespace

std::array<uint8_t, 32> Module::DefaultChannels() {
  std::array<uint8_t, 32> c;
  c.fill(255);
  // Even channels take 0 to 7 and odd ones 8 to 15: channel 5 gives 8 + 2 = 10.
  for (int i = 0; i < 16; ++i) c[size_t(i)] = uint8_t(i % 2 == 0 ? i / 2 : 8 + i / 2);
  return c;
}

std::vector<uint8_t> Build(const Module& m) {
  // An override changes the count and the table sized by it, while the samples and patterns given
  // are still written, so a header can disagree with its contents.
  const uint16_t orderCount = m.orderCount.value_or(uint16_t(m.orders.size()));
  const uint8_t instrumentCount = m.instrumentCount.value_or(uint8_t(m.samples.size()));
  const uint8_t patternCount = m.patternCount.value_or(uint8_t(m.patterns.size()));

  std::vector<uint8_t> f(96, 0);
  PutText(f, 0, m.name, 28);
  f[28] = 0x1A;
  f[29] = 16;
  Put16(f, 32, orderCount);
  Put16(f, 34, instrumentCount);
  Put16(f, 36, patternCount);
  Put16(f, 38, m.flags);
  Put16(f, 40, m.savedBy);
  Put16(f, 42, m.sampleFormat);
  PutText(f, 44, "SCRM", 4);
  f[48] = m.globalVolume;
  f[49] = m.speed;
  f[50] = m.tempo;
  f[51] = 0xB0;
  f[52] = m.ultraClick;
  for (size_t c = 0; c < 32; ++c) f[64 + c] = m.channels[c];

  for (uint16_t i = 0; i < orderCount; ++i) f.push_back(i < m.orders.size() ? m.orders[i] : 255);
  const size_t instrumentPointers = f.size();
  f.resize(f.size() + 2 * instrumentCount, 0);
  const size_t patternPointers = f.size();
  f.resize(f.size() + 2 * patternCount, 0);
  if (m.panTable) {
    f[53] = 0xFC;
    f.insert(f.end(), m.panTable->begin(), m.panTable->end());
  }
  Align16(f);

  std::vector<size_t> headers;
  for (size_t i = 0; i < m.samples.size(); ++i) {
    if (i < instrumentCount) Put16(f, instrumentPointers + 2 * i, Paragraph(f.size()));
    headers.push_back(f.size());
    f.resize(f.size() + 80, 0);
  }
  for (size_t p = 0; p < m.patterns.size(); ++p) {
    const Pattern& pattern = m.patterns[p];
    if (!pattern.present) continue;
    if (p < patternCount) Put16(f, patternPointers + 2 * p, Paragraph(f.size()));
    const size_t at = f.size();
    f.resize(at + 2, 0);
    Put16(f, at, pattern.lengthWord.value_or(uint16_t(pattern.rows.size() + 2)));
    f.insert(f.end(), pattern.rows.begin(), pattern.rows.end());
    Align16(f);
  }
  for (size_t i = 0; i < m.samples.size(); ++i) {
    const Sample& s = m.samples[i];
    const size_t h = headers[i];
    const uint32_t frameBytes = (s.flags & 4) ? 2 : 1;
    f[h] = s.type;
    PutText(f, h + 1, "file.smp", 12);
    const uint32_t data = uint32_t(f.size());
    // The data pointer is a 24-bit paragraph number, high byte first and apart from the low word:
    // offset 0x123450 is paragraph 0x12345, stored as 0x01 and 0x2345.
    f[h + 13] = uint8_t(data >> 20);
    Put16(f, h + 14, uint16_t(data >> 4));
    Put32(f, h + 16, s.length.value_or(uint32_t(s.data.size() / frameBytes)));
    Put32(f, h + 20, s.loopStart);
    Put32(f, h + 24, s.loopEnd);
    f[h + 28] = s.volume;
    f[h + 30] = s.pack;
    f[h + 31] = s.flags;
    Put32(f, h + 32, s.c2Speed);
    Put16(f, h + 40, s.gusAddress);
    PutText(f, h + 48, s.name, 28);
    PutText(f, h + 76, "SCRS", 4);
    f.insert(f.end(), s.data.begin(), s.data.end());
    Align16(f);
  }
  return f;
}

std::vector<uint8_t> Rows(const std::vector<Cell>& cells) {
  std::vector<uint8_t> out;
  for (int row = 0; row < 64; ++row) {
    for (const Cell& c : cells) {
      if (c.row != row) continue;
      const bool note = c.note != 255 || c.instrument != 0;
      const bool volume = c.volume != 255;
      const bool command = c.command != 0;
      out.push_back(uint8_t(c.channel | (note ? 0x20 : 0) | (volume ? 0x40 : 0) | (command ? 0x80 : 0)));
      if (note) {
        out.push_back(c.note);
        out.push_back(c.instrument);
      }
      if (volume) out.push_back(c.volume);
      if (command) {
        out.push_back(uint8_t(c.command - 'A' + 1));  // '@' writes the command byte 0
        out.push_back(c.info);
      }
    }
    // A zero byte ends the row, so a cell on channel 0 needs at least one field: its flag byte
    // would otherwise be 0 too.
    out.push_back(0);
  }
  return out;
}

Pattern PatternOf(const std::vector<Cell>& cells) {
  Pattern p;
  p.rows = Rows(cells);
  return p;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  return testfiles::WriteTemp(bytes, name);
}

}  // namespace s3mfix
