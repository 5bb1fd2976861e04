// The S3M converter on its own: commands and their parameter memory, notes, instruments and
// volumes, the channels it opens, and the walk that must end with the 64th row at the pattern's size.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "player/load/s3m.h"
#include "player/load/song.h"
#include "player/load/states.h"
#include "s3m_fixture.h"

namespace {

using namespace zrv;
using s3mfix::Cell;
using s3mfix::Note;

constexpr uint8_t kC4 = Note(4, 0);

// Runs ConvertS3mPattern without the loader. The converter works on the global song, reading its
// instrument count and sample lengths and setting the used marks of its instruments, so SetUp
// starts from a blank Song and fills in those values. Length -1 marks an empty slot, as it does
// after a load.
class S3mConverter : public ::testing::Test {
 protected:
  // Three sample slots, the middle one empty.
  void SetUp() override {
    *song = Song{};
    SetFormat(ModuleKind::S3m);
    song->instrumentCount = 3;
    for (int i = 0; i < 3; ++i) song->samples[i].length = 100;
    song->samples[1].length = -1;
  }
  // Converts 64 rows holding the cells; lastChannel starts at `from`.
  std::vector<uint8_t> Convert(const std::vector<Cell>& cells, uint16_t from = 0) {
    std::vector<uint8_t> rows = s3mfix::Rows(cells);
    lastChannel = from;
    // Conversion happens in place, so the rows returned hold internal effects and notes. Size and
    // available are equal here, which leaves no spare bytes for a length word that omits itself.
    // The result kept in packed is the number of bytes walked, or 0 for a pattern that is refused.
    packed = ConvertS3mPattern(rows.data(), uint32_t(rows.size()), uint32_t(rows.size()), lastChannel);
    return rows;
  }
  uint16_t lastChannel = 0;
  uint32_t packed = 0;
};

std::string Hex(uint8_t a, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X %02X", a, b);
  return text;
}

TEST_F(S3mConverter, CommandsBecomeInternalEffects) {
  struct Case {
    char command;
    uint8_t info;
    const char* effect;  // internal effect and parameter
  };
  const Case cases[] = {
      // D: one digit 0 slides by the other; xF fine up, Fy fine down; else down by y.
      {'D', 0x0F, "0A 0F"}, {'D', 0xF0, "0A F0"}, {'D', 0xFF, "0E AF"}, {'D', 0x82, "0A 02"},
      {'D', 0xF2, "0E B2"}, {'D', 0x2F, "0E A2"}, {'D', 0x00, "0A 00"},
      // E and F: Fy fine, Ey extra fine, else a portamento.
      {'E', 0x05, "02 05"}, {'E', 0xF3, "0E 23"}, {'E', 0xE3, "10 03"},
      {'F', 0x05, "01 05"}, {'F', 0xF3, "0E 13"}, {'F', 0xE3, "11 03"},
      // A and T below 0x21 do nothing.
      {'A', 0x00, "FF 00"}, {'A', 0x06, "13 06"}, {'T', 0x00, "FF 00"}, {'T', 0x20, "FF 00"},
      {'T', 0x21, "14 21"},
      // S: S8x pans; the others map onto extended effects, unknown ones onto EFx (nothing).
      {'S', 0x81, "17 01"}, {'S', 0x11, "0E 31"}, {'S', 0x31, "0E 41"}, {'S', 0x41, "0E 71"},
      {'S', 0xB2, "0E 62"}, {'S', 0xC3, "0E C3"}, {'S', 0xD4, "0E D4"}, {'S', 0xE5, "0E E5"},
      {'S', 0x05, "0E FF"}, {'S', 0x27, "0E FF"}, {'S', 0x63, "0E FF"}, {'S', 0xA1, "0E FF"},
      {'S', 0xF1, "0E FF"},
      // The table, info unchanged.
      {'B', 0x02, "0B 02"}, {'C', 0x10, "0D 10"}, {'G', 0x10, "03 10"}, {'H', 0x44, "04 44"},
      {'I', 0x23, "12 23"}, {'J', 0x37, "25 37"}, {'K', 0x05, "06 05"}, {'L', 0x05, "05 05"},
      {'M', 0x10, "FF 10"}, {'N', 0x10, "FF 10"}, {'O', 0x10, "09 10"}, {'P', 0x10, "FF 10"},
      {'Q', 0x03, "15 03"}, {'R', 0x48, "07 48"}, {'U', 0x44, "18 44"}, {'V', 0x20, "16 20"},
      {'W', 0x10, "FF 10"}, {'X', 0x40, "08 40"},
      // Beyond X nothing is left; command byte 0 is no effect with its info kept.
      {'Y', 0x12, "00 00"}, {'Z', 0x12, "00 00"}, {'@', 0x12, "FF 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + Hex(c.info, 0).substr(0, 2));
    // A lone command on channel 0 puts its flag byte at index 0 and the converted effect and
    // parameter right after it.
    std::vector<uint8_t> rows = Convert({Cell{0, 0, 255, 0, 255, c.command, c.info}});
    EXPECT_EQ(rows[0], 0x80);
    EXPECT_EQ(Hex(rows[1], rows[2]), c.effect) << c.command << Hex(c.info, 0).substr(0, 2);
    // Conversion keeps each entry at its size: 3 bytes for the command and 64 row ends make 67.
    EXPECT_EQ(packed, rows.size());
  }
}

TEST_F(S3mConverter, ParameterMemoryOfAChannelFillsD00E00AndF00) {
  struct Case {
    const char* what;
    std::vector<Cell> before;  // on earlier rows
    char command;              // with info 0 on row 5, channel 0
    const char* effect;
  };
  // The memory holds the raw info byte, not the converted effect, and the later command reads it
  // by its own rules. After H44, D00 sees 0x44 and slides down by 4; after EF2, F00 sees 0xF2 and
  // becomes a fine slide up by 2.
  const Case cases[] = {
      {"D05 then D00", {Cell{0, 0, 255, 0, 255, 'D', 0x05}}, 'D', "0A 05"},
      {"any command fills it: H44 then D00", {Cell{0, 0, 255, 0, 255, 'H', 0x44}}, 'D', "0A 04"},
      {"E08 then E00", {Cell{0, 0, 255, 0, 255, 'E', 0x08}}, 'E', "02 08"},
      {"EF2 then F00: a fine slide up", {Cell{0, 0, 255, 0, 255, 'E', 0xF2}}, 'F', "0E 12"},
      {"a zero info keeps the memory", {Cell{0, 0, 255, 0, 255, 'D', 0x05}, Cell{1, 0, 255, 0, 255, 'K', 0}}, 'D',
       "0A 05"},
      {"another channel's memory is not used", {Cell{0, 1, 255, 0, 255, 'D', 0x05}}, 'D', "0A 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Cell> cells = c.before;
    cells.push_back(Cell{5, 0, 255, 0, 255, c.command, 0});
    std::vector<uint8_t> rows = Convert(cells);
    // Counting from the end works however many cells come before: with D05 on row 0 the rows take
    // 70 bytes and this entry starts at index 8.
    size_t at = rows.size() - 59 - 3;  // the entry of row 5 is followed by 59 empty rows
    EXPECT_EQ(rows[at], 0x80);
    EXPECT_EQ(Hex(rows[at + 1], rows[at + 2]), c.effect);
  }
  // The memory starts empty in every pattern.
  Convert({Cell{0, 0, 255, 0, 255, 'D', 0x05}});
  // The same channel used D05 in the conversion just before, so a parameter of 0 shows that
  // nothing was carried over.
  std::vector<uint8_t> rows = Convert({Cell{0, 0, 255, 0, 255, 'D', 0}});
  EXPECT_EQ(Hex(rows[1], rows[2]), "0A 00");
}

TEST_F(S3mConverter, NotesInstrumentsAndVolumes) {
  struct Case {
    const char* what;
    uint8_t note, instrument, volume;
    std::vector<uint8_t> entry;  // flag and fields after conversion
    bool used[3];
  };
  // A valid note becomes (octave * 12 + semitone) * 2, so B-7 gives (84 + 11) * 2 = 190.
  // Instruments become zero-based and doubled: 3 gives 4. 0xFF stands for an invalid note and for
  // an instrument that is missing, empty or out of range. An invalid note still marks its sample
  // as used.
  const Case cases[] = {
      {"C-4 on sample 1", kC4, 1, 255, {0x20, 96, 0}, {true, false, false}},
      {"B-7, the highest", Note(7, 11), 3, 255, {0x20, 190, 4}, {false, false, true}},
      {"octave 8", Note(8, 0), 1, 255, {0x20, 0xFF, 0}, {true, false, false}},
      {"semitone 12", Note(4, 12), 1, 255, {0x20, 0xFF, 0}, {true, false, false}},
      {"note off", 254, 0, 255, {0x20, 0xFE, 0xFF}, {false, false, false}},
      {"an empty slot", kC4, 2, 255, {0x20, 96, 0xFF}, {false, false, false}},
      {"beyond the instruments", kC4, 4, 255, {0x20, 96, 0xFF}, {false, false, false}},
      {"volume 64", 255, 0, 64, {0x40, 64}, {false, false, false}},
      {"volume 65", 255, 0, 65, {0x40, 64}, {false, false, false}},
      {"volume 200", 255, 0, 200, {0x40, 64}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the used marks that the previous case left in the song.
    SetUp();
    std::vector<uint8_t> rows = Convert({Cell{0, 0, c.note, c.instrument, c.volume}});
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + long(c.entry.size())), c.entry);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(song->instruments[i].used, c.used[i]) << i;
  }
}

TEST_F(S3mConverter, NotesWithASampleAndTheSongCommandsOpenTheirChannels) {
  struct Case {
    const char* what;
    Cell cell;
    uint16_t from, lastChannel;
  };
  // Opening a channel takes a valid note with a filled sample slot, or one of the commands A, B,
  // C, T and V. The command letter decides, not its effect: T10 converts to nothing yet still
  // opens channel 9. A lastChannel that is already higher stays as it is.
  const Case cases[] = {
      {"a note with its sample", Cell{0, 7, kC4, 1}, 0, 7},
      {"a note without instrument", Cell{0, 7, kC4, 0}, 0, 0},
      {"a note on an empty slot", Cell{0, 7, kC4, 2}, 0, 0},
      {"an invalid note", Cell{0, 7, Note(4, 13), 1}, 0, 0},
      {"note off", Cell{0, 7, 254, 1}, 0, 0},
      {"an instrument alone", Cell{0, 7, 255, 1}, 0, 0},
      {"a tempo command alone", Cell{0, 9, 255, 0, 255, 'T', 0x7D}, 0, 9},
      {"an ignored tempo", Cell{0, 9, 255, 0, 255, 'T', 0x10}, 0, 9},
      {"speed", Cell{0, 4, 255, 0, 255, 'A', 0x03}, 0, 4},
      {"position jump", Cell{0, 5, 255, 0, 255, 'B', 0x01}, 0, 5},
      {"pattern break", Cell{0, 6, 255, 0, 255, 'C', 0x00}, 0, 6},
      {"global volume", Cell{0, 8, 255, 0, 255, 'V', 0x20}, 0, 8},
      {"a volume slide", Cell{0, 9, 255, 0, 255, 'D', 0x05}, 0, 0},
      {"a pan", Cell{0, 9, 255, 0, 255, 'S', 0x81}, 0, 0},
      {"never lowered", Cell{0, 3, kC4, 1}, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Convert({c.cell}, c.from);
    // A refused pattern could also leave lastChannel unchanged, so the conversion must be seen to
    // succeed first.
    EXPECT_NE(packed, 0u);
    EXPECT_EQ(lastChannel, c.lastChannel);
  }
}

TEST_F(S3mConverter, TheWalkMustEndWithRow64AtTheSize) {
  // The first entry uses all its fields and takes 6 bytes, the second takes 3, and with 64 row
  // ends n is 73.
  const std::vector<uint8_t> rows = s3mfix::Rows({Cell{0, 0, kC4, 1, 32, 'D', 0x01}, Cell{63, 2, kC4, 1}});
  const uint32_t n = uint32_t(rows.size());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint32_t size, available, packed;
  };
  std::vector<uint8_t> twoMore = rows;
  twoMore.insert(twoMore.end(), {0x55, 0x66});
  // The flag byte 0xE0 promises five field bytes, but only the note and the instrument follow.
  std::vector<uint8_t> cut(rows.begin(), rows.begin() + 3);  // an entry whose fields are missing
  // Drops the zero that ends the last row.
  std::vector<uint8_t> rows63(rows.begin(), rows.end() - 1);
  // The walk may end at the size or exactly two bytes after it, provided those bytes are
  // available. With size n - 2 and n bytes available the result is n; with size n - 1 the walk
  // ends one byte after the size and is refused with 0.
  const Case cases[] = {
      {"exactly the size", rows, n, n, n},
      {"two more bytes read, the walk ends at the size", twoMore, n, n + 2, n},
      {"the length word left out: the walk ends two bytes after it", rows, n - 2, n, n},
      {"ends short of the size", rows, n + 1, n + 1, 0},
      {"ends short of the size and of two bytes more", rows, n - 1, n, 0},
      {"runs past the size", rows, n - 1, n - 1, 0},
      {"an entry cut by the size", cut, 3, 3, 0},
      {"63 rows", rows63, n - 1, n - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The converter writes into its input, so it gets a copy of the constant case data.
    std::vector<uint8_t> data = c.data;
    uint16_t last = 0;
    EXPECT_EQ(ConvertS3mPattern(data.data(), c.size, c.available, last), c.packed);
  }
}

}  // namespace
