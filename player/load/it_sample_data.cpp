/*
 * Unpacks compressed sample blocks into frames and folds a stereo sample's right channel into its
 * left. Both channels go through DecodeBlocks, which walks the length-prefixed blocks and hands
 * each one to DecodeItBlock. The right channel is read into a buffer of its own and then averaged
 * over the left frames in place. The load's truncated flag ties the steps together: once it is
 * set, no further block is read.
 */
#include "player/load/it_sample_data.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "player/load/it_packing.h"
#include "player/load/samples.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {

constexpr uint16_t kBlockLengthBytes = 2;

// Whole frames in the stored bytes: 4001 bytes at 16 bits give 2000 frames, and a negative length
// gives none.
uint32_t StoredFrames(const SampleHeader& s) { return uint32_t(std::max(s.storedLength, 0)) / (s.bits / 8u); }

// The length word of the block at the file's position; false where the file has none.
bool ReadBlockLength(SampleLoad& l, uint32_t& length) {
  uint8_t word[kBlockLengthBytes];
  if (ReadThroughWork(l, word, kBlockLengthBytes) < kBlockLengthBytes) {
    l.truncated = true;
    return false;
  }
  length = uint32_t(word[0] | word[1] << 8);
  return true;
}

// frames frames of blocks from the file's position, decoded into out.
uint32_t DecodeBlocks(SampleLoad& l, const SampleHeader& sample, uint8_t* out, uint32_t frames) {
  if (frames == 0) return 0;  // an empty sample has no buffer to clear
  const uint32_t width = sample.bits / 8u;
  std::memset(out, 0, size_t(frames) * width);
  std::vector<uint8_t> block;
  uint32_t decoded = 0;
  for (uint32_t done = 0; done < frames && !l.truncated && !PlayerError;) {
    uint32_t length = 0;
    if (!ReadBlockLength(l, length)) break;
    block.assign(length, 0);
    // A block cut short by the end of the file is still decoded, with got limiting the bit stream
    // to the bytes really read.
    const uint32_t got = ReadThroughWork(l, block.data(), length);
    const uint32_t want = std::min(frames - done, ItBlockFrames(sample.bits));
    decoded += DecodeItBlock(block.data(), got, out + done * width, want, sample.bits, sample.itPacking == 2);
    // Advances by the frames the block stands for, not those decoded, so a damaged block leaves
    // silence and the next one keeps its place. At 8 bits, 40000 frames take blocks at 0 and
    // 32768, the second giving 7232.
    done += want;
    if (got < length) l.truncated = true;
  }
  return decoded;
}

// Positions the file after the left channel's blocks, which hold the file's whole length.
void PassLeftBlocks(SampleLoad& l, int s) {
  const SampleHeader& sample = song->samples[s];
  const uint32_t frames = uint32_t(std::max(sample.length, 0)) / (sample.bits / 8u);
  uint64_t at = SampleFileOffset(SampleOfStored(s));
  for (uint32_t done = 0; done < frames && !l.truncated && !PlayerError; done += ItBlockFrames(sample.bits)) {
    uint32_t length = 0;
    if (at >= uint64_t(uint32_t(song->fileSize))) l.truncated = true;
    if (l.truncated) break;
    FileSeek(l.file, uint32_t(at));
    if (!ReadBlockLength(l, length)) break;
    // The block's data is skipped unread; the 64-bit position cannot wrap before it is compared
    // with the file size.
    at += kBlockLengthBytes + length;
  }
  // The loop tests the position before each block, so where the last one ends is tested here.
  if (at >= uint64_t(uint32_t(song->fileSize))) l.truncated = true;
  if (!l.truncated) FileSeek(l.file, uint32_t(at));
}

// The plain right channel, signed: it starts a channel's length after the left.
void ReadPlainRight(SampleLoad& l, int s, std::vector<uint8_t>& right) {
  const SampleHeader& sample = song->samples[s];
  const uint64_t at = uint64_t(SampleFileOffset(SampleOfStored(s))) + uint32_t(std::max(sample.length, 0));
  if (at >= uint64_t(uint32_t(song->fileSize))) l.truncated = true;
  if (l.truncated) return;
  FileSeek(l.file, uint32_t(at));
  const uint32_t got = ReadThroughWork(l, right.data(), uint32_t(right.size()));
  if (got < right.size()) l.truncated = true;
  if (sample.unsignedData) ConvertUnsigned(right.data(), got, sample.bits);
  // Cleared after the conversion, so the missing tail is silence in signed form.
  std::fill(right.begin() + got, right.end(), uint8_t(0));
}

}  // namespace

uint32_t ReadItPacked(SampleLoad& l, int s, uint8_t* out) {
  const SampleHeader& sample = song->samples[s];
  const uint32_t frames = StoredFrames(sample);
  SeekSample(l, s, frames);
  return DecodeBlocks(l, sample, out, frames) * (sample.bits / 8u);
}

// Where the right channel is missing it counts as silence, which leaves the left at half its
// level.
void MixInRightChannel(SampleLoad& l, int s, uint8_t* data) {
  const SampleHeader& sample = song->samples[s];
  const uint32_t frames = StoredFrames(sample);
  std::vector<uint8_t> right(size_t(frames) * (sample.bits / 8u), 0);
  if (sample.itPacking) {
    PassLeftBlocks(l, s);
    DecodeBlocks(l, sample, right.data(), frames);
  } else {
    ReadPlainRight(l, s, right);
  }
  if (PlayerError) return;
  for (uint32_t i = 0; i < frames; ++i) {
    if (sample.bits == 16) {
      // Added in 32 bits so that loud frames cannot overflow: 30000 and 20000 make 50000, then
      // 25000.
      const int32_t sum = int16_t(data[2 * i] | data[2 * i + 1] << 8) + int16_t(right[2 * i] | right[2 * i + 1] << 8);
      const uint16_t mean = uint16_t(int16_t(sum >> 1));
      data[2 * i] = uint8_t(mean);
      data[2 * i + 1] = uint8_t(mean >> 8);
    } else {
      // The shift rounds down: -3 and 0 give -2.
      data[i] = uint8_t(int8_t((int8_t(data[i]) + int8_t(right[i])) >> 1));
    }
  }
}

}  // namespace zrv
