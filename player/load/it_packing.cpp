#include "player/load/it_packing.h"

#include <cstring>

namespace zrv {

namespace {

// The stream's bits, low bit of each byte first; past its end it reads as exhausted.
struct BitStream {
  const uint8_t* data;
  size_t bytes;
  size_t bit = 0;

  bool Has(int n) const { return bit + size_t(n) <= 8 * bytes; }
  uint32_t Read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) v |= uint32_t((data[bit >> 3] >> (bit & 7)) & 1) << i;
    return v;
  }
};

// How one bit stream is read at 8 or 16 bits: the widest field (9 or 17 bits) and the bits that
// give a new width from the narrowest fields.
struct Widths {
  int top;         // 9 or 17: a set high bit changes the width, the low byte gives it
  int frameBits;   // 8 or 16
  int changeBits;  // 3 or 4
};

int32_t SignExtend(uint32_t v, int width) {
  const uint32_t sign = 1u << (width - 1);
  return int32_t(v ^ sign) - int32_t(sign);
}

// A field that announces a new width instead of a delta gives it here: 0 when it is a delta, -1
// when the stream ends or names no width.
int NewWidth(BitStream& in, uint32_t v, int width, const Widths& w) {
  if (width < 7) {
    if (v != 1u << (width - 1)) return 0;
    if (!in.Has(w.changeBits)) return -1;
    const int n = int(in.Read(w.changeBits)) + 1;
    return n < width ? n : n + 1;
  }
  if (width < w.top) {
    const uint32_t border = (((1u << w.frameBits) - 1) >> (w.top - width)) - uint32_t(w.frameBits / 2);
    if (v <= border || v > border + uint32_t(w.frameBits)) return 0;
    const int n = int(v - border);
    return n < width ? n : n + 1;
  }
  if (!(v & (1u << w.frameBits))) return 0;
  const int n = int((v + 1) & 0xFF);
  return n != 0 ? n : -1;
}

}  // namespace

uint32_t DecodeItBlock(const uint8_t* stream, size_t bytes, uint8_t* out, uint32_t frames, uint8_t bits, bool twice) {
  const Widths w = bits == 16 ? Widths{17, 16, 4} : Widths{9, 8, 3};
  const uint32_t frameBytes = bits / 8u;
  std::memset(out, 0, size_t(frames) * frameBytes);
  BitStream in{stream, bytes};
  int width = w.top;
  // The sums wrap as the tracker's 8- and 16-bit registers did; only their low bits are kept.
  uint32_t sum = 0, sumOfSums = 0;
  uint32_t done = 0;
  while (done < frames && in.Has(width)) {
    const uint32_t v = in.Read(width);
    const int changed = NewWidth(in, v, width, w);
    if (changed < 0 || changed > w.top) break;  // the stream ended or names a width it cannot have
    if (changed > 0) {
      width = changed;
      continue;
    }
    sum += uint32_t(width < w.frameBits ? SignExtend(v, width) : SignExtend(v & ((1u << w.frameBits) - 1), w.frameBits));
    sumOfSums += sum;
    const uint32_t value = twice ? sumOfSums : sum;
    out[done * frameBytes] = uint8_t(value);
    if (bits == 16) out[done * frameBytes + 1] = uint8_t(value >> 8);
    ++done;
  }
  return done;
}

}  // namespace zrv
