// The 669 converter: 3-byte cells (note and instrument packed in 10 bits, a volume nibble, a command
// nibble with its value) become packed pattern entries in the internal effect numbering.
#include "platform/machine.h"
#include "player/load/669.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr uint8_t kVolumeOnly = 0xFE;  // first byte: no note, but a volume
constexpr uint8_t kEmptyCell = 0xFF;   // first byte: neither note nor volume
constexpr uint8_t kNoCommand = 0xFF;
constexpr uint8_t kLastCommand = 5;
constexpr uint8_t kNoteBase = 23;  // 669 note 0 is note 23

struct Effect {
  uint8_t type;
  uint8_t parameter;
};

Effect Translate669Command(uint8_t command, uint8_t v) {
  switch (command) {
    case 0: return {kFxPortaUp, v};
    case 1: return {kFxPortaDown, v};
    case 2: return {kFxTonePorta, v};
    case 3:  // fine portamento, up for 0..7, down by 16 - v for 8..15
      return {kFxExtended, uint8_t(v <= 7 ? 0x10 + v : 0x20 + (16 - v))};
    case 4: return {kFxVibrato, v};
    default: return {kFxSpeedTempo, v};
  }
}

}  // namespace

uint32_t Convert669Pattern(const uint8_t* source, uint8_t* out) {
  uint32_t written = 0;
  const int channels = song->lastChannel + 1;
  for (int row = 0; row < kEmptyPatternRows; ++row) {
    for (int c = 0; c < channels && c < k669Channels; ++c) {
      const uint8_t* cell = source + 3 * (row * k669Channels + c);
      const uint8_t b0 = cell[0], b1 = cell[1], b2 = cell[2];
      uint8_t flag = uint8_t(c);
      uint8_t note = kNoNote, instrument = kNoInstrument;
      if (b0 < kVolumeOnly) {
        flag |= kPackedNote;
        note = uint8_t(2 * ((b0 >> 2) + kNoteBase));
        const int i = (b0 & 3) << 4 | b1 >> 4;
        if (i < song->instrumentCount) {
          song->instruments[i].used = 1;
          instrument = song->samples[i].length == 0 ? kNoInstrument : uint8_t(2 * i);
        }
      }
      if (b0 != kEmptyCell) flag |= kPackedVolume;
      const uint8_t command = b2 >> 4;
      if (b2 != kNoCommand && command <= kLastCommand) flag |= kPackedEffect;
      if ((flag & (kPackedNote | kPackedVolume | kPackedEffect)) == 0) continue;
      out[written++] = flag;
      if (flag & kPackedNote) {
        out[written++] = note;
        out[written++] = instrument;
      }
      if (flag & kPackedVolume) out[written++] = uint8_t((b1 & 0x0F) * 64 / 15);
      if (flag & kPackedEffect) {
        const Effect e = Translate669Command(command, b2 & 0x0F);
        out[written++] = e.type;
        out[written++] = e.parameter;
      }
    }
    out[written++] = 0;
  }
  return written;
}

}  // namespace zrv
