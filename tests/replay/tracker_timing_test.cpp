// Row timing under the tracker rules, frame for frame: small songs whose every row strikes a short
// loud note after silence, so that a render shows each row's first frame. The expected frames are
// openmpt123's (rendered at 44100 Hz without interpolation or ramping, each onset found as below);
// where openmpt123 is installed the test renders the songs with it again and checks them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "mod_fixture.h"
#include "tests/command_output.h"
#include "tests/temp_file.h"
#include "xm_fixture.h"
#include "zrv/zrv.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRate = 44100;
constexpr int kRows = 6;
constexpr int kNoteBytes = 48;  // at 8363 Hz a note sounds for 253 frames: silence before the next row

struct RowEffect {
  int row;
  uint8_t effect, parameter;
  int channel = 0;  // MOD and MTM: 0 or 1
};
// An XM of one pattern of kRows rows, each striking the sample on channel 0, with the effects given.
Bytes XmSong(uint16_t speed, uint16_t tempo, const std::vector<RowEffect>& effects = {}) {
  xmfix::Module m = xmfix::WithSample({.data = xmfix::Delta8(std::vector<int8_t>(kNoteBytes, 100))});
  m.channels = 2;
  m.speed = speed;
  m.tempo = tempo;
  m.patterns[0].rows = kRows;
  m.patterns[0].data.clear();
  for (int row = 0; row < kRows; ++row) {
    Bytes cell = {0x80 | 0x01 | 0x02, 49, 1};  // C-4 of instrument 1
    for (const RowEffect& e : effects) {
      if (e.row == row) cell = {49, 1, 0, e.effect, e.parameter};
    }
    m.patterns[0].data.insert(m.patterns[0].data.end(), cell.begin(), cell.end());
    m.patterns[0].data.push_back(0x80);  // channel 1 empty
  }
  return xmfix::Build(m);
}

// A 4-channel MOD whose first kRows rows strike the sample, with the effects given, and then break
// to the next order; its orders all play that pattern.
Bytes ModSong(const std::vector<RowEffect>& effects = {}, const std::string& tag = "M.K.", uint8_t orders = 1) {
  modfix::Module m;
  m.tag = tag;
  m.songLength = orders;
  m.orders.assign(orders, 0);
  m.samples.push_back({.data = Bytes(kNoteBytes, 100)});
  for (int row = 0; row < kRows; ++row) m.cells.push_back({.row = uint8_t(row), .sample = 1, .period = 428});
  for (const RowEffect& e : effects) {
    if (e.channel == 0) {
      m.cells[size_t(e.row)].effect = e.effect, m.cells[size_t(e.row)].parameter = e.parameter;
    } else {
      m.cells.push_back({.row = uint8_t(e.row), .channel = uint8_t(e.channel), .effect = e.effect, .parameter = e.parameter});
    }
  }
  m.cells.push_back({.row = kRows, .channel = 2, .effect = 0xD});
  return modfix::Build(m);
}

// An MTM of one pattern of kRows rows (the rest break away), the first track striking the sample;
// the effects on the first two channels.
Bytes MtmSong(const std::vector<RowEffect>& effects) {
  mtm669fix::Mtm m;
  std::vector<mtm669fix::MtmTrack> tracks(2);
  for (int row = 0; row < kRows; ++row) tracks[0][row] = {24, 1, 0, 0};  // C-4 of sample 1
  for (const RowEffect& e : effects) {
    tracks[size_t(e.channel)][size_t(e.row)].effect = e.effect;
    tracks[size_t(e.channel)][size_t(e.row)].parameter = e.parameter;
  }
  tracks[0][kRows].effect = 0xD;
  m.tracks = tracks;
  m.sequences = {{1, 2}};
  m.samples.push_back({.data = Bytes(kNoteBytes, 228)});
  return mtm669fix::Build(m);
}

// A 669 of one pattern whose first kRows rows strike the sample, the order's speed 3, breaking after them.
Bytes Six69Song() {
  mtm669fix::S669 m;
  m.patterns = {mtm669fix::Empty669Pattern()};
  for (int row = 0; row < kRows; ++row) mtm669fix::Set669Cell(m.patterns[0], row, 0, mtm669fix::Note669(36, 0, 15));
  m.speeds[0] = 3;
  m.breaks[0] = kRows - 1;
  m.samples.push_back({.data = Bytes(kNoteBytes, 228)});
  return mtm669fix::Build(m);
}

