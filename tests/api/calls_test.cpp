// The header's calls beyond playing a song through: what each refuses, seeks to a row, float
// renders, channel levels, probing and the facts a file's header names.
#include <gtest/gtest.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/api/render_all.h"
#include "tests/load/xm_fixture.h"

namespace {

using apitest::RenderAll;

// QUORV_CORPUS_DIR has to expand to a string; the first std::string makes the pieces join with +
// instead of adding pointers.
std::string Corpus(const std::string& name) { return std::string(QUORV_CORPUS_DIR) + "/" + name; }

// A file that cannot be opened gives an empty vector and no error, so callers check the size
// before they index or probe the bytes.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each caller passes a named vector that outlives the player, so the tests do not depend on
// whether the player copies the bytes.
zrv::Player Load(const std::vector<uint8_t>& bytes) { return zrv::Player::FromMemory(bytes.data(), bytes.size()); }

// Two channels of a looped square wave: channel 0 at volume column 32 from row 0, channel 1 at 64
// from row 8.
std::vector<uint8_t> TwoVoices() {
  // 32 frames up and 32 down, looped over all 64, so a voice keeps sounding and its level depends
  // only on its volume, not on the sample running out.
  std::vector<int8_t> square(64);
  for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 60 : -60;
  xmfix::Sample s;
  s.data = xmfix::Delta8(square);
  s.loopLength = uint32_t(square.size());
  s.type = 1;
  xmfix::Module m = xmfix::WithSample(s);
  m.channels = 2;
  // In XM's packed cells bit 7 marks a packed cell and bits 0, 1 and 2 announce a note, an
  // instrument and a volume: 0x87 has all three. Volume column bytes from 0x10 on set volume 0
  // upwards, so 0x10 + 32 is half of the full 64.
  const uint8_t kNoteInstrumentVolume = 0x87, kC4 = 49, kVolume32 = 0x10 + 32, kVolume64 = 0x10 + 64;
  // The data here is row 0 alone: a full cell for channel 0, then 0x80, an empty cell for channel
  // 1. The loop adds rows 1 to 15, and each row must give both channels a cell or all later cells
  // shift.
  xmfix::Pattern p{16, {kNoteInstrumentVolume, kC4, 1, kVolume32, 0x80}};
  for (int row = 1; row < 16; ++row) {
    if (row == 8) {
      // Channel 0 gets the empty cell, so its note from row 0 rings on while channel 1 enters.
      p.data.insert(p.data.end(), {0x80, kNoteInstrumentVolume, kC4, 1, kVolume64});
    } else {
      p.data.insert(p.data.end(), {0x80, 0x80});
    }
  }
  m.patterns = {p};
  return xmfix::Build(m);
}

TEST(PlayerCalls, RefuseArgumentsOutOfRange) {
  zrv::Player p = zrv::Player::FromFile(Corpus("ponylips.mod"));
  // The limits come from the song itself: with its 4 channels, channel 4 is refused below and
  // channel 3 taken.
  const int orders = p.Describe().orders, channels = p.Describe().channels;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* says;
  };
  const Case cases[] = {
      {"volume 65", [&] { p.SetMasterVolume(65); }, "volume is 0..64"},
      {"volume -1", [&] { p.SetMasterVolume(-1); }, "volume is 0..64"},
      {"channel -1", [&] { p.SetChannelMuted(-1, true); }, "no such channel"},
      {"channel past the song's", [&] { p.SetChannelMuted(channels, true); }, "no such channel"},
      {"order -1", [&] { p.SeekOrderRow(-1, 0); }, "no such order"},
      {"order past the last", [&] { p.SeekOrderRow(orders, 0); }, "no such order"},
      {"row -1", [&] { p.SeekOrderRow(0, -1); }, "no such row"},
      {"row 64 of a 64-row pattern", [&] { p.SeekOrderRow(0, 64); }, "no such row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Caught by hand because the text matters as well as the type. An exception of another type
    // leaves the handler and fails the test.
    try {
      c.call();
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // The edges themselves are taken.
  EXPECT_NO_THROW(p.SetMasterVolume(64));
  EXPECT_NO_THROW(p.SetChannelMuted(channels - 1, true));
  EXPECT_NO_THROW(p.SeekOrderRow(orders - 1, 63));
  zrv::Player sample = zrv::Player::FromFile(Corpus("blip.wav"));
  // A sample file has no rows, so even order 0, row 0 is refused, though SeekOrder takes an order
  // on such a file.
  EXPECT_THROW(sample.SeekOrderRow(0, 0), std::invalid_argument);
  // An XM pattern's rows are its own: 16 here.
  const std::vector<uint8_t> xm = TwoVoices();
  zrv::Player short16 = Load(xm);
  // Row 16 would exist in a MOD's 64-row pattern, so a fixed limit of 64 would let this through.
  EXPECT_THROW(short16.SeekOrderRow(0, 16), std::invalid_argument);
  short16.SeekOrderRow(0, 15);
  EXPECT_EQ(short16.Where().row, 15);
}

// The seek lands on the row asked for, and from a row an order starts on it plays what a seek to
// the order plays.
TEST(PlayerCalls, SeekOrderRowLandsOnTheRow) {
  for (const char* file : {"ponylips.mod", "xyce-dans_la_rue.xm", "mm2flash.s3m", "pattern_jump_mtm_break.mtm"}) {
    SCOPED_TRACE(file);
    zrv::Player p = zrv::Player::FromFile(Corpus(file));
    // One player makes all three seeks, each after a render, so state left by the previous
    // position would show.
    for (const auto& [order, row] : {std::pair{1, 0}, std::pair{1, 5}, std::pair{2, 31}}) {
      SCOPED_TRACE("order " + std::to_string(order) + " row " + std::to_string(row));
      p.SeekOrderRow(order, row);
      EXPECT_EQ(p.Where().order, order);
      EXPECT_EQ(p.Where().row, row);
      int16_t frames[2 * 64];
      // 64 frames at 44100 Hz last about 1.5 ms, while a tick at tempo 125 lasts 20 ms, so the row
      // cannot have changed yet.
      ASSERT_EQ(p.Render(frames, 64), 64u);
      EXPECT_EQ(p.Where().row, row) << "64 frames later the row is still the one sought";
    }
    zrv::Player byOrder = zrv::Player::FromFile(Corpus(file));
    byOrder.SeekOrder(1);
    // The comparison below means something only if order 1 is entered at row 0 in this file.
    ASSERT_EQ(byOrder.Where().row, 0);
    p.SeekOrderRow(1, 0);
    EXPECT_EQ(p.Where().seconds, byOrder.Where().seconds);
    EXPECT_EQ(RenderAll(p, 20000), RenderAll(byOrder, 20000));
  }
}

TEST(PlayerCalls, FloatRendersAreTheSixteenBitOnesOver32768) {
  for (zrv::OutputMode mode : {zrv::OutputMode::Stereo16, zrv::OutputMode::Mono16}) {
    zrv::Settings s;
    s.mode = mode;
    zrv::Player ints = zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm"), s);
    zrv::Player floats = zrv::Player::FromFile(Corpus("xyce-dans_la_rue.xm"), s);
    const std::vector<int16_t> expected = RenderAll(ints, 30000);
    // In pieces that do not match the float render's own chunks.
    std::vector<float> got(expected.size());
    size_t done = 0;
    const size_t channels = size_t(floats.Channels());
    // The pieces add up to the 30000 frames of the integer render: 1 + 4095 + 4097 + 10000 +
    // 11807. Render counts frames, so the write position is scaled by the channels.
    for (size_t piece : {1u, 4095u, 4097u, 10000u, 11807u}) done += floats.Render(got.data() + done * channels, piece);
    ASSERT_EQ(done * channels, expected.size());
    size_t off = 0, sounding = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Counts samples more than one 16-bit step away: 16384 must come out as 0.5, give or take
      // 1/32768.
      off += std::fabs(got[i] * 32768.0f - float(expected[i])) > 1.0f;
      sounding += expected[i] != 0;
    }
    EXPECT_EQ(off, 0u);
    // Two silent renders would agree as well, so more than an eighth of the samples must be
    // non-zero.
    EXPECT_GT(sounding, expected.size() / 8);
  }
  // At the end: only the frames left.
  zrv::Player p = zrv::Player::FromFile(Corpus("blip.wav"));
  // Room for ten seconds, far more than the sample lasts, so Render has to stop short and return
  // the smaller count.
  std::vector<float> all(size_t(p.Rate()) * 10 * size_t(p.Channels()));
  const size_t frames = p.Render(all.data(), all.size() / size_t(p.Channels()));
  EXPECT_TRUE(p.Ended());
  EXPECT_LT(frames, size_t(p.Rate()));
}

TEST(PlayerCalls, ChannelLevelsFollowTheVoicesOfTheLastRender) {
  const std::vector<uint8_t> song = TwoVoices();
  zrv::Player p = Load(song);
  EXPECT_EQ(p.ChannelLevels(), std::vector<float>({0, 0}));
  // The first rows: channel 0 at half volume, channel 1 still silent.
  std::vector<int16_t> frames(2 * 8192);
  p.Render(frames.data(), 8192);
  // Volume 32 of 64 gives 0.5, which a float holds exactly, so plain equality works.
  EXPECT_EQ(p.ChannelLevels(), std::vector<float>({0.5f, 0}));
  // Rows 10 to 15 strike no notes. Both levels must come from notes struck earlier, at rows 0 and
  // 8, which the seek has to carry over.
  p.SeekOrderRow(0, 10);
  p.Render(frames.data(), 8192);
  EXPECT_EQ(p.ChannelLevels(), std::vector<float>({0.5f, 1}));
  // A muted channel is silent from the frames mixed after it; the card still holds a buffer.
  p.SetChannelMuted(1, true);
  // 4 * 8192 = 32768 frames play out what was mixed before the mute; the levels are read after the
  // last of them.
  for (int i = 0; i < 4; ++i) p.Render(frames.data(), 8192);
  EXPECT_EQ(p.ChannelLevels(), std::vector<float>({0.5f, 0}));
}

TEST(PlayerCalls, ProbeNamesWhatTheBytesSay) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"xyce-dans_la_rue.xm", "FastTracker 2 XM"}, {"mm2flash.s3m", "Scream Tracker 3 S3M"},
      {"tempo.mtm", "MultiTracker MTM"},           {"sonic_boom.669", "Composer 669"},
      {"ponylips.mod", "MOD"},                     {"blip.wav", "WAV sample"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = Slurp(Corpus(c.file));
    // Catches a missing file, which Slurp returns as no bytes.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(zrv::Probe(bytes.data(), bytes.size()), c.name);
    // Cut short of its signature, it is nothing.
    EXPECT_EQ(zrv::Probe(bytes.data(), 1), "");
  }
  const std::string words = "only words, no module";
  // Probe is stricter than FromMemory, which tries unrecognised bytes as an untagged MOD.
  EXPECT_EQ(zrv::Probe(words.data(), words.size()), "");
  EXPECT_EQ(zrv::Probe(nullptr, 0), "");
  const std::vector<std::string> extensions = zrv::SupportedExtensions();
  // Looks only for these names, in lower case and without a dot, so further extensions do not
  // break the test.
  for (const char* ext : {"xm", "mod", "s3m", "mtm", "669", "wav", "xi"}) {
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), ext), extensions.end()) << ext;
  }
}

