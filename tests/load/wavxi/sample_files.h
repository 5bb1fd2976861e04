// WAV and XI files written by the tests: every field the loaders read can be set, chunks can be put
// anywhere, and names fill their whole width with a sentinel at the end so that an off-by-one shows.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace samplefix {

constexpr uint32_t kAuto = std::numeric_limits<uint32_t>::max();

struct Chunk {
  std::string id;
  std::vector<uint8_t> data;  // an odd size is followed by a pad byte
};

struct Wav {
  uint16_t format = 1;  // PCM
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 8;
  uint32_t formatSize = 16;  // 40 with the extensible sub-format
  uint16_t subFormat = 1;    // extensible: the sub-format's first word
  std::vector<uint8_t> data = std::vector<uint8_t>(1000, 0x80);
  uint32_t dataSize = kAuto;  // the "data" chunk's size field
  uint32_t riffSize = kAuto;  // the RIFF size field
  std::vector<Chunk> beforeFormat;
  std::vector<Chunk> beforeData;
  bool withFormat = true;
  bool withData = true;
};
std::vector<uint8_t> Build(const Wav& w);

struct XiSample {
  uint32_t length = kAuto;  // kAuto: the size of data
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t type = 0;  // bits 0..1 loop, bit 4 16-bit
  uint8_t panning = 128;
  int8_t relativeNote = 0;
  std::vector<uint8_t> data;  // as stored in the file (delta coded)
};

struct Xi {
  std::string name = "xi-instrument-name-21";  // 21 characters
  std::vector<uint8_t> noteMap = std::vector<uint8_t>(96, 0);
  std::vector<uint8_t> volumeEnvelope = std::vector<uint8_t>(48, 0);
  std::vector<uint8_t> panningEnvelope = std::vector<uint8_t>(48, 0);
  uint8_t volumePoints = 0, panningPoints = 0;
  uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
  uint8_t panningSustain = 0, panningLoopStart = 0, panningLoopEnd = 0;
  uint8_t volumeType = 0, panningType = 0;
  uint16_t fadeout = 0;
  std::vector<XiSample> samples;
  uint16_t sampleCount = 0xFFFF;  // 0xFFFF: samples.size()
};
std::vector<uint8_t> Build(const Xi& x);

// Envelope points (x, y) as the 48 bytes of an instrument header.
std::vector<uint8_t> Envelope(const std::vector<std::pair<uint16_t, uint16_t>>& points);

}  // namespace samplefix
