#include "player/load/samples.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/load/formats.h"
#include "player/load/it_sample_data.h"
#include "player/load/it_sustain_copy.h"
#include "player/load/load_state.h"
#include "player/load/sample_load.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/ems_store.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"
#include "player/mem/xms_store.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint32_t kPieceBytes = 64000;  // no piece through the temporary buffer exceeds a segment
constexpr uint32_t kTempSlackBytes = 513;
constexpr uint32_t kTempCapBytes = 64513;
constexpr uint32_t kTempHeadroom = 4;
constexpr int32_t kSlotMinBytes = 4;  // samples of 4 bytes or fewer are not loaded (no-instrument formats)
constexpr uint32_t kAdpcmTableBytes = 16;
constexpr uint16_t kPackWorkBytes = 4096;  // IT data passes through it on its way to the decoder

bool IsLoaded(int s) {
  if (song->hasInstruments) return true;
  if (!song->instruments[s].used) return false;
  return SongFormat().loadsTinySamples || song->samples[s].storedLength > kSlotMinBytes;
}

uint32_t StoredBytes(const SampleHeader& s) { return uint32_t(std::max(s.storedLength, 0)); }

// The bytes the file holds for the stored frames, and where they are read into the sample's buffer
// of stored bytes + tail: packed data goes to the buffer's end, so that decoding forwards from its
// start writes each frame before the nibbles still to be read.
uint32_t FileBytes(const SampleHeader& s) {
  return s.adpcm && StoredBytes(s) != 0 ? Adpcm4Bytes(StoredBytes(s)) : StoredBytes(s);
}
uint32_t ReadAtInBuffer(const SampleHeader& s) {
  return s.adpcm ? StoredBytes(s) + kSampleTailBytes - FileBytes(s) : 0;
}

// Reads up to count bytes of the sample at the file's current position; what the file does not
// give is zero, and after the first short read nothing more is read.
uint32_t ReadPiece(SampleLoad& l, FarPtr buffer, uint32_t count) {
  uint16_t got = l.truncated ? 0 : FileRead(l.file, buffer, uint16_t(count));
  if (got < count) {
    l.truncated = true;
    std::memset(platform::RealPtr(buffer) + got, 0, count - got);
  }
  return got;
}

// Decoding or sign conversion of n bytes of which r file bytes were read, the unread part left
// silent in the converted form (for a 16-bit sample reduced to 8 bits the read part also halves).
void ConvertSample(SampleHeader& s, uint8_t* data, uint32_t n, uint32_t r, bool keep16Bit) {
  uint32_t silentFrom = r, silentTo = n;
  if (s.itPacking) {
    return;  // decoded to signed frames as it was read
  } else if (s.adpcm) {
    // The running byte starts at 0, silence in signed form: decoded data is signed whatever the
    // file's sample format says.
    DecodeAdpcm4(data + ReadAtInBuffer(s), data, n);
    silentFrom = r > kAdpcmTableBytes ? std::min(n, 2 * (r - kAdpcmTableBytes)) : 0;
  } else if (song->deltaSamples) {
    if (s.bits == 16 && keep16Bit) {
      DecodeDelta16(data, n);
      silentFrom = r & ~1u;
    } else if (s.bits == 16) {
      DecodeDelta16To8(data, n);
      s.storedLength >>= 1;
      s.loopStart >>= 1;
      s.loopLength >>= 1;
      s.bits = 8;
      silentFrom = r / 2;
      silentTo = n / 2;
    } else {
      DecodeDelta8(data, n);
    }
  } else if (!song->signedSamples || s.unsignedData) {
    ConvertUnsigned(data, n, s.bits);
  }
  if (silentFrom < silentTo) std::memset(data + silentFrom, 0, silentTo - silentFrom);
}

// A ping-pong loop's way back after its way forth, frame by frame, as the trackers play it: from
// the frame after the loop (the last one again where the sample ends there) down to the one after
// the loop's start. The loop then spans both ways.
void MirrorLoop(SampleHeader& s, uint8_t* data) {
  if (s.mirroredBytes == 0) return;
  const uint32_t width = s.bits / 8, length = uint32_t(s.loopLength), end = uint32_t(s.loopStart) + length;
  if (StoredBytes(s) < end + width) std::memcpy(data + end, data + end - width, width);
  for (uint32_t k = width; k < length; k += width) std::memcpy(data + end + k, data + end - k, width);
  s.loopLength = int32_t(2 * length);
  s.storedLength = int32_t(end + length);
}

