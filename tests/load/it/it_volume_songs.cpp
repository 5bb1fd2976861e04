/*
 * Assembles IT modules in memory whose volume and pan steps can be worked out by hand. Each song
 * starts from one bare sample or from instruments over samples, then replaces the pattern list
 * with a single 16-row pattern.
 */
#include "it_volume_songs.h"

namespace itfix {

namespace {

constexpr int kMiddleC = 60;

Pattern Steps(const std::vector<Cell>& cells) {
  Pattern p;
  p.rows = 16;
  p.cells = cells;
  return p;
}

Sample QuarterSquare() { return Sample::LoopedSquare(0x20); }

Module OneSample() {
  Module m;
  m.samples = {QuarterSquare()};
  return m;
}

Module WithInstruments(std::vector<Instrument> instruments, std::vector<Sample> samples) {
  Module m;
  // Flag 4 selects instrument mode, where a cell's number picks an instrument instead of a sample.
  m.flags |= 4;
  m.instruments = std::move(instruments);
  m.samples = std::move(samples);
  return m;
}

Instrument Playing(uint8_t sample, uint8_t globalVolume) {
  Instrument ins = Instrument::Of(sample);
  ins.globalVolume = globalVolume;
  return ins;
}

// Bit 0x80 of pan switches the sample's own pan on; the default 32 lacks it, which leaves the pan
// to the instrument or channel.
Sample SquareAt(uint8_t globalVolume, uint8_t pan = 32) {
  Sample s = QuarterSquare();
  s.globalVolume = globalVolume;
  s.pan = pan;
  return s;
}

}  // namespace

Module GlobalVolumeSong() {
  Module m = OneSample();
  m.globalVolume = 64;
  // Out of 128: W04 takes 5 x 4 from 96, leaving 76; W00 repeats that down to 56, W8F adds 8, WF4
  // takes 4, and V90 (144) leaves the 60 as it is.
  m.patterns = {Steps({Cell{0, 0, kMiddleC, 1}, Cell{2, 0, -1, 0, -1, 'V', 0x80}, Cell{4, 0, -1, 0, -1, 'V', 0x60},
                       Cell{6, 0, -1, 0, -1, 'W', 0x04}, Cell{8, 0, -1, 0, -1, 'W', 0x00}, Cell{10, 0, -1, 0, -1, 'W', 0x8F},
                       Cell{12, 0, -1, 0, -1, 'W', 0xF4}, Cell{14, 0, -1, 0, -1, 'V', 0x90}})};
  return m;
}

Module ChannelVolumeSong() {
  Module m = OneSample();
  m.volumes[0] = 32;
  m.patterns = {Steps({Cell{0, 0, kMiddleC, 1}, Cell{2, 0, -1, 0, -1, 'M', 0x40}, Cell{4, 0, -1, 0, -1, 'M', 0x30},
                       Cell{6, 0, -1, 0, -1, 'N', 0x04}, Cell{8, 0, -1, 0, -1, 'N', 0x00}, Cell{10, 0, -1, 0, -1, 'N', 0x8F},
                       Cell{12, 0, -1, 0, -1, 'N', 0xF2}, Cell{14, 0, -1, 0, -1, 'M', 0x50}})};
  return m;
}

Module GlobalVolumesSong() {
  // The fourth note comes to 64 x 32/128 x 16/64 = 4, the last to 32 x 64/128 = 16.
  Module m = WithInstruments({Playing(1, 128), Playing(2, 64), Playing(3, 128), Playing(4, 32)},
                             {SquareAt(64), SquareAt(64), SquareAt(32), SquareAt(16)});
  m.patterns = {Steps({Cell{0, 0, kMiddleC, 1}, Cell{2, 0, kMiddleC, 2}, Cell{4, 0, kMiddleC, 3}, Cell{6, 0, kMiddleC, 4},
                       Cell{8, 0, kMiddleC, 2, 32}})};
  return m;
}

Module PanSong(uint8_t separation) {
  Instrument left = Instrument::Of(1), overruled = Instrument::Of(2), pitchPan = Instrument::Of(1);
  left.defaultPan = overruled.defaultPan = 0;
  pitchPan.pitchPanSeparation = 8;
  // A note 12 semitones above this centre moves the pan by 12 x 8 / 8 = 12, from 32 to 44 of 64.
  pitchPan.pitchPanCentre = kMiddleC;
  Module m = WithInstruments({left, overruled, pitchPan}, {SquareAt(64), SquareAt(64, 0x80 | 64)});
  m.panSeparation = separation;
  m.patterns = {Steps({Cell{0, 0, kMiddleC, 1}, Cell{2, 0, kMiddleC, 2}, Cell{4, 0, kMiddleC, 3}, Cell{6, 0, kMiddleC + 12, 3}})};
  return m;
}

Module SurroundSong(uint8_t pan) {
  Module m = OneSample();
  m.pans[0] = pan;
  m.patterns = {Steps({Cell{0, 0, kMiddleC, 1}, Cell{2, 0, -1, 0, -1, 'S', 0x91},
                       Cell{4, 0, -1, 0, -1, 'S', 0x90}, Cell{6, 0, -1, 0, -1, 'S', 0x91}, Cell{8, 0, -1, 0, -1, 'X', 0x80}})};
  return m;
}

Module RandomSong() {
  Instrument varied = Instrument::Of(1);
  varied.randomVolume = 50;
  varied.randomPan = 16;
  Module m = WithInstruments({varied}, {SquareAt(64)});
  std::vector<Cell> cells;
  // A note on each row makes a step one row long here, and 16 of them fill the pattern from Steps.
  for (int row = 0; row < 16; ++row) cells.push_back(Cell{row, 0, kMiddleC, 1});
  m.patterns = {Steps(cells)};
  return m;
}

}  // namespace itfix