zrv::Player TrackerPlayer(const Bytes& file) {
  zrv::Settings settings;
  settings.rules = zrv::Rules::Tracker;
  settings.rate = kRate;
  settings.interpolate = false;
  zrv::Player player = zrv::Player::FromMemory(file.data(), file.size(), settings);
  EXPECT_EQ(player.Rate(), kRate);
  return player;
}

// The frame at which each of the first rows begins, played by the tracker rules.
std::vector<uint64_t> OurRowFrames(const Bytes& file, size_t rows) {
  zrv::Player player = TrackerPlayer(file);
  std::vector<uint64_t> frames;
  int16_t out[2];
  for (uint64_t frame = 0; frames.size() < rows && player.Render(out, 1) == 1; ++frame) {
    if (player.RowsPlayed() > frames.size()) frames.push_back(frame);
  }
  return frames;
}

// The first frame of each note in interleaved stereo: a loud frame after at least 100 quiet ones.
std::vector<uint64_t> Onsets(const std::vector<int16_t>& frames, size_t most) {
  std::vector<uint64_t> onsets;
  uint64_t quiet = 100;
  for (size_t frame = 0; 2 * frame < frames.size() && onsets.size() < most; ++frame) {
    const int left = frames[2 * frame];
    if (std::abs(left) > 1000 && quiet >= 100) onsets.push_back(frame);
    quiet = std::abs(left) < 100 ? quiet + 1 : 0;
  }
  return onsets;
}

// The notes of a 16-bit stereo WAV file.
std::vector<uint64_t> WavOnsets(const std::string& wav, size_t most) {
  std::ifstream in(wav, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t data = 12;  // the chunks after RIFF....WAVE
  while (data + 8 <= bytes.size() && std::memcmp(&bytes[data], "data", 4) != 0) {
    uint32_t size;
    std::memcpy(&size, &bytes[data + 4], 4);
    data += 8 + size;
  }
  std::vector<int16_t> frames(data + 8 <= bytes.size() ? (bytes.size() - data - 8) / 2 : 0);
  if (!frames.empty()) std::memcpy(frames.data(), &bytes[data + 8], 2 * frames.size());
  return Onsets(frames, most);
}

// Our render's notes: the mixer starts each at its row's frame, inside a block or not.
std::vector<uint64_t> OurOnsets(const Bytes& file, uint64_t frames) {
  zrv::Player player = TrackerPlayer(file);
  std::vector<int16_t> out(2 * frames);
  out.resize(2 * player.Render(out.data(), frames));
  return Onsets(out, kRows);
}

// openmpt123's onsets for the song, or none when it is not installed.
std::vector<uint64_t> PeerRowFrames(const Bytes& file, const std::string& name, size_t rows) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) return {};
  testfiles::ScratchDir dir("quorv-timing");
  const std::string path = (dir.Path() / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  testcommand::CommandOutput("openmpt123 --quiet --render --force --samplerate 44100 --filter 1 --ramping 0 --no-float --dither 0 --end-time 10 "
                             "--output-type wav '" + path + "' >/dev/null 2>&1");
  return WavOnsets(path + ".wav", rows);
}

// Speed 15 on row 0, F20 on row 1: rows of 1.17 s with F20 as a tempo, 0.64 s as a speed.
const std::vector<RowEffect> kSlowRows = {{0, 0xF, 15}, {1, 0xF, 0x20}};
// Those rows with F20 as a tempo: 15 ticks of 3445 frames each; as speed 32: 32 ticks of 882.
const std::vector<uint64_t> kCiaSlowRows = {0, 13230, 64905, 116580, 168255, 219930};
const std::vector<uint64_t> kVblankSlowRows = {0, 13230, 41454, 69678, 97902, 126126};

std::vector<RowEffect> With(std::vector<RowEffect> effects, const std::vector<RowEffect>& more) {
  effects.insert(effects.end(), more.begin(), more.end());
  return effects;
}

