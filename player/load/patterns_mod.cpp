// The MOD cell normaliser and the cell packer: MOD's 4-byte cells (sample number split over two
// nibbles, a 12-bit Amiga period, effect and parameter) become cells in the internal numbering, with
// the effects that cannot play removed, and 64 rows of such cells become packed rows.
#include <array>
#include <cstring>

#include "platform/machine.h"
#include "player/load/load_state.h"
#include "player/load/mod.h"
#include "player/load/patterns.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"

namespace zrv {

namespace {

constexpr int kCellRows = 64;
constexpr uint16_t kLowestPeriod = 28;
constexpr uint16_t kHighestPeriod = 27392;
constexpr size_t kCellPeriods = 0x1000;  // a cell's period has 12 bits
constexpr uint8_t kMaxSetVolume = 0x40;
constexpr uint8_t kMaxBreakRow = 99;

struct Cell {
  uint8_t note, instrument, effect, parameter;
};

// Both nibbles of a volume slide set: the slide is meaningless and goes.
bool BothNibbles(uint8_t p) { return (p >> 4) != 0 && (p & 0x0F) != 0; }

// Effects that would do nothing or something wrong are removed (effect and parameter 0).
void CleanUpEffect(Cell& c, int sample) {
  uint8_t& e = c.effect;
  uint8_t& p = c.parameter;
  auto remove = [&] { e = p = 0; };
  switch (e) {
    case kFxPortaUp:
    case kFxPortaDown:
    case kFxSpeedTempo:
      if (p == 0) e = 0;
      break;
    case kFxTonePortaVolumeSlide:
    case kFxVibratoVolumeSlide:
    case kFxVolumeSlide:
      if (BothNibbles(p)) remove();
      break;
    case kFxSampleOffset:
      if (sample >= 0 && 256u * p >= uint32_t(song->samples[sample].length)) remove();
      break;
    case kFxPositionJump:
      if (p > song->lastOrder) remove();
      break;
    case kFxSetVolume:
      if (p > kMaxSetVolume) p = kMaxSetVolume;
      break;
    case kFxPatternBreak:
      if (p > kMaxBreakRow) remove();
      break;
    case kFxExtended:
      if ((p >> 4) == 0x0 || (p >> 4) == 0x8 || (p >> 4) == 0xF) remove();
      break;
    default: break;
  }
}

// Soundtracker's D: a break without a row (2.0) or a volume slide (the others).
void ReadSoundtrackerD(Cell& c) {
  if (song->rules.dSlidesVolume) c.effect = kFxVolumeSlide;
  if (song->rules.breakToTop) c.parameter = 0;
}

// The two 4-channel halves of a split pattern become one pattern of whole rows, through scratch.
void JoinHalves(uint8_t* cells, uint8_t* scratch, int channels) {
  const int half = channels / 2;
  const uint32_t halfBytes = uint32_t(kCellRows * half * 4);
  for (int row = 0; row < kCellRows; ++row) {
    for (int c = 0; c < channels; ++c) {
      const uint8_t* from = cells + (c < half ? 0 : halfBytes) + 4 * (row * half + c % half);
      std::memcpy(scratch + 4 * (row * channels + c), from, 4);
    }
  }
  std::memcpy(cells, scratch, 2 * halfBytes);
}

}  // namespace

uint8_t ModPeriodNote(uint16_t period) {
  if (period < kLowestPeriod || period > kHighestPeriod) return kNoNote;
  // The table is in quarter periods; the search walks up from the highest note (the smallest
  // period), so that of two equally near notes the higher one wins, and stops once it moves away.
  int best = kNoteCount - 1;
  int bestDistance = -1;
  for (int i = kNoteCount - 1; i >= 0; --i) {
    int distance = periodTable[size_t(i)] / 4 - int(period);
    if (distance < 0) distance = -distance;
    if (bestDistance >= 0 && distance > bestDistance) break;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return uint8_t(best);
}

namespace {

// The note of each period a cell can hold, searched once: a pattern's cells would search for each.
uint8_t CellPeriodNote(uint16_t period) {
  static const std::array<uint8_t, kCellPeriods> notes = [] {
    std::array<uint8_t, kCellPeriods> n{};
    for (size_t p = 0; p < kCellPeriods; ++p) n[p] = ModPeriodNote(uint16_t(p));
    return n;
  }();
  return notes[period];
}

}  // namespace

void NormaliseModCells(uint8_t* cells, int channels) {
  for (int k = 0; k < kCellRows * channels; ++k) {
    uint8_t* b = cells + 4 * k;
    int sample = (b[0] & 0xF0) + (b[2] >> 4);
    const uint16_t period = uint16_t((b[0] & 0x0F) << 8 | b[1]);
    Cell c{kNoNote, kNoInstrument, uint8_t(b[2] & 0x0F), b[3]};
    if (sample > song->instrumentCount) sample = 0;
    // From here on sample is the 0-based slot of a sample with data, or -1.
    sample = sample != 0 && song->samples[sample - 1].length != 0 ? sample - 1 : -1;
    if (sample >= 0) {
      c.instrument = uint8_t(2 * sample);
      song->instruments[sample].used = 1;
    }
    const uint8_t note = CellPeriodNote(period);
    if (note != kNoNote) c.note = uint8_t(2 * note);
    if (c.effect == kFxPatternBreak) ReadSoundtrackerD(c);
    if (note != kNoNote && (note < kLowestAmigaNote || note > kHighestAmigaNote)) loadState->noteOutsideAmiga = true;
    if (c.effect != 0 || c.parameter != 0) CleanUpEffect(c, sample);
    b[0] = c.note;
    b[1] = c.instrument;
    b[2] = c.effect;
    b[3] = c.parameter;
  }
}

uint32_t PackCells(const uint8_t* cells, uint8_t* out, int channels) {
  uint32_t written = 0;
  for (int row = 0; row < kCellRows; ++row) {
    for (int channel = 0; channel < channels; ++channel) {
      const uint8_t* c = cells + 4 * (row * channels + channel);
      uint8_t flag = uint8_t(channel);
      if (c[0] != kNoNote || c[1] != kNoInstrument) flag |= kPackedNote;
      if (c[2] != 0 || c[3] != 0) flag |= kPackedEffect;
      if ((flag & (kPackedNote | kPackedEffect)) == 0) continue;
      out[written++] = flag;
      if (flag & kPackedNote) {
        out[written++] = c[0];
        out[written++] = c[1];
      }
      if (flag & kPackedEffect) {
        out[written++] = c[2];
        out[written++] = c[3];
      }
    }
    out[written++] = 0;
  }
  return written;
}

uint32_t ConvertModPattern(uint8_t* cells, uint8_t* out, int channels) {
  if (HasSplitPatterns()) JoinHalves(cells, out, channels);
  NormaliseModCells(cells, channels);
  if (song->rules.tracker != Tracker::None) NoteSpeedTempo(cells, channels);
  return PackCells(cells, out, channels);
}

}  // namespace zrv
