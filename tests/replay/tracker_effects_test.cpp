// Effects and their parameter memories under the tracker rules: small modules, one per tracker
// behaviour, whose volume and pitch tick by tick must be what openmpt123 plays. The expected
// values were measured from openmpt123's renders of these very modules; where it is installed, a
// differential test renders them again and measures them the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mod_fixture.h"
#include "platform/machine.h"
#include "player/control/player.h"
#include "player/load/states.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"
#include "player/replay/states.h"
#include "s3m_fixture.h"
#include "tests/replay/harness.h"
#include "xm_fixture.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kExactRate = 65536;  // the voice step then reads back as the frequency in Hz
constexpr int kSpeed = 6;
constexpr int kFramesPerTick = 882;  // tempo 125 at 44.1 kHz
constexpr int kSquareFrames = 8;     // the samples' waveform: one square cycle in 8 frames
constexpr size_t kVolumeFrames = 168;  // openmpt123's volume is measured at a tick's end

// Volume (0..64) and frequency per tick, the frequency relative to the first tick's × 1000 (the
// trackers' clocks differ from each other by a few per mille, their ratios do not).
struct TickSound {
  int volume;
  int pitch;
};

std::vector<int8_t> Square(int cycles) {
  std::vector<int8_t> s;
  for (int c = 0; c < cycles; ++c) {
    for (int i = 0; i < kSquareFrames; ++i) s.push_back(i < kSquareFrames / 2 ? 100 : -100);
  }
  return s;
}

// Our voice 0 tick by tick from the first row on, the module loaded under the tracker rules.
std::vector<TickSound> OurTicks(const std::vector<uint8_t>& bytes, const std::string& name, int ticks) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  const fs::path path = xmfix::WriteTemp(bytes, name);
  PlayerSetRules(1);
  const int error = testing::LoadModule(path.parent_path().string(), path.filename().string());
  PlayerSetRules(0);
  EXPECT_EQ(error, 0);
  testing::StartLoadedSong(kExactRate, 0);
  while (replay->rowsRead == 0) testing::Tick();
  std::vector<TickSound> out;
  double first = 0;
  for (int t = 0; t < ticks; ++t) {
    if (t > 0) testing::Tick();
    const Voice& v = mix->voice[0];
    double hz = (v.step & 0xFFFF) + (v.step >> 16) / 65536.0;
    if (t == 0) first = hz;
    out.push_back({v.active ? int(v.volumeMono) : 0, first > 0 ? int(std::lround(1000 * hz / first)) : 0});
  }
  return out;
}

void ExpectTicks(const std::vector<TickSound>& ours, const std::vector<TickSound>& expected) {
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t t = 0; t < ours.size(); ++t) {
    SCOPED_TRACE("tick " + std::to_string(t) + " (row " + std::to_string(t / kSpeed) + ")");
    // openmpt123 ramps a change over the tick: a step of 15 measures up to 2 short at its end.
    EXPECT_NEAR(ours[t].volume, expected[t].volume, 2);
    if (expected[t].pitch != 0) {  // silent, or too high to measure
      EXPECT_NEAR(ours[t].pitch, expected[t].pitch, 2);
    }
  }
}

