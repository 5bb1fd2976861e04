// Small XM files written by the tests: every header field the loader reads can be set, and names
// fill their whole width with a sentinel at the end so that an off-by-one shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xmfix {

struct Sample {
  uint32_t length = 0;  // 0 = the size of data
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t type = 0;  // bits 0..1 loop, bit 4 16-bit
  uint8_t panning = 128;
  int8_t relativeNote = 0;
  uint8_t reserved = 0;  // 0xAD: data is 4-bit ADPCM (give the length then: data holds fewer bytes)
  std::vector<uint8_t> data;  // as stored in the file (delta coded)
};

struct Instrument {
  std::string name = "instrument-name-here!#";  // 22 characters
  std::vector<Sample> samples;
  std::vector<uint8_t> noteMap = std::vector<uint8_t>(96, 0);
  uint32_t headerSize = 263;       // 29 when there are no samples
  uint32_t sampleHeaderSize = 40;
  // Size fields that say otherwise than the headers written.
  std::optional<uint32_t> headerSizeField, sampleHeaderSizeField;
  uint8_t volumeType = 0, panningType = 0;
  uint8_t volumePoints = 0, panningPoints = 0;
  uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
  std::vector<uint8_t> volumeEnvelope = std::vector<uint8_t>(48, 0);
  uint16_t fadeout = 0;
};

struct Pattern {
  uint16_t rows = 64;
  std::vector<uint8_t> data;  // packed XM cells
  uint32_t headerLength = 9;  // the header written has at least its 9 bytes (8 in version 2)
};

struct Module {
  std::string name = "module-name-sentinel";  // 20 characters
  uint8_t version = 4;  // 2 and 3: instruments before the patterns, sample data after them
  uint32_t headerSize = 276;  // from offset 60: a smaller one cuts the order table short
  uint16_t songLength = 1;
  uint16_t channels = 4;
  uint16_t instrumentCount = 0xFFFF;  // 0xFFFF = instruments.size()
  uint16_t patternCount = 0xFFFF;     // 0xFFFF = patterns.size()
  uint16_t flags = 1;                 // linear frequencies
  uint16_t speed = 6, tempo = 125;
  std::vector<uint8_t> orders = {0};
  std::vector<Pattern> patterns = {Pattern{}};
  std::vector<Instrument> instruments;
};

std::vector<uint8_t> Build(const Module& m);

// A one-instrument module whose sample holds the given (delta-coded) bytes.
Module WithSample(Sample s);

// Delta-codes 8-bit sample values as XM stores them.
std::vector<uint8_t> Delta8(const std::vector<int8_t>& values);
std::vector<uint8_t> Delta16(const std::vector<int16_t>& values);

// Writes bytes to a fresh file in a temporary directory of the test run; returns its path.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name = "fixture.xm");

}  // namespace xmfix
