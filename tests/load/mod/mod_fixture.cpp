/*
 * Turns a description of a module into the bytes of a file. Build and BuildTracks append to one
 * vector in file order, so a field's offset follows from the widths written before it. Cells are
 * instead placed by offset in a zeroed block, which is then appended whole, ahead of the sample
 * data.
 */
#include "mod_fixture.h"

#include <algorithm>

#include "tests/temp_file.h"

namespace modfix {

namespace {

constexpr int kRows = 64;
constexpr int kHalfChannels = 4;

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

uint32_t LengthWords(const Sample& s) {
  // An explicit length may disagree with the data. A derived one drops an odd last byte: 5 bytes
  // give 2 words.
  return s.lengthWords >= 0 ? uint32_t(s.lengthWords) : uint32_t(s.data.size() / 2);
}

// Where a cell's four bytes lie in the pattern data.
size_t CellOffset(const Module& m, const Cell& c) {
  if (!m.splitPatterns) return (size_t(c.pattern) * kRows + c.row) * 4 * m.channels + 4 * size_t(c.channel);
  // Channels 4 to 7 lie in the block after the one the pattern names. Pattern 2, row 1, channel 5
  // gives half 3 and offset (3 * 64 + 1) * 16 + 4 = 3092.
  size_t half = size_t(c.pattern) + (c.channel >= kHalfChannels ? 1 : 0);
  return (half * kRows + c.row) * 4 * kHalfChannels + 4 * size_t(c.channel % kHalfChannels);
}

// The song name and the sample headers, the slots past the given samples empty.
void PutSampleHeaders(std::vector<uint8_t>& out, const std::string& name, const std::vector<Sample>& samples,
                      size_t slots) {
  PutText(out, name, 20);
  Sample empty;
  // A default Sample carries the sentinel name, so it is cleared; its volume of 64 stays in the
  // empty slots.
  empty.name.clear();
  empty.lengthWords = 0;
  for (size_t i = 0; i < slots; ++i) {
    const Sample& s = i < samples.size() ? samples[i] : empty;
    PutText(out, s.name, 22);
    PutWord(out, LengthWords(s));
    out.push_back(s.finetune);
    out.push_back(s.volume);
    PutWord(out, s.loopStartWords);
    PutWord(out, s.loopLengthWords);
  }
}

// The sample's nibbles go to bytes 0 and 2: sample 31, period 428 (0x1AC) and effect 0xC give
// 0x11, 0xAC, 0xFC.
void PutCell(uint8_t* at, uint8_t sample, uint16_t period, uint8_t effect, uint8_t parameter) {
  at[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
  at[1] = uint8_t(period);
  at[2] = uint8_t((sample & 0x0F) << 4 | (effect & 0x0F));
  at[3] = parameter;
}

void PutSampleData(std::vector<uint8_t>& out, const std::vector<Sample>& samples) {
  for (const Sample& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
}

}  // namespace

std::vector<uint8_t> Build(const Module& m) {
  const bool tagged = !m.tag.empty();
  std::vector<uint8_t> out;
  PutSampleHeaders(out, m.name, m.samples, tagged ? 31 : 15);
  out.push_back(m.songLength);
  out.push_back(m.restart);
  std::vector<uint8_t> orders = m.orders;
  orders.resize(128, 0);
  out.insert(out.end(), orders.begin(), orders.end());
  if (tagged) PutText(out, m.tag, 4);
  out.insert(out.end(), m.afterTag.begin(), m.afterTag.end());

  int blocks = m.patternBlocks;
  // The search covers all 128 entries, whatever the song length. With split patterns the highest
  // entry names the first half of a pair, so entry 2 needs blocks 0 to 3.
  if (blocks < 0) blocks = *std::max_element(orders.begin(), orders.end()) + (m.splitPatterns ? 2 : 1);
  const size_t blockBytes = size_t(kRows) * 4 * (m.splitPatterns ? kHalfChannels : m.channels);
  std::vector<uint8_t> patterns(size_t(blocks) * blockBytes, 0);
  for (const Cell& c : m.cells) {
    size_t at = CellOffset(m, c);
    // A cell outside the written blocks is dropped, so patternBlocks can be set below what the
    // cells need.
    if (at + 4 > patterns.size()) continue;
    PutCell(&patterns[at], c.sample, c.period, c.effect, c.parameter);
  }
  out.insert(out.end(), patterns.begin(), patterns.end());
  PutSampleData(out, m.samples);
  if (out.size() > m.cutTo) out.resize(m.cutTo);
  return out;
}

std::vector<uint8_t> BuildTracks(const TrackModule& m) {
  std::vector<uint8_t> out;
  PutSampleHeaders(out, m.name, m.samples, 31);
  out.push_back(uint8_t(m.orders.size()));
  out.push_back(m.tracks);
  for (size_t o = 0; o < 128; ++o) {
    for (uint8_t t : o < m.orders.size() ? m.orders[o] : std::array<uint8_t, 4>{}) out.push_back(t);
  }
  PutText(out, m.tag, 4);
  std::vector<uint8_t> tracks(size_t(m.tracks) * kRows * 4, 0);
  for (const TrackCell& c : m.cells) {
    // The track must be below m.tracks and the row below 64, because the index goes straight into
    // the block.
    PutCell(&tracks[(size_t(c.track) * kRows + c.row) * 4], c.sample, c.period, c.effect, c.parameter);
  }
  out.insert(out.end(), tracks.begin(), tracks.end());
  PutSampleData(out, m.samples);
  return out;
}

Sample Counting(int words) {
  Sample s;
  for (int i = 0; i < 2 * words; ++i) s.data.push_back(uint8_t(i + 1));
  return s;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  return testfiles::WriteTemp(bytes, name);
}

}  // namespace modfix
