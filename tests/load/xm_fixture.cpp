/*
 * Turns the fixture structs into the bytes of an XM file and delta-codes sample values for them.
 * Build writes the module header, then patterns and instruments in the order the version calls
 * for, and leaves each part to a helper that returns its own byte vector. Headers start as
 * zero-filled buffers big enough for their fixed fields, so bytes not set are zero. Size fields
 * can disagree with the bytes really written, which lets tests make odd or broken files.
 */
#include "xm_fixture.h"

#include <algorithm>
#include <cstring>

#include "tests/fixture_bytes.h"
#include "tests/temp_file.h"

namespace xmfix {

namespace {

using fixturebytes::Put16;
using fixturebytes::Put32;
using fixturebytes::PutText;

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
  out.insert(out.end(), part.begin(), part.end());
}

std::vector<uint8_t> SampleData(const Instrument& ins) {
  std::vector<uint8_t> out;
  for (const Sample& s : ins.samples) Append(out, s.data);
  return out;
}

// The instrument's headers, and its sample data after them unless the file keeps it apart.
std::vector<uint8_t> InstrumentBytes(const Instrument& ins, bool withData) {
  const bool hasSamples = !ins.samples.empty();
  std::vector<uint8_t> h(std::max<uint32_t>(ins.headerSize, 29), 0);
  // An override of 0 is still written as 0, because value_or falls back to headerSize only when no
  // override is set.
  Put32(h, 0, ins.headerSizeField.value_or(ins.headerSize));
  PutText(h, 4, ins.name, 22);
  Put16(h, 27, uint16_t(ins.samples.size()));
  // The last field, the fadeout, ends at byte 241; a shorter header gets only its sample header
  // size.
  if (hasSamples && h.size() >= 241) {
    Put32(h, 29, ins.sampleHeaderSizeField.value_or(ins.sampleHeaderSize));
    // The 96 map entries fill bytes 33 to 128 and the 48 envelope bytes follow from 129, so a
    // longer map would run into the envelope.
    std::copy(ins.noteMap.begin(), ins.noteMap.end(), h.begin() + 33);
    std::copy(ins.volumeEnvelope.begin(), ins.volumeEnvelope.end(), h.begin() + 129);
    h[225] = ins.volumePoints;
    h[226] = ins.panningPoints;
    h[227] = ins.volumeSustain;
    h[228] = ins.volumeLoopStart;
    h[229] = ins.volumeLoopEnd;
    h[233] = ins.volumeType;
    h[234] = ins.panningType;
    Put16(h, 239, ins.fadeout);
  } else if (hasSamples) {
    Put32(h, 29, ins.sampleHeaderSizeField.value_or(ins.sampleHeaderSize));
  }
  // Cuts or zero-pads the header to the size asked for, only after the fields have been written
  // into the larger buffer.
  h.resize(ins.headerSize);
  std::vector<uint8_t> out = h;
  for (const Sample& s : ins.samples) {
    std::vector<uint8_t> sh(std::max<uint32_t>(ins.sampleHeaderSize, 40), 0);
    // Length 0 is replaced by the data size in bytes, so a sample that has data cannot be given a
    // length field of 0.
    Put32(sh, 0, s.length ? s.length : uint32_t(s.data.size()));
    Put32(sh, 4, s.loopStart);
    Put32(sh, 8, s.loopLength);
    sh[12] = s.volume;
    sh[13] = uint8_t(s.finetune);
    sh[14] = s.type;
    sh[15] = s.panning;
    sh[16] = uint8_t(s.relativeNote);
    sh[17] = s.reserved;
    PutText(sh, 18, "sample-name-sentinel-#", 22);
    sh.resize(ins.sampleHeaderSize);
    Append(out, sh);
  }
  if (withData) Append(out, SampleData(ins));
  return out;
}

// Version 1.02 keeps rows - 1 in a byte, and its header is a byte shorter.
std::vector<uint8_t> PatternBytes(const Pattern& p, uint8_t version) {
  const bool byteRows = version == 2;
  // Unlike the instrument headers this one is never cut: with headerLength 5 the field says 5 but
  // 9 bytes still precede the data, while 20 adds 11 zero bytes.
  std::vector<uint8_t> h(std::max<uint32_t>(p.headerLength, byteRows ? 8 : 9), 0);
  Put32(h, 0, p.headerLength);
  if (byteRows) {
    // 64 rows are kept as 63, and 256 still fit as 255.
    h[5] = uint8_t(p.rows - 1);
    Put16(h, 6, uint16_t(p.data.size()));
  } else {
    Put16(h, 5, p.rows);
    Put16(h, 7, uint16_t(p.data.size()));
  }
  Append(h, p.data);
  return h;
}

}  // namespace