// openmpt123's render of the file, one value per tick: the RMS of the tick's end (openmpt123 ramps
// a volume change over the whole tick) against the first tick's, which plays at volume 64, and the
// rate of rising zero crossings over the tick against the first tick's. Empty when openmpt123 is
// not installed.
std::vector<TickSound> OpenmptTicks(const std::vector<uint8_t>& bytes, const std::string& name, int ticks) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) return {};
  const std::string path = xmfix::WriteTemp(bytes, name);
  const std::string command = "openmpt123 --quiet --render --force --samplerate 44100 --channels 1 --ramping 0 '" + path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path + ".wav", std::ios::binary);
  std::vector<char> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 12;
  while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) {
    uint32_t size;
    std::memcpy(&size, &wav[at + 4], 4);
    at += 8 + size;
  }
  if (at + 8 > wav.size()) return {};
  std::vector<float> pcm((wav.size() - at - 8) / 4);
  std::memcpy(pcm.data(), &wav[at + 8], pcm.size() * 4);
  std::vector<TickSound> out;
  double firstRms = 0, firstRate = 0;
  for (int t = 0; t < ticks; ++t) {
    const size_t from = size_t(t) * kFramesPerTick + 200, to = size_t(t + 1) * kFramesPerTick - 20;
    if (to >= pcm.size()) break;
    const size_t end = to - kVolumeFrames;
    double sum = 0, firstCross = -1, lastCross = -1;
    int crossings = 0;
    for (size_t i = from; i < to; ++i) {
      if (i >= end) sum += double(pcm[i]) * pcm[i];
      if (pcm[i - 1] < 0 && pcm[i] >= 0) {
        double x = double(i - 1) + pcm[i - 1] / double(pcm[i - 1] - pcm[i]);
        if (firstCross < 0) firstCross = x;
        lastCross = x;
        ++crossings;
      }
    }
    double rms = std::sqrt(sum / double(kVolumeFrames));
    double rate = crossings > 1 ? (crossings - 1) / (lastCross - firstCross) : 0;
    if (t == 0) firstRms = rms, firstRate = rate;
    out.push_back({int(std::lround(64 * rms / firstRms)), firstRate > 0 ? int(std::lround(1000 * rate / firstRate)) : 0});
  }
  return out;
}

// The measured values in the table's form, for a table that has to be measured again.
void PrintTicks(const std::vector<TickSound>& ticks) {
  for (size_t t = 0; t < ticks.size(); ++t) {
    std::printf("{%d, %d},%s", ticks[t].volume, ticks[t].pitch, t % kSpeed == kSpeed - 1 ? "\n" : " ");
  }
  std::printf("\n");
}

struct Fixture {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  std::vector<TickSound> openmpt;  // what openmpt123 plays, tick by tick
};

// --- FT2 ---------------------------------------------------------------------------------------

// One XM channel of cells (note, instrument, volume byte, effect, parameter; 0 = none) per row,
// packed as FT2 saves them (or unpacked: all five bytes, zeros included), then three empty ones.
std::vector<uint8_t> XmRows(const std::vector<std::array<uint8_t, 5>>& rows, bool unpacked = false) {
  std::vector<uint8_t> data;
  for (const auto& r : rows) {
    if (unpacked) {
      data.insert(data.end(), r.begin(), r.end());
    } else {
      uint8_t fields = 0x80;
      for (int f = 0; f < 5; ++f) fields |= uint8_t(r[size_t(f)] != 0 ? 1 << f : 0);
      data.push_back(fields);
      for (uint8_t b : r) {
        if (b != 0) data.push_back(b);
      }
    }
    for (int c = 1; c < 4; ++c) data.push_back(0x80);
  }
  return data;
}

xmfix::Module XmSquare(uint16_t fadeout) {
  xmfix::Sample s;
  s.data = xmfix::Delta8(Square(16));
  s.loopLength = uint32_t(s.data.size());
  s.type = 1;
  xmfix::Module m = xmfix::WithSample(s);
  m.instruments[0].fadeout = fadeout;
  return m;
}

constexpr uint8_t kC5 = 61, kXmKeyOff = 97;

std::vector<uint8_t> Ft2SlideMemories() {
  xmfix::Module m = XmSquare(0);
  m.patterns[0].rows = 10;
  m.patterns[0].data = XmRows({
      {kC5, 1, 0x50, 0x0E, 0x13},  // fine up 3 on the note
      {0, 0, 0, 0x01, 0x02},       // portamento up 2
      {0, 0, 0, 0x0E, 0x10},       // E10: E1x's own memory, 3
      {0, 0, 0, 0x01, 0x00},       // 100: 2
      {0, 0, 0, 0x21, 0x12},       // extra fine up 2
      {0, 0, 0, 0x21, 0x10},       // X10: 2
      {0, 0, 0, 0x0E, 0xB4},       // fine volume down 4
      {0, 0, 0, 0x02, 0x08},       // portamento down 8
      {0, 0, 0, 0x0E, 0xB0},       // EB0: 4, not the 8 of the last effect
      {0, 0, 0, 0x0E, 0xA0},       // EA0: EAx has no memory yet
  });
  return xmfix::Build(m);
}

