// The XM converter: XM's packed cells (a flag byte announcing which of note, instrument, volume,
// effect and parameter follow, or an unpacked five-byte cell) become packed pattern entries.
#include <algorithm>

#include "platform/machine.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr uint8_t kXmPackedCell = 0x80;
constexpr uint8_t kXmAllFields = 0x1F;
constexpr uint8_t kXmKeyOff = 97;
constexpr uint8_t kXmLastNote = 96;
constexpr uint8_t kXmExtraFine = 0x21;  // X
constexpr uint8_t kXmRetrig = 0x1B;     // R

// Internal numbers of the XM letter effects G (0x10) .. U (0x1E); 0x00 = not supported.
constexpr uint8_t kXmLetterEffects[15] = {
    kFxSetGlobalVolume, kFxGlobalVolumeSlide, 0x00, 0x00, kFxKeyOffAtTick, kFxSetEnvelopePosition,
    0x00, 0x00, 0x00, kFxPanningSlide, 0x00, kFxMultiRetrig, 0x00, kFxTremor, 0x00};

struct Effect {
  uint8_t type;
  uint8_t parameter;
};

Effect TranslateXmEffect(uint8_t t, uint8_t x) {
  if (t == kXmExtraFine && (x >> 4) == 1) return {kFxExtraFinePortaUp, uint8_t(x & 15)};
  if (t == kXmExtraFine && (x >> 4) == 2) return {kFxExtraFinePortaDown, uint8_t(x & 15)};
  if (t == kXmRetrig && (x & 15) != 0) x = uint8_t(x - 1);  // the interval counts one tick less here
  if (t <= 0x0F) return {t, x};
  if (t - 0x10 < int(std::size(kXmLetterEffects))) return {kXmLetterEffects[t - 0x10], x};
  return {0x00, x};
}

uint8_t NoteByte(uint8_t note) {
  if (note >= 1 && note <= kXmLastNote) return uint8_t(2 * (note - 1));
  return note == kXmKeyOff ? kKeyOff : kNoNote;
}

}  // namespace

uint32_t ConvertXmPattern(const uint8_t* source, uint32_t size, uint8_t* out, int rows, int channels) {
  uint32_t in = 0, written = 0;
  auto next = [&]() -> uint8_t { return in < size ? source[in++] : 0; };
  for (int row = 0; row < rows; ++row) {
    for (int c = 0; c < channels && in < size; ++c) {
      uint8_t fields = kXmAllFields;
      if (source[in] & kXmPackedCell) fields = next() & kXmAllFields;
      uint8_t note = (fields & 1) ? next() : 0;
      bool hasInstrument = fields & 2;
      uint8_t instrument = hasInstrument ? next() : 0;
      if (instrument == 0 && song->rules.instrumentZeroIsNone) hasInstrument = false;
      bool hasVolume = fields & 4;
      uint8_t volume = hasVolume ? next() : 0;
      uint8_t type = (fields & 8) ? next() : 0;
      uint8_t parameter = (fields & 16) ? next() : 0;

      uint8_t noteByte = NoteByte(note);
      uint8_t instrumentByte = kNoInstrument;
      if (hasInstrument) {
        int i = instrument - 1;
        if (i >= 0 && i < song->instrumentCount && song->instruments[i].firstSample != kNoSample) {
          instrumentByte = uint8_t(2 * i);
          song->instruments[i].used = 1;
        } else {
          noteByte = kNoNote;  // a note of an instrument that cannot sound goes with it
        }
      }
      uint8_t flag = uint8_t(c);
      if (noteByte != kNoNote || instrumentByte != kNoInstrument) flag |= kPackedNote;
      if (hasVolume) flag |= kPackedVolume;
      if (type != 0 || parameter != 0) flag |= kPackedEffect;
      if ((flag & (kPackedNote | kPackedVolume | kPackedEffect)) == 0) continue;
      out[written++] = flag;
      if (flag & kPackedNote) {
        out[written++] = noteByte;
        out[written++] = instrumentByte;
      }
      if (flag & kPackedVolume) out[written++] = volume;
      if (flag & kPackedEffect) {
        Effect e = TranslateXmEffect(type, parameter);
        out[written++] = e.type;
        out[written++] = e.parameter;
      }
    }
    out[written++] = 0;
  }
  return written;
}

}  // namespace zrv
