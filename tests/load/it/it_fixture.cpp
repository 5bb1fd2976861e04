/*
 * Turns a song described in memory into the bytes of an IT module. Build lays down the header, the
 * orders and a zeroed pointer table, then appends each block and patches its offset into the table
 * as the block's position becomes known. The helpers fill fixed-size, zeroed buffers at absolute
 * offsets, while PackCells grows a stream of its own. Sample headers are reserved before the
 * patterns and filled last, when the position of each sample's data is known.
 */
#include "it_fixture.h"

#include <algorithm>
#include <map>

#include "tests/temp_file.h"

namespace itfix {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderBytes = 192, kInstrumentBytes = 554, kSampleHeaderBytes = 80, kPatternHeaderBytes = 8;

// Stores little-endian and drops the bits above 16, which lets Put32 pass its value unmasked. It
// overwrites bytes and does not grow the buffer, so the caller must have sized it.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
// Text beyond the width is cut, and shorter text leaves the zeros already there as padding.
void PutText(Bytes& b, size_t at, const std::string& s, size_t width) {
  std::copy_n(s.begin(), std::min(s.size(), width), b.begin() + long(at));
}

void PutEnvelope(Bytes& b, size_t at, const Envelope& e) {
  b[at] = e.flags;
  b[at + 1] = uint8_t(e.nodes.size());
  b[at + 2] = e.loopStart;
  b[at + 3] = e.loopEnd;
  b[at + 4] = e.sustainStart;
  b[at + 5] = e.sustainEnd;
  // Each node takes three bytes, value first and then its tick. With 25 nodes the last byte is at
  // 6 + 74 = 80, inside the 82 bytes between one envelope and the next.
  for (size_t n = 0; n < e.nodes.size() && n < 25; ++n) {
    b[at + 6 + 3 * n] = uint8_t(e.nodes[n].second);
    Put16(b, at + 7 + 3 * n, e.nodes[n].first);
  }
}

Bytes InstrumentBytes(const Instrument& ins, bool oldFormat) {
  Bytes b(kInstrumentBytes, 0);
  PutText(b, 0, "IMPI", 4);
  PutText(b, 32, ins.name, 26);
  for (size_t n = 0; n < 120; ++n) {
    b[64 + 2 * n] = ins.notes ? (*ins.notes)[n] : uint8_t(n);
    b[65 + 2 * n] = ins.samples[n];
  }
  // The old layout gives bytes 17 to 27 other meanings, so this branch returns before the new
  // fields are written; pan, pitch and filter settings are left out.
  if (oldFormat) {
    b[17] = ins.volume.flags;
    b[18] = ins.volume.loopStart;
    b[19] = ins.volume.loopEnd;
    b[20] = ins.volume.sustainStart;
    b[21] = ins.volume.sustainEnd;
    Put16(b, 24, ins.fadeout);
    b[26] = ins.newNoteAction;
    b[27] = ins.duplicateCheck != 0 ? 1 : 0;
    size_t n = 0;
    for (; n < ins.volume.nodes.size() && n < 24; ++n) {
      b[504 + 2 * n] = uint8_t(ins.volume.nodes[n].first);
      b[505 + 2 * n] = uint8_t(ins.volume.nodes[n].second);
    }
    // The 0xFF ends the node list. Stopping at 24 nodes puts it at 552 at the latest, within the
    // 554 bytes.
    b[504 + 2 * n] = 0xFF;
    return b;
  }
  b[17] = ins.newNoteAction;
  b[18] = ins.duplicateCheck;
  b[19] = ins.duplicateAction;
  Put16(b, 20, ins.fadeout);
  b[22] = uint8_t(ins.pitchPanSeparation);
  b[23] = ins.pitchPanCentre;
  b[24] = ins.globalVolume;
  b[25] = ins.defaultPan;
  b[26] = ins.randomVolume;
  b[27] = ins.randomPan;
  PutEnvelope(b, 304, ins.volume);
  PutEnvelope(b, 386, ins.pan);
  PutEnvelope(b, 468, ins.pitch);
  b[58] = ins.cutoff;
  b[59] = ins.resonance;
  return b;
}

Bytes SampleHeader(const Sample& s, uint32_t dataAt) {
  Bytes b(kSampleHeaderBytes, 0);
  PutText(b, 0, "IMPS", 4);
  b[17] = s.globalVolume;
  const uint32_t width = (s.flags & 2) ? 2 : 1;
  const uint32_t channels = (s.flags & 4) ? 2 : 1;
  // A frame spans all channels: 4000 bytes of 16-bit stereo make 1000 frames. An explicit length
  // wins over the data's size.
  const uint32_t frames = s.length.value_or(uint32_t(s.data.size() / width / channels));
  b[18] = uint8_t(s.flags | (frames != 0 ? 1 : 0));
  b[19] = s.volume;
  PutText(b, 4, s.fileName, 12);
  PutText(b, 20, s.name, 26);
  b[46] = s.convert;
  b[47] = s.pan;
  Put32(b, 48, frames);
  Put32(b, 52, s.loopStart);
  Put32(b, 56, s.loopEnd);
  Put32(b, 60, s.c5Speed);
  Put32(b, 64, s.sustainStart);
  Put32(b, 68, s.sustainEnd);
  Put32(b, 72, dataAt);
  b[0x4C] = s.vibratoSpeed;
  b[0x4D] = s.vibratoDepth;
  b[0x4E] = s.vibratoRate;
  b[0x4F] = s.vibratoWaveform;
  return b;
}

}  // namespace

