// The S3M converter: S3M rows already have the packed pattern layout (flag byte with the channel,
// 0x20 note and instrument, 0x40 volume, 0x80 command and info, rows ended by 0), so the walk only
// translates notes, instruments, volumes and commands in place, and checks that 64 rows fit.
#include <cstring>

#include "platform/machine.h"
#include "player/load/patterns.h"
#include "player/load/s3m.h"
#include "player/load/s3m_commands.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr int kS3mRows = 64;
constexpr uint8_t kLastCommand = 24;  // X
constexpr uint8_t kMaxVolume = 64;
constexpr uint16_t kLengthWordBytes = 2;

// Command letters A (1) .. X (24); D, E, F and S are decoded by their parameter instead.
constexpr uint8_t kCommandEffects[kLastCommand + 1] = {
    kFxNone,                                                                     // no command
    kFxSetSpeed,       kFxPositionJump,       kFxPatternBreak, kFxVolumeSlide,   // A B C D
    kFxPortaDown,      kFxPortaUp,            kFxTonePorta,    kFxVibrato,       // E F G H
    kFxTremor,         kFxArpeggioMemory,     kFxVibratoVolumeSlide,             // I J K
    kFxTonePortaVolumeSlide, kFxNone,         kFxNone,         kFxSampleOffset,  // L M N O
    kFxNone,           kFxMultiRetrig,        kFxTremolo,      kFxExtended,      // P Q R S
    kFxSetTempo,       kFxFineVibrato,        kFxSetGlobalVolume, kFxNone,       // T U V W
    kFxSetPanning,                                                               // X
};
enum Command : uint8_t { kA = 1, kB = 2, kC = 3, kD = 4, kE = 5, kF = 6, kS = 19, kT = 20, kV = 22 };
constexpr uint8_t kMinTempo = 0x21;

// These commands act on the whole song, so their channel is played even without notes.
bool RaisesLastChannel(uint8_t n) { return n == kA || n == kB || n == kC || n == kT || n == kV; }

uint8_t NoteByte(uint8_t b) {
  if (b >= kKeyOff) return b;
  uint8_t octave = b >> 4, semitone = b & 15;
  if (semitone > 11 || octave >= 8) return kNoNote;
  return uint8_t(2 * (12 * octave + semitone));
}

// An instrument names a sample slot that is not empty, or none.
uint8_t InstrumentByte(uint8_t b) {
  int i = b - 1;
  if (i < 0 || i >= song->instrumentCount || song->samples[i].length == -1) return kNoInstrument;
  song->instruments[i].used = 1;
  return uint8_t(2 * i);
}

uint32_t FieldBytes(uint8_t flag) {
  return ((flag & kPackedNote) ? 2 : 0) + ((flag & kPackedVolume) ? 1 : 0) + ((flag & kPackedEffect) ? 2 : 0);
}

}  // namespace

// Under the tracker's rules D, E, F and S stay as written: their memory is the replayer's.
S3mEffect TranslateS3mCommand(uint8_t n, uint8_t x, uint8_t remembered) {
  if (n > kLastCommand) return {0x00, 0x00};
  if (song->rules.st3Memory) {
    if (n == kD) return {kFxS3mVolumeSlide, x};
    if (n == kE) return {kFxS3mPortaDown, x};
    if (n == kF) return {kFxS3mPortaUp, x};
    if (n == kS) return {kFxS3mSpecial, x};
  }
  switch (n) {
    case kS: return S3mSpecial(x);
    case kA:
      if (x == 0) return {kFxNone, 0};
      break;
    case kT:
      if (x < kMinTempo) return {kFxNone, 0};
      break;
    case kD: return S3mVolumeSlide(x != 0 ? x : remembered);
    case kE: return S3mPortamento(x != 0 ? x : remembered, false);
    case kF: return S3mPortamento(x != 0 ? x : remembered, true);
    default: break;
  }
  return {kCommandEffects[n], x};
}

uint32_t ConvertS3mPattern(uint8_t* data, uint32_t size, uint32_t available, uint16_t& lastChannel) {
  uint8_t memory[kMaxChannels] = {};  // last non-zero info byte per channel, in this pattern
  uint32_t at = 0;
  for (int rows = 0; rows < kS3mRows;) {
    if (at >= available) return 0;
    const uint8_t flag = data[at++];
    if (flag == 0) {
      ++rows;
      continue;
    }
    if (at + FieldBytes(flag) > available) return 0;
    const uint8_t c = flag & kPackedChannelMask;
    if (song->rules.effectsOpenChannels && c > lastChannel) lastChannel = c;
    if (flag & kPackedNote) {
      data[at] = NoteByte(data[at]);
      data[at + 1] = InstrumentByte(data[at + 1]);
      if (data[at] < kKeyOff && data[at + 1] != kNoInstrument && c > lastChannel) lastChannel = c;
      at += 2;
    }
    if (flag & kPackedVolume) {
      if (data[at] > kMaxVolume) data[at] = kMaxVolume;
      at += 1;
    }
    if (flag & kPackedEffect) {
      const uint8_t n = data[at], x = data[at + 1];
      if (x != 0) memory[c] = x;
      if (n <= kLastCommand && RaisesLastChannel(n) && c > lastChannel) lastChannel = c;
      S3mEffect e = TranslateS3mCommand(n, x, memory[c]);
      data[at] = e.type;
      data[at + 1] = e.parameter;
      at += 2;
    }
  }
  return at == size || at == size + kLengthWordBytes ? at : 0;
}

uint32_t PackS3mPattern(int p, uint8_t* data) {
  const uint16_t before = song->lastChannel;
  const uint32_t packed = ConvertS3mPattern(data, PatternSize(p), PatternState(p), song->lastChannel);
  if (packed != 0) return packed;
  song->lastChannel = before;
  song->patternsDamaged = true;
  std::memset(data, 0, kEmptyPatternRows);
  return kEmptyPatternRows;
}

}  // namespace zrv