// The volume column's fine slides beside EAx and EBx.
std::vector<uint8_t> Ft2VolumeColumnFineSlides() {
  xmfix::Module m = XmSquare(0);
  m.patterns[0].rows = 6;
  m.patterns[0].data = XmRows({
      {kC5, 1, 0x50, 0, 0},
      {0, 0, 0x82, 0, 0},     // volume column fine down 2
      {0, 0, 0, 0x0E, 0xB0},  // EB0: EBx's memory, which the column set
      {0, 0, 0, 0x0E, 0xB4},  // down 4
      {0, 0, 0x80, 0, 0},     // volume column fine down 0: nothing
      {0, 0, 0x90, 0, 0},     // volume column fine up 0: nothing
  });
  return xmfix::Build(m);
}

std::vector<uint8_t> Ft2KeyOffWithoutEnvelope() {
  xmfix::Module m = XmSquare(0x400);
  m.patterns[0].rows = 8;
  m.patterns[0].data = XmRows({
      {kC5, 1, 0, 0, 0},
      {kXmKeyOff, 0, 0, 0, 0},   // silent at once, fading
      {0, 0, 0, 0x0C, 0x40},     // heard again, faded
      {0, 0, 0, 0, 0},
      {kC5, 1, 0, 0, 0},
      {kXmKeyOff, 0, 0x30, 0, 0},  // a volume in the cell keeps it sounding
      {0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0},
  });
  return xmfix::Build(m);
}

// Unpacked cells give an instrument byte 0, which names no instrument: the key-off and the later
// note still act.
std::vector<uint8_t> Ft2UnpackedCells() {
  xmfix::Module m = XmSquare(0x400);
  m.patterns[0].rows = 8;
  m.patterns[0].data = XmRows(
      {
          {kC5, 1, 0, 0, 0},
          {kXmKeyOff, 0, 0, 0, 0},  // silent at once, fading
          {0, 0, 0, 0x0C, 0x40},    // heard again, faded
          {0, 0, 0, 0x0C, 0x20},
          {kC5 + 12, 0, 0, 0, 0},   // a note an octave up, at the channel's volume, fading on
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0},
      },
      true);
  return xmfix::Build(m);
}

// --- ProTracker --------------------------------------------------------------------------------

std::vector<uint8_t> ProTrackerNoMemories() {
  modfix::Module m;
  modfix::Sample s;
  for (int8_t b : Square(16)) s.data.push_back(uint8_t(b));
  s.loopLengthWords = uint16_t(s.data.size() / 2);
  m.samples = {s};
  auto cell = [](uint8_t row, uint16_t period, uint8_t effect, uint8_t parameter) {
    return modfix::Cell{0, row, 0, uint8_t(period ? 1 : 0), period, effect, parameter};
  };
  m.cells = {
      cell(0, 214, 0x0C, 0x40), cell(1, 0, 0x0A, 0x04),  // slide down 4
      cell(2, 0, 0x0A, 0x00),                             // A00: nothing
      cell(3, 0, 0x01, 0x02),                             // portamento up 2
      cell(4, 0, 0x01, 0x00),                             // 100: nothing
      cell(5, 0, 0x01, 0x7F),                             // up to period 113, where it stays
      cell(7, 0, 0x0B, 0x01),                             // the end (a jump to the end's entry)
  };
  m.songLength = 1;
  return modfix::Build(m);
}

// --- ST3 ---------------------------------------------------------------------------------------

// A module of one square-wave sample as ST3.20 saves it without a GUS (which openmpt123 takes
// for ST3's own: its rules for other trackers' S3M files differ).
s3mfix::Module St3Module() {
  s3mfix::Sample s;
  for (int8_t b : Square(16)) s.data.push_back(uint8_t(b + 128));
  s.flags = 1;
  s.loopEnd = uint32_t(s.data.size());
  s.gusAddress = 1;
  s3mfix::Module m;
  m.samples = {s};
  m.ultraClick = 16;
  return m;
}

