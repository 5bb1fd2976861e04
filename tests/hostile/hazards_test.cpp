// Files that break what a loader or the replay may take for granted: counts beyond the tables,
// data past the file's end, loop points beyond the sample, envelope points out of order, breaks
// past a pattern's end, extreme speeds, tempos and pitches, sample offsets past the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "s3m_fixture.h"
#include "tests/hostile/bounded_play.h"
#include "xm_fixture.h"

namespace {

using hostile::LoadAndPlay;
using hostile::Machine;

// One XM cell; the fields at their "absent" values are left out of the packed form.
struct XmCell {
  int row = 0, channel = 0;
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, parameter = 0;
};

std::vector<uint8_t> XmRows(int rows, int channels, const std::vector<XmCell>& cells) {
  std::vector<uint8_t> out;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < channels; ++c) {
      const XmCell* cell = nullptr;
      for (const XmCell& x : cells) {
        if (x.row == r && x.channel == c) cell = &x;
      }
      if (!cell) {
        out.push_back(0x80);
        continue;
      }
      uint8_t mask = uint8_t((cell->note ? 1 : 0) | (cell->instrument ? 2 : 0) | (cell->volume ? 4 : 0) |
                             (cell->effect ? 8 : 0) | (cell->parameter ? 16 : 0));
      out.push_back(uint8_t(0x80 | mask));
      for (uint8_t v : {cell->note, cell->instrument, cell->volume, cell->effect, cell->parameter}) {
        if (v) out.push_back(v);
      }
    }
  }
  return out;
}

std::vector<int8_t> Square(int length) {
  std::vector<int8_t> v(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) v[size_t(i)] = int8_t(i % 32 < 16 ? 60 : -60);
  return v;
}

// A looped one-sample song whose first pattern holds the cells.
xmfix::Module XmSong(const std::vector<XmCell>& cells, int rows = 64) {
  xmfix::Sample s;
  s.data = xmfix::Delta8(Square(256));
  s.type = 1;
  s.loopLength = 256;
  xmfix::Module m = xmfix::WithSample(s);
  m.patterns[0].rows = uint16_t(rows);
  m.patterns[0].data = XmRows(rows, m.channels, cells);
  return m;
}

xmfix::Module XmSongWithSample(xmfix::Sample s, const std::vector<XmCell>& cells = {{0, 0, 49, 1}}) {
  xmfix::Module m = XmSong(cells);
  m.instruments[0].samples[0] = s;
  return m;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(std::min(bytes.size(), keep));
  return bytes;
}

struct Hazard {
  const char* name;
  std::vector<uint8_t> file;
  const char* extension;
  int error;  // the load's error number, 0 for a song that plays
};

void AddPatches(std::vector<Hazard>& h);

