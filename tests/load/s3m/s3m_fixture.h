// Small S3M files written by the tests: every header field the loader reads can be set, names fill
// their whole width with a sentinel at the end, and pattern rows are built from a list of cells.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace s3mfix {

struct Sample {
  uint8_t type = 1;                                 // 0 empty, 1 sample, 2.. Adlib
  std::string name = "sample-name-28-characters-!#";  // 28 characters
  std::optional<uint32_t> length;                   // frames; default: the frames of data
  uint32_t loopStart = 0, loopEnd = 0;              // frames
  uint8_t volume = 64;
  uint8_t flags = 0;  // bit 0 loop, bit 1 stereo, bit 2 16-bit
  uint8_t pack = 0;   // 4: data is 4-bit ADPCM (give the length then: data holds fewer bytes)
  uint32_t c2Speed = 8363;
  uint16_t gusAddress = 0;  // ST3 writes where the sample sat in the card's memory, 1 without a GUS
  std::vector<uint8_t> data;  // as stored in the file
};

struct Pattern {
  std::vector<uint8_t> rows;           // the packed rows after the length word
  std::optional<uint16_t> lengthWord;  // default: rows + 2 (the word counts itself)
  bool present = true;                 // false: parapointer 0
};

struct Module {
  std::string name = "song-name-of-28-characters-#";  // 28 characters
  std::vector<uint8_t> orders = {0, 255};
  std::optional<uint16_t> orderCount;       // default: orders.size()
  std::optional<uint8_t> instrumentCount;   // default: samples.size()
  std::optional<uint8_t> patternCount;      // default: patterns.size()
  uint8_t flags = 0;                        // bit 4: Amiga limits, bit 6: fast volume slides
  uint16_t savedBy = 0x1320;                // the tracker word: ST3.20
  uint8_t ultraClick = 0;                   // ST3 writes 16, 24 or 32 (its GUS voices)
  uint16_t sampleFormat = 2;                // 1 signed, 2 unsigned
  uint8_t globalVolume = 64, speed = 6, tempo = 125;
  std::array<uint8_t, 32> channels = DefaultChannels();
  // Channel pans after the parapointers, announced by 0xFC at header byte 53.
  std::optional<std::array<uint8_t, 32>> panTable;
  std::vector<Sample> samples;
  std::vector<Pattern> patterns = {Pattern{}};

  // Channels 0..15 as the usual L R L R layout (0, 8, 1, 9, ...), the rest off.
  static std::array<uint8_t, 32> DefaultChannels();
};

std::vector<uint8_t> Build(const Module& m);

// One entry of a pattern: S3M note byte (octave × 16 + semitone, 254 note off, 255 none),
// 1-based instrument (0 none), volume (255 none), command letter ('A'..'Z', 0 none) and info.
struct Cell {
  uint8_t row = 0;
  uint8_t channel = 0;
  uint8_t note = 255;
  uint8_t instrument = 0;
  uint8_t volume = 255;
  char command = 0;
  uint8_t info = 0;
};
constexpr uint8_t Note(int octave, int semitone) { return uint8_t(octave << 4 | semitone); }
// 64 packed rows holding the cells (in the order given within a row).
std::vector<uint8_t> Rows(const std::vector<Cell>& cells);
// A pattern holding the cells, its length word counting itself.
Pattern PatternOf(const std::vector<Cell>& cells);

// Writes bytes to a fresh file in a temporary directory of the test run; returns its path.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name = "fixture.s3m");

}  // namespace s3mfix
