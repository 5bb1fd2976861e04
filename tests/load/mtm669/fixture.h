// Small MTM and 669 files written by the tests: every header field the loaders read can be set,
// and names fill their whole width with a sentinel at the end so that an off-by-one shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mtm669fix {

using Bytes = std::vector<uint8_t>;

// One row of an MTM track as the file has it: note 0..63 (0 = none), instrument 0..63, effect, parameter.
struct MtmCell {
  uint8_t note = 0, instrument = 0, effect = 0, parameter = 0;
};
using MtmTrack = std::array<MtmCell, 64>;

struct MtmSample {
  std::string name = "mtm-sample-name-here!#";  // 22 characters
  uint32_t length = 0xFFFFFFFF;                  // 0xFFFFFFFF = the size of data
  uint32_t loopStart = 0, loopEnd = 0;
  uint8_t finetune = 0, volume = 64, attribute = 0;
  Bytes data;  // unsigned bytes
};

struct Mtm {
  std::string name = "mtm-module-sentinel!";  // 20 characters
  uint8_t channels = 4;
  int lastOrder = -1;                         // -1: orders.size() - 1
  Bytes orders = {0};                         // up to 128
  std::vector<MtmTrack> tracks;               // tracks 1..n
  std::vector<std::vector<uint16_t>> sequences = {{}};  // per pattern, up to 32 track numbers
  int lastPattern = -1;                       // -1: sequences.size() - 1
  Bytes pans = Bytes(32, 0);                  // pan settings 0..15
  std::string comment;
  std::vector<MtmSample> samples;
  int sampleCount = -1;  // -1: samples.size()
};
Bytes Build(const Mtm& m);

struct S669Sample {
  std::string name = "669-sample!#";  // 13 characters with the last 0
  uint32_t length = 0xFFFFFFFF;       // 0xFFFFFFFF = the size of data
  uint32_t loopStart = 0, loopEnd = 0xFFFFF;
  Bytes data;  // unsigned bytes
};

constexpr size_t k669PatternBytes = 1536;

struct S669 {
  std::string message = std::string(107, 'm') + "#";  // 108 characters
  Bytes orders = {0};                                 // padded with 255 to 128 entries
  Bytes speeds = Bytes(128, 6), breaks = Bytes(128, 63);
  std::vector<Bytes> patterns = {Bytes()};            // an empty vector: an empty pattern
  std::vector<S669Sample> samples;
  int sampleCount = -1, patternCount = -1;            // -1: the sizes of the vectors
};
Bytes Build(const S669& m);

// A 669 pattern without notes, volumes or commands.
Bytes Empty669Pattern();
void Set669Cell(Bytes& pattern, int row, int channel, std::array<uint8_t, 3> cell);
// The 3 bytes of a cell with a note 0..63 of instrument 0..63, a volume nibble and a command byte.
std::array<uint8_t, 3> Note669(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t command = 0xFF);

// The rows of a packed pattern in conventional memory, each without its closing 0 byte.
std::vector<Bytes> PackedRows(uint32_t address, int rows = 64);
// The bytes of a loaded sample in conventional memory or XMS, its tail included.
Bytes StoredSample(int s);

}  // namespace mtm669fix