Sample Sample::LoopedSquare(uint8_t amplitude) {
  Sample s;
  // The low half is the two's complement negative of the high one: 0x40 gives 0xC0, or -64.
  for (int i = 0; i < 64; ++i) s.data.push_back(i < 32 ? amplitude : uint8_t(0x100 - amplitude));
  s.flags = 0x10;
  s.loopEnd = 64;
  return s;
}

Instrument Instrument::Of(uint8_t s, std::string name) {
  Instrument ins;
  ins.samples.fill(s);
  ins.name = std::move(name);
  return ins;
}

Bytes PackCells(const Pattern& p) {
  std::map<int, std::vector<Cell>> byRow;
  for (const Cell& c : p.cells) byRow[c.row].push_back(c);
  Bytes out;
  for (int row = 0; row < p.rows; ++row) {
    for (const Cell& c : byRow[row]) {
      // A negative note or volume means none, so volume 0 is still written; instrument and command
      // use 0 for none. Note 60, instrument 1, volume 32 and I21 on channel 0 pack as 81 0F 3C 01
      // 20 09 21.
      const uint8_t mask = uint8_t((c.note >= 0 ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume >= 0 ? 4 : 0) | (c.command ? 8 : 0));
      out.push_back(uint8_t((c.channel + 1) | 0x80));
      out.push_back(mask);
      if (mask & 1) out.push_back(uint8_t(c.note));
      if (mask & 2) out.push_back(uint8_t(c.instrument));
      if (mask & 4) out.push_back(uint8_t(c.volume));
      if (mask & 8) {
        out.push_back(uint8_t(c.command - 'A' + 1));
        out.push_back(c.info);
      }
    }
    // A zero ends every row, so an empty row is this byte alone.
    out.push_back(0);
  }
  return out;
}

Bytes Build(const Module& m) {
  // The counts can be overridden to differ from what is stored; table entries with nothing behind
  // them stay 0.
  const uint16_t instruments = m.instrumentCount.value_or(uint16_t(m.instruments.size()));
  const uint16_t samples = m.sampleCount.value_or(uint16_t(m.samples.size()));
  const uint16_t patterns = m.patternCount.value_or(uint16_t(m.patterns.size()));
  Bytes b(kHeaderBytes, 0);
  PutText(b, 0, "IMPM", 4);
  PutText(b, 4, m.name, 26);
  Put16(b, 32, uint16_t(m.orders.size()));
  Put16(b, 34, instruments);
  Put16(b, 36, samples);
  Put16(b, 38, patterns);
  Put16(b, 40, m.trackerVersion);
  Put16(b, 42, m.formatVersion);
  Put16(b, 44, m.flags);
  Put16(b, 46, m.special);
  b[48] = m.globalVolume;
  b[49] = m.mixVolume;
  b[50] = m.speed;
  b[51] = m.tempo;
  b[52] = m.panSeparation;
  std::copy(m.pans.begin(), m.pans.end(), b.begin() + 64);
  std::copy(m.volumes.begin(), m.volumes.end(), b.begin() + 128);
  b.insert(b.end(), m.orders.begin(), m.orders.end());
  const size_t pointers = b.size();
  b.resize(b.size() + 4 * (size_t(instruments) + samples + patterns), 0);
  if ((m.special & 8) && !m.macros.empty()) {
    Bytes config(153 * 32, 0);
    for (size_t i = 0; i < m.macros.size() && i < 153; ++i) PutText(config, 32 * i, m.macros[i], 32);
    b.insert(b.end(), config.begin(), config.end());
  }
  const bool oldFormat = m.formatVersion < 0x200;
  for (size_t i = 0; i < m.instruments.size() && i < instruments; ++i) {
    Put32(b, pointers + 4 * i, uint32_t(b.size()));
    const Bytes ins = InstrumentBytes(m.instruments[i], oldFormat);
    b.insert(b.end(), ins.begin(), ins.end());
  }
  std::vector<size_t> headerAt;
  for (size_t j = 0; j < m.samples.size() && j < samples; ++j) {
    // Sample entries follow the declared number of instruments, not the stored number, so the
    // table agrees with the header.
    Put32(b, pointers + 4 * (instruments + j), uint32_t(b.size()));
    headerAt.push_back(b.size());
    b.resize(b.size() + kSampleHeaderBytes, 0);
  }
  for (size_t p = 0; p < m.patterns.size() && p < patterns; ++p) {
    const Pattern& pattern = m.patterns[p];
    if (!pattern.present) continue;
    Put32(b, pointers + 4 * (size_t(instruments) + samples + p), uint32_t(b.size()));
    const Bytes data = pattern.raw.value_or(PackCells(pattern));
    Bytes header(kPatternHeaderBytes, 0);
    Put16(header, 0, uint16_t(data.size()));
    Put16(header, 2, pattern.rows);
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), data.begin(), data.end());
  }
  for (size_t j = 0; j < headerAt.size(); ++j) {
    // The offset is read before the data is appended, so it points at this sample's first byte.
    const Bytes h = SampleHeader(m.samples[j], uint32_t(b.size()));
    std::copy(h.begin(), h.end(), b.begin() + long(headerAt[j]));
    b.insert(b.end(), m.samples[j].data.begin(), m.samples[j].data.end());
  }
  if (!m.message.empty()) {
    Put16(b, 0x36, m.messageLength.value_or(uint16_t(m.message.size())));
    Put32(b, 0x38, m.messageAt.value_or(uint32_t(b.size())));
    b.insert(b.end(), m.message.begin(), m.message.end());
  }
  return b;
}

std::string WriteTemp(const Bytes& bytes, const std::string& name) { return testfiles::WriteTemp(bytes, name); }

}  // namespace itfix