std::vector<Hazard> Hazards() {
  std::vector<Hazard> h;
  auto xm = [&](const char* name, const xmfix::Module& m, int error) { h.push_back({name, xmfix::Build(m), ".xm", error}); };
  auto s3m = [&](const char* name, const s3mfix::Module& m, int error) {
    h.push_back({name, s3mfix::Build(m), ".s3m", error});
  };
  // Counts beyond the tables.
  {
    xmfix::Module m = XmSong({{0, 0, 49, 1}});
    m.patternCount = 300;
    xm("xm_pattern_count_beyond_table", m, 38);
    m = XmSong({{0, 0, 49, 1}});
    m.instrumentCount = 200;
    xm("xm_instrument_count_beyond_table", m, 20);
    m = XmSong({{0, 0, 49, 1}});
    m.channels = 200;
    xm("xm_channel_count_beyond_table", m, 57);
    m = XmSong({{0, 0, 49, 1}});
    m.songLength = 400;
    xm("xm_song_length_beyond_table", m, 0);
    m = XmSong({{0, 0, 49, 1}});
    m.orders = {7};
    xm("xm_order_of_missing_pattern", m, 0);
    m = XmSong({{0, 0, 49, 1}});
    m.instruments[0].samples.resize(20, m.instruments[0].samples[0]);
    xm("xm_samples_per_instrument_beyond_table", m, 0);
  }
  // Patterns and samples past the file's end.
  {
    std::vector<uint8_t> whole = xmfix::Build(XmSong({{0, 0, 49, 1}, {5, 1, 49, 1, 0, 0x0C, 0x20}}));
    h.push_back({"xm_cut_in_pattern", Cut(whole, 336 + 9 + 20), ".xm", 25});
    h.push_back({"xm_cut_in_instrument", Cut(whole, whole.size() - 256 - 100), ".xm", 0});
    h.push_back({"xm_cut_in_sample", Cut(whole, whole.size() - 100), ".xm", 0});
    h.push_back({"xm_cut_in_header", Cut(whole, 70), ".xm", 0});
    xmfix::Module m = XmSong({{0, 0, 49, 1}});
    m.instruments[0].samples[0].length = 1u << 30;
    xm("xm_sample_length_past_end", m, 99);  // the store is sized from the header
  }
  // Loop points beyond the sample.
  {
    xmfix::Sample s;
    s.data = xmfix::Delta8(Square(100));
    s.type = 1;
    s.loopStart = 5000;
    s.loopLength = 100;
    xm("xm_loop_start_beyond_sample", XmSongWithSample(s), 0);
    s.loopStart = 50;
    s.loopLength = 0xFFFFFFF0;
    xm("xm_loop_length_beyond_sample", XmSongWithSample(s), 0);
    s.type = 2;  // ping-pong
    s.loopStart = 99;
    s.loopLength = 0x7FFFFFFF;
    xm("xm_pingpong_loop_beyond_sample", XmSongWithSample(s), 0);
    s = xmfix::Sample{};
    s.data = xmfix::Delta16(std::vector<int16_t>(51, 1000));  // odd byte count for 16-bit data
    s.type = 0x11;
    s.loopStart = 3;
    s.loopLength = 1001;
    xm("xm_16bit_odd_loop_points", XmSongWithSample(s), 0);
  }
  // Envelope points out of order, too many, sustain and loop beyond the points.
  {
    xmfix::Module m = XmSong({{0, 0, 49, 1}, {8, 0, 97}});
    xmfix::Instrument& ins = m.instruments[0];
    ins.volumeType = 7;  // on, sustain, loop
    ins.volumePoints = 4;
    const uint16_t points[] = {50, 64, 10, 0, 300, 32, 2, 64};  // x goes back and forth
    for (size_t k = 0; k < 8; ++k) {
      ins.volumeEnvelope[2 * k] = uint8_t(points[k]);
      ins.volumeEnvelope[2 * k + 1] = uint8_t(points[k] >> 8);
    }
    ins.volumeSustain = 3;
    ins.volumeLoopStart = 3;
    ins.volumeLoopEnd = 1;
    xm("xm_envelope_points_out_of_order", m, 0);
    xmfix::Module empty = m;
    empty.instruments[0].volumePoints = 0;
    empty.instruments[0].panningType = 1;
    xm("xm_envelope_on_without_points", empty, 0);
    ins.volumePoints = 200;
    ins.volumeSustain = 250;
    ins.volumeLoopStart = 240;
    ins.volumeLoopEnd = 255;
    ins.fadeout = 0xFFFF;
    xm("xm_envelope_counts_beyond_table", m, 0);
  }
  // Breaks past the target's end, jumps past the order list, loops that never end.
  {
    xmfix::Module m = XmSong({{0, 0, 49, 1}, {1, 0, 0, 0, 0, 0x0D, 0x99}}, 16);
    m.patterns.push_back(m.patterns[0]);
    m.patterns[1].rows = 2;
    m.patterns[1].data = XmRows(2, m.channels, {{0, 1, 0, 0, 0, 0x0D, 0x63}});
    m.orders = {0, 1, 0};
    m.songLength = 3;
    xm("xm_break_past_pattern_end", m, 0);
    xm("xm_jump_past_order_list", XmSong({{0, 0, 49, 1}, {2, 1, 0, 0, 0, 0x0B, 0xFF}}), 0);
    xm("xm_pattern_loop_nested_in_channels",
       XmSong({{0, 0, 49, 1, 0, 0x0E, 0x60}, {0, 1, 0, 0, 0, 0x0E, 0x60}, {1, 0, 0, 0, 0, 0x0E, 0x6F},
               {1, 1, 0, 0, 0, 0x0E, 0x6F}, {1, 2, 0, 0, 0, 0x0D, 0x00}}),
       0);
    xm("xm_pattern_delay_and_break_on_one_row",
       XmSong({{0, 0, 49, 1, 0, 0x0E, 0xEF}, {0, 1, 0, 0, 0, 0x0D, 0x70}, {0, 2, 0, 0, 0, 0x0B, 0x00}}), 0);
  }
  // Zero and extreme speed and tempo, in the header and by effects.
  {
    xmfix::Module m = XmSong({{0, 0, 49, 1}});
    m.speed = 0;
    m.tempo = 0;
    xm("xm_header_speed_tempo_zero", m, 0);
    m.speed = 0xFFFF;
    m.tempo = 0xFFFF;
    xm("xm_header_speed_tempo_extreme", m, 0);
    xm("xm_effect_speed_zero", XmSong({{0, 0, 49, 1, 0, 0x0F, 0x00}, {1, 0, 0, 0, 0, 0x0F, 0x01}}), 0);
    xm("xm_effect_tempo_extreme", XmSong({{0, 0, 49, 1, 0, 0x0F, 0xFF}, {0, 1, 0, 0, 0, 0x10, 0xFF}}), 0);
  }
  // Pitches beyond the period range.
  {
    xmfix::Sample s;
    s.data = xmfix::Delta8(Square(256));
    s.type = 1;
    s.loopLength = 256;
    s.relativeNote = 127;
    s.finetune = 127;
    xm("xm_relative_note_high", XmSongWithSample(s, {{0, 0, 96, 1, 0, 0x01, 0xFF}, {0, 1, 96, 1, 0, 0x00, 0xFF}}), 0);
    s.relativeNote = -128;
    s.finetune = -128;
    xm("xm_relative_note_low", XmSongWithSample(s, {{0, 0, 1, 1, 0, 0x02, 0xFF}, {0, 1, 1, 1, 0xF0, 0x04, 0xFF}}), 0);
    xmfix::Module amiga = XmSong({{0, 0, 96, 1, 0, 0x01, 0xFF}, {0, 1, 1, 1, 0, 0x02, 0xFF},
                                  {0, 2, 50, 1, 0, 0x03, 0xFF}, {1, 2, 96, 0, 0, 0x03, 0xFF}});
    amiga.flags = 0;
    xm("xm_amiga_periods_slid_beyond_range", amiga, 0);
    // Fine slides know no limits: at speed 1 and the fastest tempo they take the period past zero.
    std::vector<XmCell> slides;
    for (int r = 0; r < 64; ++r) slides.push_back({r, 0, 0, 0, 0, 0x0E, 0x1F});
    slides.push_back({63, 1, 0, 0, 0, 0x0B, 0x01});
    xmfix::Module fine = XmSong({{0, 0, 96, 1}, {0, 1, 0, 0, 0, 0x0F, 0x01}, {0, 2, 0, 0, 0, 0x0F, 0xFF},
                                 {1, 0, 0, 0, 0, 0x0D, 0x00}});
    fine.flags = 0;
    fine.patterns.push_back(xmfix::Pattern{64, XmRows(64, fine.channels, slides)});
    fine.orders = {0, 1};
    fine.songLength = 2;
    xm("xm_amiga_fine_slides_past_zero_period", fine, 0);
    fine.flags = 1;
    xm("xm_linear_fine_slides_past_range", fine, 0);
  }
  // Sample offsets past the end, on plain, looped and 16-bit samples.
  {
    xm("xm_offset_past_looped_end", XmSong({{0, 0, 49, 1, 0, 0x09, 0xFF}}), 0);
    xmfix::Sample s;
    s.data = xmfix::Delta8(Square(300));
    xm("xm_offset_past_plain_end", XmSongWithSample(s, {{0, 0, 49, 1, 0, 0x09, 0x02}, {1, 0, 49, 1, 0, 0x09, 0xFF}}), 0);
    s = xmfix::Sample{};
    s.data = xmfix::Delta16(std::vector<int16_t>(300, 800));
    s.type = 0x10;
    xm("xm_offset_past_16bit_end", XmSongWithSample(s, {{0, 0, 49, 1, 0, 0x09, 0x80}}), 0);
  }
  // The same hazards through the S3M loader.
  {
    s3mfix::Module m;
    s3mfix::Sample s;
    s.data.assign(200, 0x90);
    s.flags = 1;
    s.loopStart = 150;
    s.loopEnd = 100000;
    m.samples = {s};
    m.patterns = {s3mfix::PatternOf({{0, 0, s3mfix::Note(4, 0), 1, 255, 'O', 0xFF},
                                     {1, 0, 255, 0, 255, 'C', 0x99},
                                     {2, 1, s3mfix::Note(9, 11), 1, 255, 'E', 0xFF}})};
    m.speed = 0;
    m.tempo = 0;
    s3m("s3m_loop_offset_break_speed_hazards", m, 0);
    m.speed = 255;
    m.tempo = 255;
    m.samples[0].length = 60000;
    m.patterns[0].lengthWord = 0xFFFF;
    s3m("s3m_sample_and_pattern_past_end", m, 0);
    m.samples[0].length = 1u << 30;
    s3m("s3m_sample_length_beyond_memory", m, 99);
    s3mfix::Module fine = m;
    fine.speed = 1;
    fine.tempo = 255;
    std::vector<s3mfix::Cell> slides = {{0, 0, s3mfix::Note(9, 11), 1, 255, 'F', 0xFF}};
    for (uint8_t r = 1; r < 64; ++r) slides.push_back({r, 0, 255, 0, 255, char(r % 2 ? 'F' : 'E'), uint8_t(r % 2 ? 0xFF : 0xEF)});
    fine.patterns = {s3mfix::PatternOf(slides)};
    fine.samples[0].length.reset();
    s3m("s3m_fine_slides_past_zero_period", fine, 0);
    s3mfix::Module unplayable = fine;
    unplayable.orders = {254, 254, 255};
    s3m("s3m_no_playable_order", unplayable, 0);
    m.orders = {0, 5, 9, 254, 255};
    m.patternCount = 200;
    m.instrumentCount = 200;
    s3m("s3m_counts_beyond_tables", m, 20);
  }
  AddPatches(h);
  return h;
}