std::vector<uint8_t> Build(const Module& m) {
  // 336 bytes hold the fixed fields up to offset 80 and a full table of 256 orders.
  std::vector<uint8_t> out(336, 0);
  PutText(out, 0, "Extended Module: ", 17);
  PutText(out, 17, m.name, 20);
  out[37] = 0x1A;
  PutText(out, 38, "quorv tests         ", 20);
  out[58] = m.version;
  out[59] = 1;
  Put32(out, 60, m.headerSize);
  Put16(out, 64, m.songLength);
  Put16(out, 68, m.channels);
  Put16(out, 70, m.patternCount == 0xFFFF ? uint16_t(m.patterns.size()) : m.patternCount);
  Put16(out, 72, m.instrumentCount == 0xFFFF ? uint16_t(m.instruments.size()) : m.instrumentCount);
  Put16(out, 74, m.flags);
  Put16(out, 76, m.speed);
  Put16(out, 78, m.tempo);
  std::copy(m.orders.begin(), m.orders.begin() + std::min<size_t>(m.orders.size(), 256), out.begin() + 80);
  // Must follow the writes above, since a small size shortens the buffer: 23 leaves 83 bytes, just
  // three orders.
  out.resize(60 + size_t(m.headerSize), 0);
  // Before 1.04 the instruments come first and every sample's data after the patterns.
  const bool dataApart = m.version < 4;
  if (dataApart) {
    for (const Instrument& ins : m.instruments) Append(out, InstrumentBytes(ins, false));
  }
  for (const Pattern& p : m.patterns) Append(out, PatternBytes(p, m.version));
  for (const Instrument& ins : m.instruments) Append(out, dataApart ? SampleData(ins) : InstrumentBytes(ins, true));
  return out;
}

// The default note map is all zeros, so every note names this sample.
Module WithSample(Sample s) {
  Module m;
  Instrument ins;
  ins.samples.push_back(std::move(s));
  m.instruments.push_back(ins);
  return m;
}

// Differences wrap modulo 256, so any jump fits a byte: 20 to -30 is 226 - 20 = 206, and adding
// 206 to 20 gives 226 again, which is -30.
std::vector<uint8_t> Delta8(const std::vector<int8_t>& values) {
  std::vector<uint8_t> out;
  uint8_t last = 0;
  for (int8_t v : values) {
    out.push_back(uint8_t(uint8_t(v) - last));
    last = uint8_t(v);
  }
  return out;
}

// Differences wrap modulo 65536 and go out low byte first: 0x1234 then -2 gives 34 12, then 0xFFFE
// - 0x1234 = 0xEDCA as CA ED.
std::vector<uint8_t> Delta16(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  uint16_t last = 0;
  for (int16_t v : values) {
    uint16_t d = uint16_t(uint16_t(v) - last);
    out.push_back(uint8_t(d));
    out.push_back(uint8_t(d >> 8));
    last = uint16_t(v);
  }
  return out;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  return testfiles::WriteTemp(bytes, name);
}

}  // namespace xmfix
