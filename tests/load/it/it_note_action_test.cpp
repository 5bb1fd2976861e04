// IT's new note actions through the replayer: what a new note does to the note it replaces (cut,
// continue, note off, note fade), the duplicate checks, S70..S76, channels past 31, and a voice
// pool that runs full.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace zrv {
namespace {

using itfix::Cell;
using namespace testing;

// One instrument of the looped square, a speed of 1 (a row a tick) and the cells given.
itfix::Module Song(const itfix::Instrument& instrument, std::vector<Cell> cells, uint16_t rows = 16) {
  // The square is looped, so a voice goes silent through the action under test and not because its
  // sample ran out.
  itfix::Module m;
  m.flags |= 4;
  m.speed = 1;
  m.samples = {itfix::Sample::LoopedSquare()};
  m.instruments = {instrument};
  m.patterns[0].rows = rows;
  m.patterns[0].cells = std::move(cells);
  return m;
}

// A fadeout left at 0 keeps released and fading notes in the pool, where the tests can still count
// them and read their flags.
itfix::Instrument WithActions(uint8_t nna, uint8_t dct = 0, uint8_t dca = 0, uint16_t fadeout = 0) {
  itfix::Instrument in = itfix::Instrument::Of(1);
  in.newNoteAction = nna;
  in.duplicateCheck = dct;
  in.duplicateAction = dca;
  in.fadeout = fadeout;
  return in;
}

// Loads the module and plays its first rows (a row a tick).
void PlayRowsOf(const itfix::Module& m, int rows) {
  testfiles::ScratchDir dir;
  const std::vector<uint8_t> bytes = itfix::Build(m);
  std::ofstream(dir.Path() / "song.it", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Each call boots afresh, so a loop over cases starts every case without voices left from the
  // one before.
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  ASSERT_EQ(LoadModule(dir.Path().string(), "song.it"), 0);
  StartLoadedSong(44100, 0);
  // One tick is one row only at speed 1. At speed 2 the caller has to pass twice as many: 6 for
  // three rows.
  Tick(rows);
}

// The background voices that play for channel.
std::vector<int> Background(int channel) {
  // Voices below kMaxItChannels belong to the channels themselves, voice n to channel n. Notes
  // pushed back live from there up to kMaxVoices, and ownerChannel tells whose they were.
  std::vector<int> voices;
  for (int v = kMaxItChannels; v < kMaxVoices; ++v) {
    if (mix->voice[v].active && replay->channel[v].ownerChannel == channel) voices.push_back(v);
  }
  return voices;
}

struct Pushed {
  size_t voices;
  uint8_t keyReleased, noteFading;
};

// The flags come from the lowest-numbered background voice alone, so they describe the pushed note
// only where one voice is expected. With none, the flags are 0.
Pushed PushedOf(int channel) {
  const std::vector<int> voices = Background(channel);
  if (voices.empty()) return {0, 0, 0};
  const ChannelState& ch = replay->channel[voices.front()];
  return {voices.size(), ch.keyReleased, ch.noteFading};
}

TEST(ItNoteActions, ANewNoteCutsContinuesReleasesOrFadesTheNoteBefore) {
  struct Case {
    const char* what;
    uint8_t nna;
    size_t voices;
    uint8_t keyReleased, noteFading;
    size_t voicesLater;  // 40 rows on: a fade-out of 2048 a tick has ended the released and fading ones
  };
  const Case cases[] = {
      {"cut", 0, 0, 0, 0, 0},
      {"continue", 1, 1, 0, 0, 1},
      {"note off", 2, 1, 1, 0, 0},
      {"note fade", 3, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    // The fadeout of 32 in the file becomes 32 * 64 = 2048 a tick. The pattern has 64 rows because
    // 2 + 40 ticks at a row a tick would run past the usual 16 and bring in more notes.
    PlayRowsOf(Song(WithActions(c.nna, 0, 0, 32), {Cell{0, 0, 60, 1}, Cell{1, 0, 64, 1}}, 64), 2);
    const Pushed p = PushedOf(0);
    EXPECT_EQ(p.voices, c.voices) << c.what;
    EXPECT_EQ(p.keyReleased, c.keyReleased) << c.what;
    EXPECT_EQ(p.noteFading, c.noteFading) << c.what;
    // Skips the cut case, whose background list is empty and has no front. Notes 60 and 64 differ
    // in pitch, so equal steps would mean that the old voice had been retuned.
    if (p.voices == 1) {
      const int v = Background(0).front();
      EXPECT_NE(mix->voice[v].step, mix->voice[0].step) << c.what << ": the old note keeps its pitch";
      EXPECT_GT(mix->voiceVolume[v], 0) << c.what;
    }
    EXPECT_TRUE(mix->voice[0].active) << c.what << ": the new note plays on the channel";
    Tick(40);
    EXPECT_EQ(Background(0).size(), c.voicesLater) << c.what;
  }
}

TEST(ItNoteActions, DuplicateChecksActOnTheChannelsMatchingBackgroundNotes) {
  struct Case {
    const char* what;
    uint8_t dct, dca;
    int secondNote;
    bool oldFormat;
    Pushed expected;
  };
  const Case cases[] = {
      {"off: the same note plays on", 0, 0, 60, false, {1, 0, 0}},
      {"same note, cut", 1, 0, 60, false, {0, 0, 0}},
      {"another note is no duplicate of a note check", 1, 0, 64, false, {1, 0, 0}},
      {"same sample, note off", 2, 1, 64, false, {1, 1, 0}},
      {"same instrument, note fade", 3, 2, 67, false, {1, 0, 1}},
      {"the old form's duplicate note check cuts", 1, 0, 60, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The new note action is continue, so the first note survives unless the duplicate check
    // catches it; what is left shows the check's work alone.
    itfix::Module m = Song(WithActions(1, c.dct, c.dca), {Cell{0, 0, 60, 1}, Cell{1, 0, c.secondNote, 1}});
    // A format version below 0x200 makes the writer use the old instrument form.
    if (c.oldFormat) m.formatVersion = m.trackerVersion = 0x0100;
    PlayRowsOf(m, 2);
    const Pushed p = PushedOf(0);
    EXPECT_EQ(p.voices, c.expected.voices) << c.what;
    EXPECT_EQ(p.keyReleased, c.expected.keyReleased) << c.what;
    EXPECT_EQ(p.noteFading, c.expected.noteFading) << c.what;
  }
}

TEST(ItNoteActions, S7xActsOnPastNotesAndSetsThisNotesAction) {
  struct Case {
    const char* what;
    uint8_t nna;
    std::vector<Cell> cells;
    Pushed expected;
  };
  // The first note is in the background from row 1 on, so an S7x on row 2 finds one past note to
  // act on.
  const std::vector<Cell> twoNotes = {Cell{0, 0, 60, 1}, Cell{1, 0, 64, 1}};
  auto with = [&](std::vector<Cell> more) {
    std::vector<Cell> all = twoNotes;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // S70 to S72 act at once on notes already pushed back; S73 to S76 replace the instrument's
  // action for the note they stand beside and show when the next note comes. In the S73 case note
  // 60 is continued by the instrument, 64 is cut when 67 arrives, and one held voice remains. S70
  // beside a note acts after that note has pushed the old one back, so nothing remains.
  const Case cases[] = {
      {"S70 cuts the past notes", 1, with({Cell{2, 0, -1, 0, -1, 'S', 0x70}}), {0, 0, 0}},
      {"S71 releases them", 1, with({Cell{2, 0, -1, 0, -1, 'S', 0x71}}), {1, 1, 0}},
      {"S72 fades them", 1, with({Cell{2, 0, -1, 0, -1, 'S', 0x72}}), {1, 0, 1}},
      {"S70 beside a note cuts the note it pushed back", 1, {Cell{0, 0, 60, 1}, Cell{1, 0, 64, 1, -1, 'S', 0x70}},
       {0, 0, 0}},
      {"S73 cuts this note when the next comes", 1,
       {Cell{0, 0, 60, 1}, Cell{1, 0, 64, 1, -1, 'S', 0x73}, Cell{2, 0, 67, 1}}, {1, 0, 0}},
      {"S75 releases this note of a cutting instrument when the next comes", 0,
       {Cell{0, 0, 60, 1, -1, 'S', 0x75}, Cell{1, 0, 64, 1}}, {1, 1, 0}},
      {"S76 fades it", 0, {Cell{0, 0, 60, 1, -1, 'S', 0x76}, Cell{1, 0, 64, 1}}, {1, 0, 1}},
      {"S74 continues it", 0, {Cell{0, 0, 60, 1, -1, 'S', 0x74}, Cell{1, 0, 64, 1}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // Three rows reach the commands on row 2; in the cases that end on row 1 the last row is empty
    // and changes nothing.
    PlayRowsOf(Song(WithActions(c.nna), c.cells), 3);
    const Pushed p = PushedOf(0);
    EXPECT_EQ(p.voices, c.expected.voices) << c.what;
    EXPECT_EQ(p.keyReleased, c.expected.keyReleased) << c.what;
    EXPECT_EQ(p.noteFading, c.expected.noteFading) << c.what;
  }
}

TEST(ItNoteActions, ANoteCutEndsOnlyTheForegroundNote) {
  // Two ticks a row: the cut acts on the tick after its row's first.
  itfix::Module m = Song(WithActions(1), {Cell{0, 0, 60, 1}, Cell{1, 0, 64, 1}, Cell{2, 0, 254}, Cell{3, 0, 67, 1}});
  m.speed = 2;
  // Six ticks at two a row play rows 0 to 2, including the second tick of row 2, where the cut
  // acts. Note 60 is then in the background and note 64 silent on the channel.
  PlayRowsOf(m, 6);
  ASSERT_EQ(Background(0).size(), 1u);
  EXPECT_GT(mix->voiceVolume[Background(0).front()], 0);
  EXPECT_EQ(mix->voiceVolume[0], 0);
  // Row 3 brings note 67. Had the cut note still counted as playing, continue would have pushed it
  // back and made two voices.
  Tick(2);
  EXPECT_EQ(Background(0).size(), 1u) << "the cut note is not pushed back by the next one";
}

TEST(ItNoteActions, Channel40PlaysItsNotesAndItsBackgroundNotes) {
  // Three voices are expected: note 64 on channel 40, note 60 behind it, and note 48 on channel 3,
  // which must not be counted as channel 40's.
  PlayRowsOf(Song(WithActions(1), {Cell{0, 40, 60, 1}, Cell{1, 40, 64, 1}, Cell{1, 3, 48, 1}}), 2);
  EXPECT_EQ(song->lastChannel, 40);
  EXPECT_TRUE(mix->voice[40].active);
  EXPECT_GT(mix->voiceVolume[40], 0);
  EXPECT_TRUE(mix->voice[3].active);
  ASSERT_EQ(Background(40).size(), 1u);
  EXPECT_EQ(VoiceChannel(Background(40).front()), 40);
  EXPECT_EQ(ActiveVoices(), 3);
}

TEST(ItNoteActions, AFullPoolGivesTheQuietestBackgroundVoiceToTheNewNote) {
  // Row 0's note, quiet and of its own pitch, is the first pushed back; 192 more notes fill the
  // background, and the 193rd takes its voice.
  std::vector<Cell> cells = {Cell{0, 0, 72, 1, 8}};
  for (int row = 1; row < 200; ++row) cells.push_back(Cell{row, 0, 60, 1, 64});
  // Counts background voices with a volume below 16, which tells row 0's note, at volume 8, from
  // the others at 64.
  auto quietOnes = [] {
    int n = 0;
    for (int v : Background(0)) n += mix->voiceVolume[v] < 16;
    return n;
  };
  // Rows 0 to 192 have played: the notes of rows 0 to 191 fill the 192 background voices and row
  // 192's note is on the channel. The quiet note is still there.
  PlayRowsOf(Song(WithActions(1), cells, 200), 193);
  EXPECT_EQ(Background(0).size(), size_t(kMaxVoices - kMaxItChannels));
  EXPECT_EQ(quietOnes(), 1);
  // Row 193 pushes row 192's note back into a full pool. The count stays the same while the quiet
  // note disappears, so its voice was the one reused.
  Tick(1);
  EXPECT_EQ(Background(0).size(), size_t(kMaxVoices - kMaxItChannels));
  EXPECT_EQ(quietOnes(), 0);
}

TEST(ItNoteActions, SixtyFourChannelsWithNotesOnEveryRowStayInsideThePool) {
  std::vector<Cell> cells;
  for (int row = 0; row < 64; ++row) {
    // The notes run from 30 to 89 and change on every row of a channel.
    for (int c = 0; c < 64; ++c) cells.push_back(Cell{row, c, 30 + (row + c) % 60, 1});
  }
  // Rows 1 to 3 push back 3 * 64 = 192 notes and fill the background, so from row 4 on every new
  // note has to take over a voice in use.
  PlayRowsOf(Song(WithActions(1), cells, 64), 64);
  EXPECT_EQ(song->lastChannel, 63);
  EXPECT_EQ(ActiveVoices(), kMaxVoices);
  // Mixes with every voice active; the peak, taken over both signs, merely has to show that
  // something sounds.
  RenderBlocks(kRunBlocks);
  int32_t loudest = 0;
  for (int32_t s : mix->mixBlock) loudest = std::max(loudest, s < 0 ? -s : s);
  EXPECT_GT(loudest, 0);
}

}  // namespace
}  // namespace zrv