constexpr uint8_t kS3mC5 = s3mfix::Note(5, 0);

std::vector<uint8_t> St3SharedMemory() {
  s3mfix::Module m = St3Module();
  m.orders = {0, 1, 255};
  using s3mfix::Cell;
  m.patterns = {
      s3mfix::PatternOf({
          Cell{0, 0, kS3mC5, 1, 64, 'D', 0x04},
          Cell{1, 0, 255, 0, 255, 'O', 0x10},  // O sets the shared memory too
          Cell{1, 1, 255, 0, 255, 'C', 0x00},
      }),
      s3mfix::PatternOf({
          Cell{0, 0, 255, 0, 255, 'D', 0x00},   // the memory of the pattern before: D10, up by 1
          Cell{1, 0, 255, 0, 255, 'E', 0x00},   // E shares it: down by 0x10
          Cell{2, 0, 255, 0, 255, 'D', 0xF0},   // up 15 on every tick
          Cell{3, 0, 255, 0, 255, 'D', 0x0F},   // down 15 on every tick
          Cell{4, 0, kS3mC5, 1, 255, 'S', 0xC2},  // cut on tick 2
          Cell{5, 0, kS3mC5, 1, 255, 'S', 0x00},  // S00 recalls SC2
          Cell{6, 0, 255, 0, 255, 'C', 0x00},
      }),
  };
  return s3mfix::Build(m);
}

std::vector<uint8_t> St3FastSlides() {
  s3mfix::Module m = St3Module();
  m.flags = 0x40;
  using s3mfix::Cell;
  m.patterns = {s3mfix::PatternOf({
      Cell{0, 0, kS3mC5, 1, 64, 0, 0},
      Cell{1, 0, 255, 0, 255, 'D', 0x04},  // from the row's first tick on
      Cell{2, 0, 255, 0, 255, 'D', 0x40},
      Cell{3, 0, 255, 0, 255, 'C', 0x00},
  })};
  m.orders = {0, 255};
  return s3mfix::Build(m);
}

// F slides up to the top: within the Amiga limits the note stays there; past the top of the whole
// range it is cut, in ST3's files and in others' alike.
std::vector<uint8_t> St3SlideToTheTop(uint16_t savedBy, uint8_t flags, uint8_t step) {
  s3mfix::Module m = St3Module();
  // Past the top the pitch is ultrasonic: a constant sample shows whether the note still sounds.
  if (flags == 0) std::fill(m.samples[0].data.begin(), m.samples[0].data.end(), 228);
  m.flags = flags;
  m.savedBy = savedBy;
  using s3mfix::Cell;
  m.patterns = {s3mfix::PatternOf({
      Cell{0, 0, kS3mC5, 1, 64, 0, 0},
      Cell{1, 0, 255, 0, 255, 'F', step},
      Cell{2, 0, 255, 0, 255, 'F', step},
      Cell{4, 0, 255, 0, 255, 'C', 0x00},
  })};
  m.orders = {0, 255};
  return s3mfix::Build(m);
}

// H00 repeats the vibrato; Hx0 keeps its depth.
std::vector<uint8_t> St3VibratoMemory() {
  s3mfix::Module m = St3Module();
  using s3mfix::Cell;
  m.patterns = {s3mfix::PatternOf({
      Cell{0, 0, kS3mC5, 1, 64, 'H', 0x48},
      Cell{1, 0, 255, 0, 255, 'H', 0x00},
      Cell{2, 0, 255, 0, 255, 'H', 0x80},
      Cell{3, 0, 255, 0, 255, 'C', 0x00},
  })};
  m.orders = {0, 255};
  return s3mfix::Build(m);
}