struct TimingCase {
  const char* name;  // the file name, whose extension openmpt123 goes by
  Bytes file;
  std::vector<uint64_t> frames;  // what openmpt123 plays
};

TEST(TrackerTiming, RowsBeginOnOpenmptsFrames) {
  const TimingCase cases[] = {
      // Tempo 131: ticks of 841 frames (2.5 × 44100 / 131 = 841.6), 3 to a row, from frame 0.
      {"tempo131.xm", XmSong(3, 131), {0, 2523, 5046, 7569, 10092, 12615}},
      // 125/6: 882 frames a tick.
      {"speed6.mod", ModSong(), {0, 5292, 10584, 15876, 21168, 26460}},
      // Tempo 150 on row 2 times that row already: 3 ticks of 735 frames from it on.
      {"tempochange.xm", XmSong(3, 125, {{2, 0xF, 150}}), {0, 2646, 5292, 7497, 9702, 11907}},
      {"tempochange.mod", ModSong({{2, 0xF, 80}}), {0, 5292, 10584, 18852, 27120, 35388}},
      // Speed 3 on row 1 sets the tempo back to 125, tempo 150 on row 3 the speed back to 6.
      {"both.mtm", MtmSong({{1, 0xF, 3}, {3, 0xF, 150}}), {0, 5292, 7938, 10584, 14994, 19404}},
      // Speed 3 and tempo 150 on one row: no resets in the file, and tempo 125 on row 3 keeps speed 3.
      {"oneRow.mtm", MtmSong({{1, 0xF, 3}, {1, 0xF, 150, 1}, {3, 0xF, 125}}), {0, 5292, 7497, 9702, 12348, 14994}},
      // FLT4 files were timed by the vertical blank: F28 is a speed, and Startrekker's speeds stop at 31.
      {"vblank.mod", ModSong({{1, 0xF, 0x28}}, "FLT4"), {0, 5292, 32634, 59976, 87318, 114660}},
      // An M.K. song that lasts 8 minutes and more with F20 as a tempo after F0F, and less with F20
      // as speed 32, was timed by the vertical blank...
      {"long.mod", ModSong(kSlowRows, "M.K.", 64), kVblankSlowRows},
      // ...and so is one with a tempo of 100 beside them (its rows of 2 s as speed 100 still leave
      // the song shorter)...
      {"fast.mod", ModSong(With(kSlowRows, {{6, 0xF, 100, 1}}), "M.K.", 128), kVblankSlowRows},
      // ...but not one that lasts less than 8 minutes either way,
      {"short.mod", ModSong(kSlowRows, "M.K.", 8), kCiaSlowRows},
      // nor one that sets a speed and a tempo on one row, even a row that never plays.
      {"oneRow.mod", ModSong(With(kSlowRows, {{10, 0xF, 0x21, 1}, {10, 0xF, 2, 3}}), "M.K.", 64), kCiaSlowRows},
      // Tempo 78: 1413 frames a tick, 3 to a row.
      {"tempo78.669", Six69Song(), {0, 4239, 8478, 12717, 16956, 21195}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OurRowFrames(c.file, kRows), c.frames);
    EXPECT_EQ(OurOnsets(c.file, c.frames.back() + 1000), c.frames);
    const std::vector<uint64_t> peer = PeerRowFrames(c.file, c.name, kRows);
    if (!peer.empty()) {
      EXPECT_EQ(peer, c.frames) << "openmpt123 now plays otherwise";
    }
  }
}

TEST(TrackerTiming, SeeksLandOnTheRowsTheRenderPlaysThere) {
  const Bytes file = XmSong(3, 131);
  const std::vector<uint64_t> frames = OurRowFrames(file, kRows);
  ASSERT_EQ(frames.size(), size_t(kRows));
  zrv::Player player = TrackerPlayer(file);
  for (int row = 1; row < kRows; ++row) {
    SCOPED_TRACE(row);
    player.SeekSeconds(double(frames[size_t(row)] - 20) / kRate);
    EXPECT_EQ(player.Where().row, row - 1);
    player.SeekSeconds(double(frames[size_t(row)] + 20) / kRate);
    EXPECT_EQ(player.Where().row, row);
  }
}

}  // namespace
