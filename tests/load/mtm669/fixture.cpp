/*
 * Writes MTM and 669 descriptions out as file images and reads back what a load stored in the
 * machine's memory. Both builders append field after field in file order without computing
 * offsets, so a field of the wrong width shifts everything behind it. Counts and sample lengths
 * can be set apart from the data, which lets a test build headers that contradict their contents.
 * The two readers at the end need a booted machine with a loaded song.
 */
#include "fixture.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace mtm669fix {

namespace {

// Longer text is cut and shorter text is filled with zeros; text of the full width gets no closing
// 0.
void PutText(Bytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}
void PutWord(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutDword(Bytes& out, uint32_t v) {
  PutWord(out, uint16_t(v));
  PutWord(out, uint16_t(v >> 16));
}
uint32_t LengthOf(uint32_t length, const Bytes& data) { return length == 0xFFFFFFFF ? uint32_t(data.size()) : length; }

}  // namespace

Bytes Build(const Mtm& m) {
  Bytes out = {'M', 'T', 'M', 0x10};
  PutText(out, m.name, 20);
  PutWord(out, uint16_t(m.tracks.size()));
  // The header holds the last index, not a count: one sequence gives 0, and an empty list wraps to
  // 255.
  out.push_back(uint8_t(m.lastPattern >= 0 ? m.lastPattern : int(m.sequences.size()) - 1));
  out.push_back(uint8_t(m.lastOrder >= 0 ? m.lastOrder : int(m.orders.size()) - 1));
  PutWord(out, uint16_t(m.comment.size()));
  out.push_back(uint8_t(m.sampleCount >= 0 ? m.sampleCount : int(m.samples.size())));
  out.push_back(0);   // attribute
  out.push_back(64);  // rows per track
  out.push_back(m.channels);
  for (size_t c = 0; c < 32; ++c) out.push_back(c < m.pans.size() ? m.pans[c] : 0);
  for (const MtmSample& s : m.samples) {
    PutText(out, s.name, 22);
    PutDword(out, LengthOf(s.length, s.data));
    PutDword(out, s.loopStart);
    PutDword(out, s.loopEnd);
    out.push_back(s.finetune);
    out.push_back(s.volume);
    out.push_back(s.attribute);
  }
  for (size_t o = 0; o < 128; ++o) out.push_back(o < m.orders.size() ? m.orders[o] : 0);
  for (const MtmTrack& t : m.tracks) {
    for (const MtmCell& c : t) {
      // The instrument's six bits straddle two bytes: note 24, instrument 18 and effect 10 give
      // 0x61 and 0x2A. An instrument above 63 would spill into the note bits.
      out.push_back(uint8_t(c.note << 2 | c.instrument >> 4));
      out.push_back(uint8_t((c.instrument & 15) << 4 | (c.effect & 15)));
      out.push_back(c.parameter);
    }
  }
  for (const auto& sequence : m.sequences) {
    // Track numbers count from 1, so the 0 written for a channel without an entry names none of
    // the tracks.
    for (size_t c = 0; c < 32; ++c) PutWord(out, c < sequence.size() ? sequence[c] : 0);
  }
  out.insert(out.end(), m.comment.begin(), m.comment.end());
  for (const MtmSample& s : m.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

Bytes Empty669Pattern() {
  Bytes p(k669PatternBytes);
  for (size_t i = 0; i < p.size(); i += 3) {
    p[i] = 0xFF;
    p[i + 1] = 0x00;
    p[i + 2] = 0xFF;
  }
  return p;
}

// Cells lie row by row, eight to a row: row 2, channel 3 starts at byte 57. The pattern must
// already have its full size, so start from Empty669Pattern and not from an empty vector.
void Set669Cell(Bytes& pattern, int row, int channel, std::array<uint8_t, 3> cell) {
  std::memcpy(&pattern[size_t(3 * (row * 8 + channel))], cell.data(), 3);
}

// Note 10, instrument 35 and volume 15 give 0x2A and 0x3F; a volume above 15 loses its high bits.
std::array<uint8_t, 3> Note669(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t command) {
  return {uint8_t(note << 2 | instrument >> 4), uint8_t((instrument & 15) << 4 | (volume & 15)), command};
}

Bytes Build(const S669& m) {
  Bytes out = {'i', 'f'};
  PutText(out, m.message, 108);
  out.push_back(uint8_t(m.sampleCount >= 0 ? m.sampleCount : int(m.samples.size())));
  out.push_back(uint8_t(m.patternCount >= 0 ? m.patternCount : int(m.patterns.size())));
  out.push_back(0);  // loop order
  for (size_t o = 0; o < 128; ++o) out.push_back(o < m.orders.size() ? m.orders[o] : 0xFF);
  for (size_t p = 0; p < 128; ++p) out.push_back(m.speeds[p]);
  for (size_t p = 0; p < 128; ++p) out.push_back(m.breaks[p]);
  for (const S669Sample& s : m.samples) {
    PutText(out, s.name, 13);
    PutDword(out, LengthOf(s.length, s.data));
    PutDword(out, s.loopStart);
    PutDword(out, s.loopEnd);
  }
  for (const Bytes& p : m.patterns) {
    Bytes pattern = p.empty() ? Empty669Pattern() : p;
    // A short pattern is filled up with 0xFF and a long one is cut, so the patterns behind it keep
    // their places.
    pattern.resize(k669PatternBytes, 0xFF);
    out.insert(out.end(), pattern.begin(), pattern.end());
  }
  for (const S669Sample& s : m.samples) out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

std::vector<Bytes> PackedRows(uint32_t address, int rows) {
  std::vector<Bytes> out(static_cast<size_t>(rows));
  platform::FarPtr at = zrv::FarFromAddress(address);
  for (Bytes& row : out) {
    for (;;) {
      uint8_t flag = platform::PeekB(at);
      at = platform::Offset(at, 1);
      if (flag == 0) break;
      // The size counts the flag byte too: an entry with all three fields takes 1 + 2 + 1 + 2 = 6
      // bytes. A wrong size here would take a data byte for the next flag.
      int size = 1 + (flag & zrv::kPackedNote ? 2 : 0) + (flag & zrv::kPackedVolume ? 1 : 0) +
                 (flag & zrv::kPackedEffect ? 2 : 0);
      row.push_back(flag);
      for (int i = 1; i < size; ++i, at = platform::Offset(at, 1)) row.push_back(platform::PeekB(at));
    }
  }
  return out;
}

Bytes StoredSample(int s) {
  const zrv::SampleHeader& h = zrv::song->samples[s];
  uint32_t n = uint32_t(h.storedLength) + zrv::kSampleTailBytes;
  // The store decides how the address is read: as a linear address with XMS, otherwise as a far
  // pointer. Both ways return a copy.
  if (zrv::sampleStore->xms) {
    const uint8_t* p = platform::LinearPtr(h.address, n);
    return Bytes(p, p + n);
  }
  const uint8_t* p = platform::RealPtr(zrv::FarFromAddress(h.address));
  return Bytes(p, p + n);
}

}  // namespace mtm669fix