// The 512 bytes the mixer may read past the end: the loop's start again, or silence.
void WriteTail(const SampleHeader& s, uint8_t* data) {
  if (s.loopMode == 0) {
    std::memset(data + StoredBytes(s), 0, kSampleTailBytes);
    return;
  }
  // Word by word and forwards on purpose: a loop shorter than the tail repeats itself through it.
  uint8_t* from = data + s.loopStart;
  uint8_t* to = data + s.loopStart + s.loopLength;
  for (uint32_t i = 0; i < kSampleTailBytes; i += 2) {
    uint8_t low = from[i], high = from[i + 1];
    to[i] = low;
    to[i + 1] = high;
  }
}

// The sample's data from the file into the stored bytes at data (packed data at its place in
// the buffer); returns the file bytes read or decoded.
uint32_t ReadSampleData(SampleLoad& l, int s, uint8_t* data, FarPtr buffer) {
  SampleHeader& sample = song->samples[s];
  if (sample.itPacking) return ReadItPacked(l, s, data);
  SeekSample(l, s, FileBytes(sample));
  const FarPtr readTo = platform::Offset(buffer, uint16_t(ReadAtInBuffer(sample)));
  return PlayerError ? 0 : ReadPiece(l, readTo, FileBytes(sample));
}

void ReleaseEmsBlocks(int upTo) {
  for (int t = 0; t <= upTo; ++t) {
    if (song->samples[t].emsBlock != FarPtr{}) EmsRelease(song->samples[t].emsBlock);
    song->samples[t].emsBlock = {};
  }
}

// Conventional memory or EMS: the sample goes through its own block or the temporary buffer.
bool LoadSegmented(SampleLoad& l, int s) {
  SampleHeader& sample = song->samples[s];
  const uint32_t n = StoredBytes(sample);
  const uint32_t room = n + uint32_t(sample.mirroredBytes) + kSampleTailBytes;
  FarPtr buffer;
  if (sampleStore->conventional) {
    // The store's estimate leaves out the tails; a heap shortage here is an error, not a halt.
    if (platform::MaxAvail() < room) {
      PlayerError = kErrorNoDosMemory;
      return false;
    }
    buffer = SongGetMem(room);
    sample.address = FarAddress(buffer);
  } else {
    sample.emsBlock = EmsAllocate(room);
    if (sample.emsBlock == FarPtr{}) {
      ReleaseEmsBlocks(s - 1);
      PlayerError = kErrorEmsHandles;
      return false;
    }
    buffer = l.temp;
  }
  uint32_t r = ReadSampleData(l, s, platform::RealPtr(buffer), buffer);
  if (PlayerError) return false;
  ConvertSample(sample, platform::RealPtr(buffer), n, r, false);
  if (sample.stereo) MixInRightChannel(l, s, platform::RealPtr(buffer));
  MirrorLoop(sample, platform::RealPtr(buffer));
  WriteTail(sample, platform::RealPtr(buffer));
  if (sampleStore->ems) {
    FarPtr frame = EmsMap(sample.emsBlock);
    if (frame == FarPtr{}) {
      ReleaseEmsBlocks(s);
      PlayerError = kErrorEmsPageSwitch;
      return false;
    }
    std::memcpy(platform::RealPtr(frame), platform::RealPtr(l.temp), StoredBytes(sample) + kSampleTailBytes);
    sample.address = FarAddress(frame);
    sample.emsHandle = emsrec::Handle(emsrec::SubOwner(sample.emsBlock));
    sample.emsPages[0] = EmsFirstPage(sample.emsBlock);
    sample.emsPages[1] = EmsLastPage(sample.emsBlock);
  }
  return true;
}

