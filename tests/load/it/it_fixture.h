// Small IT files written by the tests: header, orders, instruments (old or new form), sample
// headers with their data, and patterns built from cells (each written with its full mask) or
// given as raw packed bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace itfix {

struct Sample {
  std::string name = "sample";
  uint8_t flags = 0;  // bit 1 16-bit, 3 compressed, 4 loop, 5 sustain loop, 6/7 their ping-pong; bit 0 is set for data
  uint8_t volume = 64, globalVolume = 64;
  uint8_t convert = 1;  // bit 0 signed, bit 2 the 2.15 double delta
  uint8_t pan = 0;      // bit 7: the sample pans its notes to the low bits (0..64)
  std::optional<uint32_t> length;  // frames; default: the frames of data
  uint32_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
  uint32_t c5Speed = 8363;
  // 64 frames of a square wave of +amplitude and -amplitude, looped: heard at any pitch and for ever.
  static Sample LoopedSquare(uint8_t amplitude = 0x40);
  std::vector<uint8_t> data;  // as stored in the file (stereo, flag bit 2: the left frames, then the right)
  std::string fileName;
  uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoRate = 0, vibratoWaveform = 0;
};

struct Envelope {
  uint8_t flags = 0;  // bit 0 on, 1 loop, 2 sustain loop, 3 carry; third envelope: bit 7 filter
  uint8_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
  std::vector<std::pair<uint16_t, int8_t>> nodes;  // (tick, value)
};

struct Instrument {
  std::string name = "instrument";
  std::array<uint8_t, 120> samples{};  // per note, from 1 (0 none)
  std::optional<std::array<uint8_t, 120>> notes;  // the note each note plays (none: the note itself)
  uint16_t fadeout = 0;
  Envelope volume, pan;
  // What a new note does to this instrument's note (0 cut, 1 continue, 2 off, 3 fade), and the
  // duplicate check (0 off, 1 note, 2 sample, 3 instrument) with its action (0 cut, 1 off, 2 fade);
  // the old form keeps the action and a duplicate note check (duplicateCheck not 0).
  uint8_t newNoteAction = 0, duplicateCheck = 0, duplicateAction = 0;
  Envelope pitch;                     // the third envelope (new form only)
  uint8_t cutoff = 0, resonance = 0;  // bit 7: the instrument sets it
  // The new form's volumes and pans: pitch-pan separation and centre, global volume, default
  // pan (bit 7: none), random volume (percent) and pan variations.
  int8_t pitchPanSeparation = 0;
  uint8_t pitchPanCentre = 60, globalVolume = 128, defaultPan = 0x80 | 32, randomVolume = 0, randomPan = 0;
  // Every note plays sample s.
  static Instrument Of(uint8_t s, std::string name = "instrument");
};

// One cell: note 0..119 or 254/255 (-1 none), instrument from 1 (0 none), volume column (-1
// none), command letter ('A'..'Z', 0 none) and info.
struct Cell {
  int row = 0, channel = 0;
  int note = -1;
  int instrument = 0;
  int volume = -1;
  char command = 0;
  uint8_t info = 0;
};

struct Pattern {
  uint16_t rows = 64;
  std::vector<Cell> cells;
  std::optional<std::vector<uint8_t>> raw;  // packed data as given instead of the cells
  bool present = true;                      // false: offset 0
};

struct Module {
  std::string name = "it-song";
  std::vector<uint8_t> orders = {0, 255};
  std::optional<uint16_t> instrumentCount, sampleCount, patternCount;  // default: the lists' sizes
  uint16_t flags = 1 | 8;  // stereo, linear slides; bit 2 instruments
  uint16_t trackerVersion = 0x0214, formatVersion = 0x0214;  // below 0x200: old instruments
  uint8_t globalVolume = 128, mixVolume = 48, speed = 6, tempo = 125;
  uint8_t panSeparation = 128;
  std::array<uint8_t, 64> pans = Filled(32), volumes = Filled(64);
  std::vector<Instrument> instruments;
  std::vector<Sample> samples;
  std::vector<Pattern> patterns = {Pattern{}};
  uint16_t special = 0;  // bit 0: the message is shown; bit 3: the macros follow the pointers
  std::string message;   // written after everything else, when not empty
  std::optional<uint16_t> messageLength;  // default: the message's bytes
  std::optional<uint32_t> messageAt;      // default: where it is written
  std::vector<std::string> macros;  // the 153 texts of 32 chars from the globals on (none: left out)

  static std::array<uint8_t, 64> Filled(uint8_t v) {
    std::array<uint8_t, 64> a;
    a.fill(v);
    return a;
  }
};

std::vector<uint8_t> Build(const Module& m);
// The packed data of a pattern's cells, each with its full mask.
std::vector<uint8_t> PackCells(const Pattern& p);
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name = "fixture.it");

}  // namespace itfix
