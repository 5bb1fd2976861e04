/*
 * Builds WAV and XI files as byte vectors from plain descriptions, for tests of the loaders. Sizes
 * and counts are normally worked out from the data, but a description can set its own value
 * instead, which gives files whose headers disagree with their contents.
 */
#include "sample_files.h"

#include <algorithm>

#include "tests/fixture_bytes.h"

namespace samplefix {

namespace {

using fixturebytes::Put16;
using fixturebytes::Put32;

// Overwrites bytes in place and adds no terminator; b must already reach past the end of the text.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  std::copy(s.begin(), s.end(), b.begin() + long(at));
}

// size goes into the header as given and may differ from the real data. The pad byte follows the
// real length and is not counted: 3 data bytes take 8 + 3 + 1.
void AppendChunk(std::vector<uint8_t>& out, const std::string& id, const std::vector<uint8_t>& data, uint32_t size) {
  std::vector<uint8_t> header(8, 0);
  PutText(header, 0, id);
  Put32(header, 4, size);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> Build(const Wav& w) {
  std::vector<uint8_t> out(12, 0);
  PutText(out, 0, "RIFF");
  PutText(out, 8, "WAVE");
  for (const Chunk& c : w.beforeFormat) AppendChunk(out, c.id, c.data, uint32_t(c.data.size()));
  if (w.withFormat) {
    std::vector<uint8_t> format(w.formatSize, 0);
    Put16(format, 0, w.format);
    Put16(format, 2, w.channels);
    Put32(format, 4, w.rate);
    // Bytes per second, as 44100 × 2 × 2 = 176400 for 16-bit stereo.
    Put32(format, 8, w.rate * w.channels * (w.bits / 8u));
    Put16(format, 12, uint16_t(w.channels * (w.bits / 8u)));
    Put16(format, 14, w.bits);
    // Only the 40-byte extensible form has room for a sub-format.
    if (w.formatSize >= 40) Put16(format, 24, w.subFormat);
    AppendChunk(out, "fmt ", format, w.formatSize);
  }
  for (const Chunk& c : w.beforeData) AppendChunk(out, c.id, c.data, uint32_t(c.data.size()));
  if (w.withData) AppendChunk(out, "data", w.data, w.dataSize == kAuto ? uint32_t(w.data.size()) : w.dataSize);
  // Filled in last, when the total is known; the size leaves out the first 8 bytes.
  Put32(out, 4, w.riffSize == kAuto ? uint32_t(out.size() - 8) : w.riffSize);
  return out;
}

std::vector<uint8_t> Build(const Xi& x) {
  std::vector<uint8_t> out(298, 0);
  PutText(out, 0, "Extended Instrument: ");
  // Cut to 21 characters so that the name ends before the 0x1A at byte 42.
  PutText(out, 21, x.name.substr(0, 21));
  out[42] = 0x1A;
  std::copy(x.noteMap.begin(), x.noteMap.end(), out.begin() + 66);
  std::copy(x.volumeEnvelope.begin(), x.volumeEnvelope.end(), out.begin() + 162);
  std::copy(x.panningEnvelope.begin(), x.panningEnvelope.end(), out.begin() + 210);
  out[258] = x.volumePoints;
  out[259] = x.panningPoints;
  out[260] = x.volumeSustain;
  out[261] = x.volumeLoopStart;
  out[262] = x.volumeLoopEnd;
  out[263] = x.panningSustain;
  out[264] = x.panningLoopStart;
  out[265] = x.panningLoopEnd;
  out[266] = x.volumeType;
  out[267] = x.panningType;
  Put16(out, 272, x.fadeout);
  // 0xFFFF stands for the real number of samples; another value is written as it is.
  Put16(out, 296, x.sampleCount == 0xFFFF ? uint16_t(x.samples.size()) : x.sampleCount);
  for (const XiSample& s : x.samples) {
    std::vector<uint8_t> h(40, 0);
    Put32(h, 0, s.length == kAuto ? uint32_t(s.data.size()) : s.length);
    Put32(h, 4, s.loopStart);
    Put32(h, 8, s.loopLength);
    h[12] = s.volume;
    h[13] = uint8_t(s.finetune);
    h[14] = s.type;
    h[15] = s.panning;
    h[16] = uint8_t(s.relativeNote);
    // Exactly 22 characters: the name fills the header to byte 39 and has no terminator.
    PutText(h, 18, "sample-name-22-chars!#");
    out.insert(out.end(), h.begin(), h.end());
  }
  // The data follows only after all the headers, in the same order.
  for (const XiSample& s : x.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

std::vector<uint8_t> Envelope(const std::vector<std::pair<uint16_t, uint16_t>>& points) {
  std::vector<uint8_t> bytes(48, 0);
  // Twelve points of 4 bytes fill the 48; further points are dropped and unused ones stay zero.
  for (size_t k = 0; k < points.size() && k < 12; ++k) {
    Put16(bytes, 4 * k, points[k].first);
    Put16(bytes, 4 * k + 2, points[k].second);
  }
  return bytes;
}

}  // namespace samplefix