// XMS: the data goes to the running linear address in pieces, then is converted where it lies.
bool LoadFlat(SampleLoad& l, int s) {
  SampleHeader& sample = song->samples[s];
  const uint32_t n = StoredBytes(sample);
  const uint32_t a = xms->cursor;
  sample.address = a;
  const uint32_t room = n + uint32_t(sample.mirroredBytes) + kSampleTailBytes;
  const uint32_t fileBytes = sample.itPacking ? 0 : FileBytes(sample);
  uint32_t r = sample.itPacking ? ReadItPacked(l, s, platform::LinearPtr(a, room)) : 0;
  if (!sample.itPacking) SeekSample(l, s, fileBytes);
  if (PlayerError) return false;
  for (uint32_t done = 0; done < fileBytes;) {
    uint32_t piece = std::min(fileBytes - done, kPieceBytes);
    r += ReadPiece(l, l.temp, piece);
    if (PlayerError) return false;
    CopyToLinear(l.temp, a + ReadAtInBuffer(sample) + done, piece);
    done += piece;
  }
  xms->cursor = a + room;
  uint8_t* data = platform::LinearPtr(a, room);
  ConvertSample(sample, data, n, r, true);
  if (sample.stereo) MixInRightChannel(l, s, data);
  MirrorLoop(sample, data);
  WriteTail(sample, data);
  const int32_t end = sample.loopMode == 1 ? sample.loopStart + sample.loopLength : sample.storedLength;
  sample.endAddress = a + uint32_t(end);
  sample.loopAddress = a + uint32_t(sample.loopStart);
  return true;
}

void CountSlots() {
  song->usedInstrumentCount = 0;
  uint16_t slots = 0;
  for (int i = 0; i < song->instrumentCount; ++i) {
    if (!song->instruments[i].used) continue;
    ++song->usedInstrumentCount;
    if (song->samples[i].storedLength > kSlotMinBytes) ++slots;
  }
  song->sampleSlotCount = song->hasInstruments ? song->usedInstrumentCount : slots;
}

}  // namespace

void PrepareSamples() {
  const uint32_t limit = sampleStore->xms ? kXmsSampleLimit : kConventionalSampleLimit;
  song->maxStoredLength = 0;
  song->all16Bit = sampleStore->xms;
  for (int i : StoredSamples()) {
    SampleHeader& s = song->samples[i];
    const uint32_t length = uint32_t(std::max(s.length, 0));
    uint32_t stored = std::min(length, limit);
    // Loop values are dwords of the file: summed without wrapping.
    const uint64_t loopStart = uint32_t(s.loopStart), loopLength = uint32_t(s.loopLength);
    const uint64_t loopEnd = loopStart + loopLength;
    s.loopMode = 0;
    if (loopLength > 2 && loopStart < stored) {
      s.loopMode = 1;
      if (loopEnd > stored) s.loopLength = int32_t(stored - loopStart);
    }
    if (loopStart > 0 && s.loopLength != 0 && loopEnd < limit) {
      stored = uint32_t(std::min<uint64_t>(loopEnd, length));  // data after the loop is never played
    }
    s.storedLength = int32_t(stored);
    s.mirroredBytes = 0;
    if (song->rules.pingPongLoops && s.pingPong && s.loopMode == 1 && loopStart + 2 * uint64_t(s.loopLength) <= limit) {
      // The way back starts on the frame after the loop; the rest is never played.
      const uint32_t end = uint32_t(loopStart) + uint32_t(s.loopLength);
      s.storedLength = int32_t(std::min({end + s.bits / 8u, length, limit}));
      s.mirroredBytes = s.loopLength;
    }
    song->maxStoredLength = std::max(song->maxStoredLength, s.storedLength + s.mirroredBytes);
    if (s.bits == 8) song->all16Bit = false;
  }
}