// A corpus file with a few bytes overwritten.
struct Patch {
  const char* name;
  const char* source;
  size_t at;
  std::vector<uint8_t> bytes;
  int error;
};

std::vector<uint8_t> Patched(const Patch& p) {
  std::ifstream in(std::string(QUORV_CORPUS_DIR) + "/" + p.source, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < p.at + p.bytes.size()) bytes.resize(p.at + p.bytes.size());
  std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + std::ptrdiff_t(p.at));
  return bytes;
}

// MOD: 20-byte name, 31 samples of 30 bytes (length, finetune, volume, loop start and length in
// words at 22..29), song length at 950, orders at 952. S3M: order, instrument and pattern counts
// at 32, speed and tempo at 49. 669: sample and pattern counts at 110, tempos at 241, breaks at
// 369, samples of 25 bytes (name, length, loop start, loop end) at 497. MTM: last pattern at 26, last order at 27, samples at 30, rows per track at 32, channels at 33.
void AddPatches(std::vector<Hazard>& h) {
  const Patch patches[] = {
      {"mod_song_length_zero", "tdz3.mod", 950, {0}, 17},
      {"mod_song_length_beyond_table", "tdz3.mod", 950, {255}, 17},
      {"mod_order_of_pattern_past_end", "tdz3.mod", 952, {127, 126, 0}, 19},
      {"mod_sample_past_end", "tdz3.mod", 20 + 22, {0xFF, 0xFF}, 0},
      {"mod_loop_beyond_sample", "tdz3.mod", 20 + 26, {0xFF, 0xF0, 0xFF, 0xFF}, 0},
      {"mod_finetune_volume_extreme", "tdz3.mod", 20 + 24, {0xFF, 0xFF}, 0},
      {"s3m_order_count_beyond_table", "mm2flash.s3m", 32, {0xFF, 0xFF}, 0},
      {"s3m_header_speed_tempo_zero", "mm2flash.s3m", 49, {0, 0}, 0},
      {"s3m_header_speed_tempo_extreme", "mm2flash.s3m", 49, {255, 255}, 0},
      {"669_counts_beyond_tables", "sonic_boom.669", 110, {255, 255, 255}, 24},
      {"669_tempos_zero", "sonic_boom.669", 241, std::vector<uint8_t>(128, 0), 0},
      {"669_breaks_past_pattern_end", "sonic_boom.669", 369, std::vector<uint8_t>(128, 255), 0},
      {"669_sample_past_end", "sonic_boom.669", 497 + 13, {0xFF, 0xFF, 0x00, 0x00}, 0},
      {"669_sample_beyond_memory", "sonic_boom.669", 497 + 13, {0xFF, 0xFF, 0xFF, 0xFF}, 99},
      {"669_loop_beyond_sample", "sonic_boom.669", 497 + 17, {0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, 0},
      {"mtm_counts_beyond_tables", "tempo.mtm", 26, {255, 255}, 17},
      {"mtm_sample_count_beyond_table", "tempo.mtm", 30, {255}, 20},
      {"mtm_rows_per_track_zero", "tempo.mtm", 32, {0}, 0},
      {"mtm_rows_and_channels_extreme", "tempo.mtm", 32, {255, 255}, 57},
  };
  for (const Patch& p : patches) {
    h.push_back({p.name, Patched(p), p.source + std::string_view(p.source).rfind('.'), p.error});
  }
}

class HostileFiles : public ::testing::TestWithParam<Machine> {};

// Every hazard either loads and plays to the render's end or is refused with its error text, and
// the heap is whole afterwards.
TEST_P(HostileFiles, LoadAndPlayEnds) {
  for (const Hazard& hz : Hazards()) {
    SCOPED_TRACE(hz.name);
    std::string path = xmfix::WriteTemp(hz.file, std::string(hz.name) + hz.extension);
    hostile::Outcome out = LoadAndPlay(path, GetParam());
    EXPECT_EQ(out.error, hz.error) << out.errorText;
    if (hz.error == 0) {
      EXPECT_TRUE(out.played);
      EXPECT_NE(out.endedBeforeLimit, out.stoppedAtLimit);
      // The card played on through the whole render: no hazard stalls its output.
      EXPECT_GT(out.framesPlayed, 0u);
      EXPECT_GE(double(out.framesPlayed) + 1, out.secondsPlayed * out.frameRate * 0.99);
    }
    if (out.error) {
      EXPECT_NE(out.errorText.find("Error " + std::to_string(out.error)), std::string::npos);
    }
    EXPECT_TRUE(out.heapRestored);
    EXPECT_TRUE(out.insideXmsBlock);
  }
}

// The modules of the corpus and the fuzz targets' own seeds: what the fuzz targets, which see
// only the library's header, cannot check of their loads.
TEST_P(HostileFiles, ModulesKeepInsideTheirMemoryAndGiveItBack) {
  for (const char* dir : {QUORV_CORPUS_DIR, QUORV_FUZZ_SEEDS_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".md") continue;
      SCOPED_TRACE(entry.path().filename().string());
      hostile::Outcome out = LoadAndPlay(entry.path().string(), GetParam(), 1);
      EXPECT_EQ(out.error, 0) << out.errorText;
      EXPECT_TRUE(out.played);
      EXPECT_TRUE(out.heapRestored);
      EXPECT_TRUE(out.insideXmsBlock);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, HostileFiles,
                         ::testing::Values(Machine::Sb16Xms, Machine::SbProEms, Machine::Conventional),
                         [](const auto& info) { return std::string(hostile::NameOf(info.param)); });

// A song that jumps back to its start never ends by itself: the render stops it at its limit.
// With backward jumps ignored the same song ends.
TEST(RenderLimit, EndlessSongStopsAtTheLimit) {
  std::string path = xmfix::WriteTemp(xmfix::Build(XmSong({{0, 0, 49, 1}, {3, 1, 0, 0, 0, 0x0B, 0x00}})),
                                      "endless.xm");
  hostile::Outcome loops = LoadAndPlay(path, Machine::Sb16Xms, 20, 0);
  EXPECT_TRUE(loops.played);
  EXPECT_TRUE(loops.stoppedAtLimit);
  EXPECT_FALSE(loops.endedBeforeLimit);
  hostile::Outcome ends = LoadAndPlay(path, Machine::Sb16Xms, 20, 1);
  EXPECT_TRUE(ends.endedBeforeLimit);
}

}  // namespace
