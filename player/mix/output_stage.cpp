// The block and half conversions of the mixer: the clipping of each finished block into the
// output, the narrowing of a 16-bit staging half to 8-bit samples, and the smoothing filter.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"

namespace zrv {

using platform::memory;

static_assert(std::endian::native == std::endian::little, "the output code stores host words as PC words");

namespace {

// Host pointer to bytes that lie inside the segment of p, or null when they would wrap around it.
uint8_t* SegmentSpan(platform::FarPtr p, uint32_t bytes) {
  return uint32_t(p.offset) + bytes <= 0x10000 ? platform::RealPtr(p) : nullptr;
}

// Sums clipped one by one (a part-block's, or where there is no SSE2).
void ClipValues(const int32_t* sums, uint8_t* to, int values) {
  for (int i = 0; i < values; ++i) {
    int16_t x = int16_t(std::clamp(sums[i], -32768, 32767));
    std::memcpy(to + 2 * i, &x, 2);
  }
}

// The sums clipped to −32768..32767, as little-endian words (values is a multiple of 8).
void ClipBlock(const int32_t* sums, uint8_t* to, int values) {
#if defined(__SSE2__)
  for (int i = 0; i < values; i += 8) {
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * i), _mm_packs_epi32(low, high));  // saturation clips
  }
#else
  ClipValues(sums, to, values);
#endif
}

// NarrowHalf's work, 16 bytes of output at a time, over contiguous memory that does not overlap.
// Returns the frames done.
uint32_t NarrowSpan(const uint8_t* from, uint8_t* to, uint32_t frames, bool stereo) {
#if defined(__SSE2__)
  constexpr uint32_t kOutputBytes = 16;
  uint32_t perChunk = stereo ? kOutputBytes / 2 : kOutputBytes;
  uint32_t done = frames / perChunk * perChunk;
  const __m128i sign = _mm_set1_epi8(int8_t(0x80));
  for (uint32_t f = 0; f < done; f += perChunk) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    if (stereo) {  // right before left in every frame
      a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
      b = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xB1), 0xB1);
    }
    __m128i high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_xor_si128(high, sign));
    from += 32;
    to += kOutputBytes;
  }
  return done;
#else
  (void)from, (void)to, (void)frames, (void)stereo;
  return 0;
#endif
}

// A whole block's values 8 at a time; a part-block's last ones one by one.
void Clip(const int32_t* sums, uint8_t* to, int values) {
  const int whole = values & ~7;
  ClipBlock(sums, to, whole);
  if (whole != values) ClipValues(sums + whole, to + 2 * whole, values - whole);
}

}  // namespace

platform::FarPtr StoreBlock(platform::FarPtr dest, int block, int frames) {
  const int32_t* sums = mix->mixBlock + block * kBlockValues;
  int values = StereoOutput() ? 2 * frames : frames;
  uint16_t bytes = uint16_t(2 * values);
  if (uint8_t* to = SegmentSpan(dest, bytes)) {
    Clip(sums, to, values);
  } else {  // the block wraps inside its segment
    uint8_t clipped[4 * kBlockFrames];
    Clip(sums, clipped, values);
    uint8_t* segment = memory->bytes.data() + (uint32_t(dest.segment) << 4);
    for (uint16_t i = 0; i < bytes; ++i) segment[uint16_t(dest.offset + i)] = clipped[i];
  }
  return {dest.segment, uint16_t(dest.offset + bytes)};
}

void NarrowHalf(platform::FarPtr staging, platform::FarPtr dest, uint16_t frames) {
  bool stereo = StereoOutput();
  uint32_t channels = stereo ? 2 : 1;
  uint32_t done = 0;
  const uint8_t* span = SegmentSpan(staging, 2 * channels * frames);
  uint8_t* spanTo = SegmentSpan(dest, channels * frames);
  if (span && spanTo && (spanTo + channels * frames <= span || span + 2 * channels * frames <= spanTo)) {
    done = NarrowSpan(span, spanTo, frames, stereo);
  }
  // The rest, and halves that wrap inside their segments.
  const uint8_t* from = memory->bytes.data() + (uint32_t(staging.segment) << 4);
  uint8_t* to = memory->bytes.data() + (uint32_t(dest.segment) << 4);
  uint16_t i = uint16_t(staging.offset + 2 * channels * done), o = uint16_t(dest.offset + channels * done);
  // The high byte of each 16-bit sample with its sign bit inverted; stereo puts right first.
  auto high = [&](uint16_t at) { return uint8_t(from[uint16_t(at + 1)] ^ 0x80); };
  for (uint32_t f = done; f < frames; ++f) {
    if (stereo) {
      to[o] = high(uint16_t(i + 2));
      to[uint16_t(o + 1)] = high(i);
      i = uint16_t(i + 4);
      o = uint16_t(o + 2);
    } else {
      to[o] = high(i);
      i = uint16_t(i + 2);
      o = uint16_t(o + 1);
    }
  }
}

void SmoothHalf(platform::FarPtr half, uint16_t frames, platform::FarPtr before) {
  uint32_t channels = StereoOutput() ? 2 : 1;
  uint8_t* span = SegmentSpan(half, 2 * channels * frames);
  for (uint32_t c = 0; c < channels; ++c) {
    int32_t initial = int16_t(platform::PeekW(Offset(before, uint16_t(2 * c))));
    for (int pass = 0; pass < mix->filterPasses; ++pass) {
      int32_t previous = initial;
      if (span) {
        for (uint8_t* at = span + 2 * c; at < span + 2 * channels * frames; at += 2 * channels) {
          int16_t x;
          std::memcpy(&x, at, 2);
          previous = (previous + x) >> 1;
          x = int16_t(previous);
          std::memcpy(at, &x, 2);
        }
        continue;
      }
      platform::FarPtr at = Offset(half, uint16_t(2 * c));  // the half wraps inside its segment
      for (uint32_t f = 0; f < frames; ++f) {
        previous = (previous + int16_t(platform::PeekW(at))) >> 1;
        platform::PokeW(at, uint16_t(previous));
        at = Offset(at, uint16_t(2 * channels));
      }
    }
  }
}

}  // namespace zrv
