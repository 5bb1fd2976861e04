// Serialises an XmModule into the XM 1.04 layout. Cells with every field present are written
// unpacked (five bytes), the others packed behind a flag byte, as FastTracker 2 itself does.
#include "xm_writer.h"

#include <stdexcept>

namespace mkassets {
namespace {

// Turns a module in memory into the bytes of a playable file by appending to one growing vector,
// which the Put helpers fill low byte first. EncodeXm checks the module-wide counts and the order
// list, writes the header, then appends the patterns and finally the instruments with their sample
// data. Patterns, envelopes and samples are checked as their turn comes, so an exception can arise
// halfway; the vector is local to EncodeXm, so the caller then gets no partial file.
void Fail(const std::string& what) { throw std::invalid_argument("XM: " + what); }

void PutByte(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutDword(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v & 0xFFFF));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}
// Names are blank- or zero-padded to their field; XM trackers use zeros.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  // Too long a name is refused rather than cut; one that fills the field exactly gets no
  // terminating zero.
  if (text.size() > width) Fail("name \"" + text + "\" is longer than " + std::to_string(width));
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// A zero field counts as absent, so an empty cell takes the single byte 0x80, and note 49 with
// instrument 1 alone becomes 0x83, 49, 1. The order of fields must match the order of the flag
// bits, since a reader has nothing else to tell them apart.
void EncodeCell(const XmCell& c, std::vector<uint8_t>& out) {
  if (c.note > kXmKeyOff) Fail("note value " + std::to_string(c.note) + " out of range");
  // The unpacked form has no flag byte: a reader knows it by the clear top bit of the first byte.
  // The note check above keeps that bit clear, as 97 is the highest note let through.
  if (c.note && c.instrument && c.volume && c.effect && c.param) {
    for (uint8_t b : {c.note, c.instrument, c.volume, c.effect, c.param}) out.push_back(b);
    return;
  }
  uint8_t flag = 0x80;
  if (c.note) flag |= 0x01;
  if (c.instrument) flag |= 0x02;
  if (c.volume) flag |= 0x04;
  if (c.effect) flag |= 0x08;
  if (c.param) flag |= 0x10;
  out.push_back(flag);
  if (c.note) out.push_back(c.note);
  if (c.instrument) out.push_back(c.instrument);
  if (c.volume) out.push_back(c.volume);
  if (c.effect) out.push_back(c.effect);
  if (c.param) out.push_back(c.param);
}

void EncodePattern(const XmPattern& p, uint16_t channels, size_t instrumentCount,
                   std::vector<uint8_t>& out) {
  if (p.rows == 0 || p.rows > 256) Fail("a pattern needs 1..256 rows");
  if (p.channels != channels || p.cells.size() != static_cast<size_t>(p.rows) * channels)
    Fail("pattern cell count does not match rows x channels");
  std::vector<uint8_t> data;
  for (const XmCell& c : p.cells) {
    // Instruments count from 1 and 0 means none, so a number equal to the count is still valid.
    if (c.instrument > instrumentCount) Fail("cell names instrument " + std::to_string(c.instrument));
    EncodeCell(c, data);
  }
  // The size goes into a 16-bit field, and the cast below would silently drop higher bits.
  if (data.size() > 0xFFFF) Fail("packed pattern larger than 65535 bytes");
  PutDword(out, kXmPatternHeaderBytes);
  PutByte(out, 0);  // packing type
  PutWord(out, p.rows);
  PutWord(out, static_cast<uint16_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// An envelope without points is valid and switched off, so its sustain and loop settings go
// unchecked. Otherwise the ticks must start at 0 and strictly rise: 0, 10, 10 is refused. A loop
// may start and end on the same point.
void CheckEnvelope(const XmEnvelope& e, const std::string& what) {
  const size_t n = e.points.size();
  if (n > kXmMaxEnvelopePoints) Fail(what + " envelope has more than 12 points");
  if (n == 0) return;
  if (e.points[0].x != 0) Fail(what + " envelope must start at tick 0");
  for (size_t i = 0; i < n; ++i) {
    if (e.points[i].y > 64) Fail(what + " envelope value above 64");
    if (i > 0 && e.points[i].x <= e.points[i - 1].x) Fail(what + " envelope ticks must ascend");
  }
  if (e.sustainOn && e.sustain >= n) Fail(what + " envelope sustain point out of range");
  if (e.loopOn && (e.loopStart > e.loopEnd || e.loopEnd >= n))
    Fail(what + " envelope loop points out of range");
}

// The format reserves room for twelve points whatever the number in use, so unused ones are
// written as zeros; the real count is stored separately in the instrument header.
void PutEnvelopePoints(const XmEnvelope& e, std::vector<uint8_t>& out) {
  for (int i = 0; i < kXmMaxEnvelopePoints; ++i) {
    const bool present = i < static_cast<int>(e.points.size());
    PutWord(out, present ? e.points[i].x : 0);
    PutWord(out, present ? e.points[i].y : 0);
  }
}

// Bit 0 turns the envelope on, bit 1 its sustain and bit 2 its loop: points with a loop but no
// sustain give 5.
uint8_t EnvelopeType(const XmEnvelope& e) {
  if (e.points.empty()) return 0;
  return static_cast<uint8_t>(1 | (e.sustainOn ? 2 : 0) | (e.loopOn ? 4 : 0));
}

void CheckSample(const XmSample& s) {
  if (s.bits != 8 && s.bits != 16) Fail("sample \"" + s.name + "\" must be 8- or 16-bit");
  if (s.volume > 64) Fail("sample \"" + s.name + "\" volume above 64");
  const int32_t low = s.bits == 8 ? -128 : -32768;
  const int32_t high = s.bits == 8 ? 127 : 32767;
  for (int16_t v : s.data)
    if (v < low || v > high) Fail("sample \"" + s.name + "\" value out of range");
  // Subtracting instead of adding start and length avoids 32-bit overflow, and the test of
  // loopStart before it keeps the difference from wrapping. With 100 frames and a start of 60, a
  // length of 40 passes and 41 fails.
  if (s.loopLength && (s.loopStart >= s.data.size() || s.loopLength > s.data.size() - s.loopStart))
    Fail("sample \"" + s.name + "\" loop lies outside its data");
}

// Stores each value as its difference from the one before, starting from 0 for each sample. In 8
// bits, a step from 100 to -100 is -200, stored as 56; the reader's 100 + 56 = 156 is -100 again
// in a signed byte.
void PutSampleData(const XmSample& s, std::vector<uint8_t>& out) {
  int32_t previous = 0;
  for (int16_t v : s.data) {
    const int32_t delta = v - previous;  // wraps modulo the sample width, as the reader's sum does
    previous = v;
    if (s.bits == 8)
      PutByte(out, static_cast<uint8_t>(delta & 0xFF));
    else
      PutWord(out, static_cast<uint16_t>(delta & 0xFFFF));
  }
}

void EncodeInstrument(const XmInstrument& ins, std::vector<uint8_t>& out) {
  const size_t sampleCount = ins.samples.size();
  if (sampleCount > kXmMaxSamplesPerInstrument) Fail("instrument \"" + ins.name + "\" has over 16 samples");
  // The map matters only when there are samples; an instrument without them skips this test and
  // its map is not written.
  for (uint8_t m : ins.sampleMap)
    if (sampleCount && m >= sampleCount) Fail("instrument \"" + ins.name + "\" maps a missing sample");
  CheckEnvelope(ins.volume, ins.name + " volume");
  CheckEnvelope(ins.panning, ins.name + " panning");

  const size_t start = out.size();
  // An instrument without samples ends after the sample count: 4 + 22 + 1 + 2 = 29 bytes.
  PutDword(out, sampleCount ? kXmInstrumentHeaderBytes : 29);
  PutText(out, ins.name, 22);
  PutByte(out, 0);  // instrument type
  PutWord(out, static_cast<uint16_t>(sampleCount));
  if (sampleCount == 0) return;

  PutDword(out, kXmSampleHeaderBytes);
  out.insert(out.end(), ins.sampleMap.begin(), ins.sampleMap.end());
  PutEnvelopePoints(ins.volume, out);
  PutEnvelopePoints(ins.panning, out);
  PutByte(out, static_cast<uint8_t>(ins.volume.points.size()));
  PutByte(out, static_cast<uint8_t>(ins.panning.points.size()));
  for (const XmEnvelope* e : {&ins.volume, &ins.panning}) {
    PutByte(out, e->sustain);
    PutByte(out, e->loopStart);
    PutByte(out, e->loopEnd);
  }
  PutByte(out, EnvelopeType(ins.volume));
  PutByte(out, EnvelopeType(ins.panning));
  for (int i = 0; i < 4; ++i) PutByte(out, 0);  // no auto-vibrato
  PutWord(out, ins.fadeout);
  // The fields so far take 241 bytes from start, so this adds 22 zeros. Measuring from start is
  // essential, because out already holds everything written before this instrument.
  out.resize(start + kXmInstrumentHeaderBytes, 0);  // reserved bytes

  for (const XmSample& s : ins.samples) {
    CheckSample(s);
    const uint32_t frameBytes = s.bits / 8;
    // Length and loop are kept in frames but stored in bytes: 1000 frames of 16 bits give 2000.
    PutDword(out, static_cast<uint32_t>(s.data.size()) * frameBytes);
    PutDword(out, s.loopStart * frameBytes);
    PutDword(out, s.loopLength * frameBytes);
    PutByte(out, s.volume);
    PutByte(out, static_cast<uint8_t>(s.finetune));
    // Bit 0 marks a forward loop, bit 4 marks 16-bit data.
    PutByte(out, static_cast<uint8_t>((s.loopLength ? 1 : 0) | (s.bits == 16 ? 0x10 : 0)));
    PutByte(out, s.panning);
    PutByte(out, static_cast<uint8_t>(s.relativeNote));
    PutByte(out, 0);  // reserved
    PutText(out, s.name, 22);
  }
  // The data follows only after all the sample headers of the instrument, in the same order, since
  // a reader finds each block by adding up the lengths.
  for (const XmSample& s : ins.samples) PutSampleData(s, out);
}

}  // namespace

XmPattern MakePattern(uint16_t rows, uint16_t channels) {
  XmPattern p;
  p.rows = rows;
  p.channels = channels;
  p.cells.assign(static_cast<size_t>(rows) * channels, XmCell{});
  return p;
}

std::vector<uint8_t> EncodeXm(const XmModule& m) {
  if (m.channels == 0 || m.channels > 32) Fail("channel count must be 1..32");
  if (m.orders.empty() || m.orders.size() > 255) Fail("order list must hold 1..255 entries");
  if (m.patterns.empty() || m.patterns.size() > 256) Fail("pattern count must be 1..256");
  if (m.instruments.size() > 128) Fail("more than 128 instruments");
  for (uint8_t o : m.orders)
    if (o >= m.patterns.size()) Fail("order names missing pattern " + std::to_string(o));

  std::vector<uint8_t> out;
  PutText(out, "Extended Module: ", 17);
  PutText(out, m.name, 20);
  PutByte(out, 0x1A);
  PutText(out, "quorv mkassets", 20);
  PutWord(out, 0x0104);
  // The 60 bytes before this field are left out, giving 276: this field's 4, eight words and the
  // 256-byte order table.
  PutDword(out, kXmHeaderBytes - 60);  // header size counts from this field on
  PutWord(out, static_cast<uint16_t>(m.orders.size()));
  PutWord(out, 0);  // restart position
  PutWord(out, m.channels);
  PutWord(out, static_cast<uint16_t>(m.patterns.size()));
  PutWord(out, static_cast<uint16_t>(m.instruments.size()));
  PutWord(out, m.linearFrequencies ? 1 : 0);
  PutWord(out, m.speed);
  PutWord(out, m.tempo);
  // The order table has a fixed size; entries past the order count are filled with 0.
  for (size_t i = 0; i < 256; ++i) PutByte(out, i < m.orders.size() ? m.orders[i] : 0);

  for (const XmPattern& p : m.patterns) EncodePattern(p, m.channels, m.instruments.size(), out);
  for (const XmInstrument& ins : m.instruments) EncodeInstrument(ins, out);
  return out;
}

}  // namespace mkassets
