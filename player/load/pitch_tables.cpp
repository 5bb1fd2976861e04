// The pitch tables a load leaves for the replayer: note pitches and the linear frequency table.
#include <array>
#include <cmath>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/mem/errors.h"

namespace zrv {

namespace {
constexpr uint32_t kLinearTableBytes = 4 * kLinearTableEntries;
constexpr uint16_t kLinearPitchPerNote = 64;

// Entry i = Trunc(8363 x 2^((4608 - i) / 768)); 4608 / 768 = 6 octaves above the base. Worked out
// once: every XM load copies it.
const std::array<uint32_t, kLinearTableEntries>& LinearFrequencies() {
  static const auto table = [] {
    std::array<uint32_t, kLinearTableEntries> t{};
    for (int i = 0; i < kLinearTableEntries; ++i) {
      t[size_t(i)] = uint32_t(kLinearC4Speed * std::exp2((4608.0 - i) / 768.0));
    }
    return t;
  }();
  return table;
}

// IT's notes sound an octave under the table's: the lowest octave at twice its periods.
void SetUpItAmigaNoteTable() {
  constexpr int kOctave = 12;
  for (int note = 0; note < kNoteCount; ++note) {
    const uint32_t period = note >= kOctave ? periodTable[size_t(note - kOctave)] : 2u * periodTable[size_t(note)];
    pitchTables->noteTable[note] = uint16_t(kItAmigaPitchBase - period);
  }
}

}  // namespace

void SetUpLinearFrequencies() {
  pitchTables->linearTable = SongTryGetMem(kLinearTableBytes);
  if (PlayerError) return;
  song->linearFrequencies = true;
  const std::array<uint32_t, kLinearTableEntries>& frequencies = LinearFrequencies();
  for (int i = 0; i < kLinearTableEntries; ++i) {
    platform::PokeD(platform::Offset(pitchTables->linearTable, uint16_t(4 * i)), frequencies[size_t(i)]);
  }
  for (int note = 0; note < kNoteCount; ++note) pitchTables->noteTable[note] = uint16_t(kLinearPitchPerNote * note);
}

void SetUpAmigaNoteTable() {
  if (song->format == ModuleKind::It) return SetUpItAmigaNoteTable();
  for (int note = 0; note < kNoteCount; ++note) {
    pitchTables->noteTable[note] = uint16_t(kAmigaPitchBase - periodTable[size_t(note)]);
  }
}

}  // namespace zrv