const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> fixtures = {
      {"ft2_slide_memories.xm",
       Ft2SlideMemories,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {64, 1000}, {64, 1007}, {64, 1015}, {64, 1022}, {64, 1029}, {64, 1037},
           {64, 1048}, {64, 1048}, {64, 1048}, {64, 1048}, {64, 1048}, {64, 1048},
           {64, 1048}, {64, 1056}, {64, 1063}, {64, 1071}, {64, 1079}, {64, 1087},
           {64, 1089}, {64, 1089}, {64, 1089}, {64, 1089}, {64, 1089}, {64, 1089},
           {64, 1090}, {64, 1091}, {64, 1091}, {64, 1091}, {64, 1090}, {64, 1090},
           {60, 1091}, {60, 1091}, {60, 1091}, {60, 1091}, {60, 1090}, {60, 1090},
           {60, 1091}, {60, 1059}, {60, 1029}, {60, 1000}, {60, 972}, {60, 944},
           {56, 944}, {56, 944}, {56, 944}, {56, 944}, {56, 944}, {56, 944},
           {56, 944}, {56, 944}, {56, 944}, {56, 944}, {56, 944}, {56, 944},
       }},
      {"ft2_volume_column.xm",
       Ft2VolumeColumnFineSlides,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {62, 1000}, {62, 1000}, {62, 1000}, {62, 1000}, {62, 1000}, {62, 1000},
           {60, 1000}, {60, 1000}, {60, 1000}, {60, 1000}, {60, 1000}, {60, 1000},
           {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000},
           {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000},
           {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000}, {56, 1000},
       }},
      {"ft2_key_off.xm",
       Ft2KeyOffWithoutEnvelope,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {50, 1000}, {48, 1000}, {46, 1000}, {44, 1000}, {42, 1000}, {40, 1000},
           {38, 1000}, {36, 1000}, {34, 1000}, {32, 1000}, {30, 1000}, {28, 1000},
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {31, 1000}, {30, 1000}, {29, 1000}, {28, 1000}, {27, 1000}, {26, 1000},
           {25, 1000}, {24, 1000}, {23, 1000}, {22, 1000}, {21, 1000}, {20, 1000},
           {19, 1000}, {18, 1000}, {17, 1000}, {16, 1000}, {15, 1000}, {14, 1000},
       }},
      {"ft2_unpacked_cells.xm",
       Ft2UnpackedCells,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {50, 1000}, {48, 1000}, {46, 1000}, {44, 1000}, {42, 1000}, {40, 1000},
           {19, 1000}, {18, 1000}, {17, 1000}, {16, 1000}, {15, 1000}, {14, 1000},
           {13, 2000}, {12, 2000}, {11, 2000}, {10, 2000}, {9, 2000}, {8, 2000},
           {7, 2000}, {6, 2000}, {5, 2000}, {4, 2000}, {3, 2000}, {2, 2000},
           {1, 2000}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
       }},
      {"protracker_no_memories.mod",
       ProTrackerNoMemories,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {64, 1000}, {60, 1000}, {56, 1000}, {52, 1000}, {48, 1000}, {44, 1000},
           {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000},
           {44, 1000}, {44, 1009}, {44, 1019}, {44, 1029}, {44, 1039}, {44, 1049},
           {44, 1049}, {44, 1049}, {44, 1049}, {44, 1049}, {44, 1049}, {44, 1049},
           {44, 1049}, {44, 1890}, {44, 1890}, {44, 1890}, {44, 1890}, {44, 1889},
           {44, 1890}, {44, 1890}, {44, 1890}, {44, 1890}, {44, 1890}, {44, 1890},
           {44, 1889}, {44, 1890}, {44, 1890}, {44, 1890}, {44, 1889}, {44, 1890},
       }},
      {"st3_shared_memory.s3m",
       St3SharedMemory,
       {
           {64, 1000}, {60, 1000}, {56, 1000}, {52, 1000}, {48, 1000}, {44, 1000},
           {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000}, {44, 1000},
           {44, 1000}, {45, 1000}, {46, 1000}, {47, 1000}, {48, 1000}, {49, 1000},
           {49, 1000}, {49, 930}, {49, 870}, {49, 817}, {49, 770}, {49, 728},
           {62, 728}, {64, 728}, {64, 728}, {64, 728}, {64, 728}, {64, 728},
           {51, 728}, {36, 728}, {21, 728}, {6, 728}, {0, 0}, {0, 0},
           {64, 1000}, {64, 1000}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {64, 1000}, {64, 1000}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
       }},
      {"st3_fast_slides.s3m",
       St3FastSlides,
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {60, 1000}, {56, 1000}, {52, 1000}, {48, 1000}, {44, 1000}, {40, 1000},
           {44, 1000}, {48, 1000}, {52, 1000}, {56, 1000}, {60, 1000}, {64, 1000},
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
       }},
      {"st3_top_st3.s3m",
       [] { return St3SlideToTheTop(0x1320, 0x10, 0x20); },
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {64, 1000}, {64, 1176}, {64, 1427}, {64, 1814}, {64, 1894}, {64, 1894},
           {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894},
           {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894},
       }},
      {"st3_top_other.s3m",
       [] { return St3SlideToTheTop(0x2214, 0x10, 0x20); },
       {
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
           {64, 1000}, {64, 1176}, {64, 1427}, {64, 1814}, {64, 1894}, {64, 1894},
           {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894},
           {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894}, {64, 1894},
       }},
      {"st3_top_st3_free.s3m",
       [] { return St3SlideToTheTop(0x1320, 0, 0x7F); },
       {
           {64, 0}, {64, 0}, {64, 0}, {64, 0}, {64, 0}, {64, 0},
           {64, 0}, {64, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
       }},
      {"st3_top_other_free.s3m",
       [] { return St3SlideToTheTop(0x2214, 0, 0x7F); },
       {
           {64, 0}, {64, 0}, {64, 0}, {64, 0}, {64, 0}, {64, 0},
           {64, 0}, {64, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
           {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
       }},
      {"st3_vibrato_memory.s3m",
       St3VibratoMemory,
       {
           {64, 1000}, {64, 1000}, {64, 973}, {64, 950}, {64, 937}, {64, 931},
           {64, 937}, {64, 937}, {64, 950}, {64, 973}, {64, 1000}, {64, 1029},
           {64, 1055}, {64, 1055}, {64, 1079}, {64, 1056}, {64, 1000}, {64, 950},
           {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000}, {64, 1000},
       }},
  };
  return fixtures;
}

TEST(TrackerEffects, EachTrackersMemoriesSlidesAndKeyOffPlayAsOpenmpt123Does) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    ExpectTicks(OurTicks(f.build(), f.name, int(f.openmpt.size())), f.openmpt);
  }
}

