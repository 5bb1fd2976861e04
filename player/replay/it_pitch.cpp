#include "player/replay/it_pitch.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr uint32_t kMiddlePeriod = 1712;
constexpr int32_t kLinearTop = 7680;  // the linear table's highest pitch
constexpr int32_t kPitchPerNote = 64;
// Linear pitches reach this many octaves under the table's lowest pitch...
constexpr int32_t kLowestOctaves = 24;
// ... and this many over its top (8363 Hz × 2^10).
constexpr int32_t kHighestOctaves = 4;

}  // namespace

uint8_t ItPlayedNote(uint8_t instrument, uint8_t note) {
  if (note >= kNoteCount || instrument >= kMaxInstruments) return note;
  const Instrument& in = song->instruments[instrument];
  if (in.sampleMap == kNoSampleMap) return note;
  return platform::PeekB(platform::Offset(in.sampleMap, uint16_t(kNoteCount + note)));
}

uint32_t ItFrequency(uint16_t pitch, const SampleHeader& s) {
  if (!song->linearFrequencies) {
    const int32_t period = int32_t(kItAmigaPitchBase) - pitch;
    return uint32_t(s.c4Speed) * kMiddlePeriod / uint32_t(std::max(period, 1));
  }
  const int32_t p = std::clamp(kLinearTop - (int16_t(pitch) + kPitchPerNote * s.relativeNote + (s.finetune >> 1)),
                               -kLinearTableEntries * kHighestOctaves, kLinearTableEntries * kLowestOctaves);
  // Octaves counted down from the table's top; a sample of a high C5 speed plays above it.
  const int32_t octave = (p + kLinearTableEntries * kHighestOctaves) / kLinearTableEntries - kHighestOctaves;
  const int32_t step = p - octave * kLinearTableEntries;
  const uint32_t entry = platform::PeekD(platform::Offset(pitchTables->linearTable, uint16_t(4 * step)));
  return octave >= 0 ? entry >> octave : entry << -octave;
}

}  // namespace zrv