// The program the header names, where the format keeps one; a MOD keeps none.
TEST(PlayerCalls, TheTrackerIsWhatTheHeaderNames) {
  const std::vector<uint8_t> xm = TwoVoices();
  EXPECT_EQ(Load(xm).Describe().tracker, "quorv tests");
  std::vector<uint8_t> s3m = Slurp(Corpus("mm2flash.s3m"));
  // The patches below write bytes 0x28 and 0x29, which must lie inside the file.
  ASSERT_GT(s3m.size(), 0x2Au);
  struct Case {
    uint8_t low, high;
    const char* tracker;
  };
  // The two bytes form a little-endian word whose top digit picks the tracker and whose other
  // three give the version: 0x1320 is Scream Tracker 3.20, 0x3216 Impulse Tracker 2.16, and 0x9F00
  // gets no name.
  const Case cases[] = {{0x20, 0x13, "Scream Tracker 3.20"}, {0x16, 0x32, "Impulse Tracker 2.16"}, {0, 0x9F, ""}};
  for (const Case& c : cases) {
    s3m[0x28] = c.low;
    s3m[0x29] = c.high;
    EXPECT_EQ(Load(s3m).Describe().tracker, c.tracker);
  }
  std::vector<uint8_t> mtm = Slurp(Corpus("tempo.mtm"));
  ASSERT_GT(mtm.size(), 3u);
  // The byte after the "MTM" signature holds the version, one digit in each half: 0x12 reads as
  // 1.2.
  mtm[3] = 0x12;
  EXPECT_EQ(Load(mtm).Describe().tracker, "MultiTracker 1.2");
  // Kept as a copy, because the temporary player is gone at the end of this statement.
  const zrv::Info mod = zrv::Player::FromFile(Corpus("ponylips.mod")).Describe();
  EXPECT_EQ(mod.tracker, "");
  EXPECT_EQ(mod.message, "");
}

// A 16-bit sample's length and loop count frames, not the bytes it takes.
TEST(PlayerCalls, SampleLengthsAreFrames) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "16-bit" : "8-bit");
    xmfix::Sample s;
    if (wide) {
      s.data = xmfix::Delta16(std::vector<int16_t>(100, 1000));
      s.type = 1 | 0x10;
      // XM stores loop points in bytes, so a 16-bit loop from frame 20 is written as 40 and must
      // come back as 20. Bit 0x10 in the type marks the sample as 16-bit.
      s.loopStart = 20 * 2;
      s.loopLength = 30 * 2;
    } else {
      s.data = xmfix::Delta8(std::vector<int8_t>(100, 10));
      s.type = 1;
      s.loopStart = 20;
      s.loopLength = 30;
    }
    const std::vector<uint8_t> bytes = xmfix::Build(xmfix::WithSample(s));
    const zrv::Sample got = Load(bytes).Describe().samples.at(0);
    EXPECT_EQ(got.bits, wide ? 16 : 8);
    EXPECT_EQ(got.length, 100u);
    EXPECT_EQ(got.loopStart, 20u);
    EXPECT_EQ(got.loopLength, 30u);
  }
}

}  // namespace
