// FastTracker 2 Extended Module (version 1.04) writer: header, packed patterns, instruments with
// note-to-sample maps and envelopes, and delta-coded 8- or 16-bit sample data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mkassets {

constexpr uint8_t kXmKeyOff = 97;  // note value of a key off; notes 1..96 are C-0..B-7
constexpr size_t kXmHeaderBytes = 336;
constexpr size_t kXmPatternHeaderBytes = 9;
constexpr size_t kXmInstrumentHeaderBytes = 263;
constexpr size_t kXmSampleHeaderBytes = 40;
constexpr int kXmMaxEnvelopePoints = 12;
constexpr int kXmMaxSamplesPerInstrument = 16;

// File values as they are stored: note 0 = none, instrument 0 = none, volume 0 = empty column.
struct XmCell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct XmPattern {
  uint16_t rows = 64;
  uint16_t channels = 0;
  std::vector<XmCell> cells;  // rows x channels, row-major

  XmCell& At(int row, int channel) { return cells[static_cast<size_t>(row) * channels + channel]; }
  const XmCell& At(int row, int channel) const {
    return cells[static_cast<size_t>(row) * channels + channel];
  }
};

XmPattern MakePattern(uint16_t rows, uint16_t channels);

struct XmEnvelopePoint {
  uint16_t x;  // ticks
  uint16_t y;  // 0..64
};

struct XmEnvelope {
  std::vector<XmEnvelopePoint> points;
  bool sustainOn = false;
  bool loopOn = false;
  uint8_t sustain = 0;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
};

struct XmSample {
  std::string name;
  uint8_t bits = 8;            // 8 or 16
  std::vector<int16_t> data;   // one value per sample frame, within the range of `bits`
  uint32_t loopStart = 0;      // in frames
  uint32_t loopLength = 0;     // in frames; 0 = no loop
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;
};

struct XmInstrument {
  std::string name;
  std::vector<XmSample> samples;
  std::array<uint8_t, 96> sampleMap{};  // sample index per note 0..95
  XmEnvelope volume;                    // used when it has points
  XmEnvelope panning;
  uint16_t fadeout = 0;
};

struct XmModule {
  std::string name;
  uint16_t channels = 8;
  bool linearFrequencies = true;
  uint8_t speed = 6;    // ticks per row
  uint8_t tempo = 125;  // beats per minute
  std::vector<uint8_t> orders;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// Throws std::invalid_argument when the module breaks a limit of the format (counts, sizes,
// envelope shape, sample ranges) or refers to a pattern or sample that does not exist.
std::vector<uint8_t> EncodeXm(const XmModule& module);

}  // namespace mkassets