TEST(TrackerEffects, Openmpt123StillPlaysTheFixturesAsTheTablesSay) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::vector<TickSound> theirs = OpenmptTicks(f.build(), f.name, int(f.openmpt.size()) + 6);
    if (theirs.empty()) GTEST_SKIP() << "openmpt123 is not installed";
    theirs.resize(f.openmpt.size());
    ExpectTicks(theirs, f.openmpt);
    if (::testing::Test::HasFailure()) PrintTicks(theirs);
  }
}

// A channel that only ever holds a pattern delay: ST3 plays it, so the row is held (openmpt123 plays
// the song in 0.6 s, row 0 for 18 ticks); the faithful rules drop the channel, and row 1 follows
// after 6 ticks.
TEST(TrackerEffects, St3PlaysAChannelWithoutNotes) {
  s3mfix::Module m = St3Module();
  using s3mfix::Cell;
  m.patterns = {s3mfix::PatternOf({
      Cell{0, 0, kS3mC5, 1, 64, 0, 0},
      Cell{0, 3, 255, 0, 255, 'S', 0xE2},
      Cell{2, 0, 255, 0, 255, 'C', 0x00},
  })};
  m.orders = {0, 255};
  OurTicks(s3mfix::Build(m), "st3_delay_channel.s3m", 1);
  EXPECT_EQ(song->lastChannel, 3);
  const std::vector<testing::RowRead> rows = testing::RunRows(40);
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].row, 1);
  EXPECT_GT(rows[0].tick, kSpeed);
}

}  // namespace
}  // namespace zrv
