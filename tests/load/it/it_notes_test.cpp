// IT's notes at their pitches, the lowest octave and the highest too, in both slide modes, and the
// instrument's map: each note's sample and the note it plays, for all 120 notes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "it_song.h"
#include "platform/machine.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"

namespace zrv {
namespace {

using itfix::Cell;

constexpr uint16_t kLinear = 1 | 8, kAmiga = 1;

// The frequency IT plays a note of a sample at: the C5 speed at note 60, a semitone a note.
double ItNoteFrequency(int note, uint32_t c5Speed) { return c5Speed * std::pow(2.0, (note - 60) / 12.0); }

uint32_t FrequencyAfterFirstRow(const itfix::Module& m) {
  itfix::StartSong(m);
  zrv::testing::Tick();
  return replay->channel[0].itFrequency;
}

// openmpt123 plays every note at the C5 speed's semitones, notes 0..11 and 100..119 too (a
// 32-frame sine, measured over a row: note 0 at 60000 Hz is 58.6 Hz, note 100 18898 Hz), where
// the model's note table began an octave higher and held IT's lowest octave at note 12's pitch
// (Amiga slides) or at the table's lowest (linear slides, a slow sample), and held notes past
// the top at its top (a fast one).
TEST(ItNotes, EveryNotePlaysAtItsPitch) {
  for (uint16_t flags : {kLinear, kAmiga}) {
    for (uint32_t c5 : {8363u, 60000u}) {
      for (int note : {0, 5, 11, 12, 13, 60, 100, 119}) {
        SCOPED_TRACE(::testing::Message() << "flags " << flags << ", C5 speed " << c5 << ", note " << note);
        itfix::Module m;
        m.flags = flags;
        m.samples = {itfix::Sample::LoopedSquare()};
        m.samples[0].c5Speed = c5;
        m.patterns[0].cells = {Cell{0, 0, note, 1}};
        // Amiga periods come to within a step of the note's period (1712 quarter steps at note 60).
        const double expected = ItNoteFrequency(note, c5);
        const double period = 1712 * std::pow(2.0, (60 - note) / 12.0);
        const double tolerance = flags == kAmiga ? 1.5 / period + 0.002 : 0.002;
        EXPECT_NEAR(FrequencyAfterFirstRow(m), expected, expected * tolerance + 1);
      }
    }
  }
}

// A new-form instrument's map: each of the 120 notes names its sample and the note it plays, as
// openmpt123 plays it (a map of 60 to 72 sounds an octave up, 50 to 10 four octaves under 50's
// pitch); notes from 96 on take their own map entries too.
TEST(ItNotes, TheInstrumentsMapGivesEachNotesSampleAndThePlayedNote) {
  itfix::Instrument in = itfix::Instrument::Of(1);
  std::array<uint8_t, 120> notes;
  for (int n = 0; n < 120; ++n) notes[size_t(n)] = uint8_t(n);
  notes[60] = 72;
  notes[50] = 10;
  in.notes = notes;
  in.samples[100] = 2;
  struct Case {
    int note;
    int sample;   // from 0
    int played;
  } cases[] = {{60, 0, 72}, {50, 0, 10}, {40, 0, 40}, {100, 1, 100}, {101, 0, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    itfix::Module m;
    m.flags |= 4;
    m.samples = {itfix::Sample::LoopedSquare(), itfix::Sample::LoopedSquare()};
    m.samples[1].c5Speed = 16726;
    m.instruments = {in};
    m.patterns[0].cells = {Cell{0, 0, c.note, 1}};
    const uint32_t frequency = FrequencyAfterFirstRow(m);
    EXPECT_EQ(replay->channel[0].sample, c.sample);
    EXPECT_NEAR(frequency, ItNoteFrequency(c.played, m.samples[size_t(c.sample)].c5Speed), 2);
  }
}

}  // namespace
}  // namespace zrv
