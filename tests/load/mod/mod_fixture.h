// Small MOD files written by the tests: every header field the loader reads can be set, names fill
// their whole width with a sentinel at the end, and pattern cells are given by row and channel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modfix {

struct Sample {
  std::string name = "sample-name-sentinel!#";  // 22 characters
  int32_t lengthWords = -1;  // -1: the size of data in words
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loopStartWords = 0;
  uint16_t loopLengthWords = 0;
  std::vector<uint8_t> data;  // as stored in the file (signed bytes)
};

// One cell of the file: a sample number 0..31 and an Amiga period, split over the four bytes.
struct Cell {
  uint8_t pattern = 0;
  uint8_t row = 0;
  uint8_t channel = 0;
  uint8_t sample = 0;
  uint16_t period = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct Module {
  std::string name = "module-name-sentinel";  // 20 characters
  std::string tag = "M.K.";  // empty: the untagged 15-sample layout
  std::vector<uint8_t> afterTag;  // written between the tag and the patterns
  int channels = 4;            // cells per row in the pattern data
  bool splitPatterns = false;  // FLT8: pattern p is written as the 4-channel halves p and p + 1
  uint8_t songLength = 1;
  uint8_t restart = 127;
  std::vector<uint8_t> orders = {0};  // entries past these are 0
  int patternBlocks = -1;  // patterns written; -1: the highest order entry + 1
  std::vector<Cell> cells;
  std::vector<Sample> samples;  // the rest of the sample headers are empty
  size_t cutTo = SIZE_MAX;      // the file ends here when it would be longer
};

std::vector<uint8_t> Build(const Module& m);

// The track-based layout: MOD sample headers, the song length and the track count, 128 orders of
// four track numbers, the tag at 1464, the tracks (64 rows of MOD cells each), the sample data.
struct TrackCell {
  uint8_t track = 0;
  uint8_t row = 0;
  uint8_t sample = 0;
  uint16_t period = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct TrackModule {
  std::string name = "module-name-sentinel";
  std::string tag = std::string("MTN\0", 4);
  uint8_t tracks = 1;
  std::vector<std::array<uint8_t, 4>> orders = {{0, 0, 0, 0}};  // the song length is their count
  std::vector<TrackCell> cells;
  std::vector<Sample> samples;
};

std::vector<uint8_t> BuildTracks(const TrackModule& m);

// A sample of the given length in words whose bytes count up from 1.
Sample Counting(int words);

// Writes bytes to a file of the given name in a temporary directory of the test run; returns its path.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name = "fixture.mod");

}  // namespace modfix