void LoadSamples() {
  SampleLoad l;
  FileOpen(l.file, loadState->moduleFileName);
  if (PlayerError) return;
  if (sampleStore->ems || sampleStore->xms) {
    l.tempBytes = uint32_t(song->maxStoredLength) > kConventionalSampleLimit
                      ? kTempCapBytes
                      : uint32_t(song->maxStoredLength) + kTempSlackBytes;
    if (platform::MaxAvail() < l.tempBytes + kTempHeadroom) {
      PlayerError = kErrorTemporaryBuffers;
      FileClose(l.file);
      return;
    }
    l.temp = SongGetMem(l.tempBytes);
  }
  if (std::any_of(song->samples, song->samples + song->sampleCount, [](const SampleHeader& s) { return s.itPacking != 0 || s.stereo; })) {
    if (platform::MaxAvail() < kPackWorkBytes + kTempHeadroom) {
      PlayerError = kErrorTemporaryBuffers;
      if (l.tempBytes) SongFreeMem(l.temp, l.tempBytes);
      FileClose(l.file);
      return;
    }
    l.packWork = SongGetMem(kPackWorkBytes);
  }
  CountSlots();
  for (int s : StoredSamples()) {
    if (!IsLoaded(s)) continue;
    bool ok = sampleStore->xms ? LoadFlat(l, s) : LoadSegmented(l, s);
    if (!ok) break;
  }
  // Freed, not released to a mark: the EMS records taken after it must stay.
  if (l.packWork != FarPtr{}) SongFreeMem(l.packWork, kPackWorkBytes);
  if (l.tempBytes) SongFreeMem(l.temp, l.tempBytes);
  FileClose(l.file);
}

void SetUpSampleAddresses() {
  for (int i : StoredSamples()) {
    SampleHeader& s = song->samples[i];
    uint32_t offset = s.address & 0xFFFF;
    s.endAddress = offset + uint32_t(s.loopMode == 1 ? s.loopStart + s.loopLength : s.storedLength);
    s.loopAddress = offset + uint32_t(s.loopStart);
  }
}

void SeekSample(SampleLoad& l, int s, uint32_t n) {
  uint32_t offset = SampleFileOffset(SampleOfStored(s));
  if (l.truncated || n == 0) return;
  if (offset >= uint32_t(song->fileSize)) {
    l.truncated = true;
    return;
  }
  FileSeek(l.file, offset);
}

uint32_t ReadThroughWork(SampleLoad& l, uint8_t* to, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const uint16_t piece = uint16_t(std::min<uint32_t>(count - done, kPackWorkBytes));
    const uint16_t got = FileReadThrough(l.file, l.packWork, to + done, piece);
    done += got;
    if (PlayerError || got < piece) break;
  }
  return done;
}

void ConvertUnsigned(uint8_t* data, uint32_t n, uint8_t bits) {
  uint32_t first = bits == 16 ? 1 : 0, stride = bits == 16 ? 2 : 1;
  for (uint32_t i = first; i < n; i += stride) data[i] = uint8_t(data[i] + 0x80);
}

void DecodeDelta8(uint8_t* data, uint32_t n) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) data[i] = sum = uint8_t(sum + data[i]);
}

void DecodeDelta16To8(uint8_t* data, uint32_t n) {
  uint16_t sum = 0;
  for (uint32_t k = 0; k < n / 2; ++k) {
    sum = uint16_t(sum + (data[2 * k] | data[2 * k + 1] << 8));
    data[k] = uint8_t(sum >> 8);
  }
}

uint32_t Adpcm4Bytes(uint32_t n) { return kAdpcmTableBytes + n / 2 + n % 2; }

void DecodeAdpcm4(const uint8_t* packed, uint8_t* out, uint32_t n) {
  if (n == 0) return;  // no table to read either
  uint8_t deltas[kAdpcmTableBytes];
  std::memcpy(deltas, packed, kAdpcmTableBytes);
  const uint8_t* nibbles = packed + kAdpcmTableBytes;
  uint8_t value = 0;
  for (uint32_t i = 0; i < n; i += 2) {
    const uint8_t pair = nibbles[i / 2];
    out[i] = value = uint8_t(value + deltas[pair & 0x0F]);
    if (i + 1 < n) out[i + 1] = value = uint8_t(value + deltas[pair >> 4]);
  }
}

void DecodeDelta16(uint8_t* data, uint32_t n) {
  uint16_t sum = 0;
  for (uint32_t k = 0; k < n / 2; ++k) {
    sum = uint16_t(sum + (data[2 * k] | data[2 * k + 1] << 8));
    data[2 * k] = uint8_t(sum);
    data[2 * k + 1] = uint8_t(sum >> 8);
  }
}

}  // namespace zrv
