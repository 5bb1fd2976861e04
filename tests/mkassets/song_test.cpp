// The generated song: the structure the show's timeline relies on, the features it is meant to
// show off, the tuning of its synthesised instruments, its size, and a peer player's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "readers.h"
#include "show_song.h"
#include "tests/command_output.h"
#include "tests/temp_file.h"

namespace {

using namespace mkassets;

// Checks the generated song in two forms: the encoded bytes, parsed back by ReadXm, and the module
// itself, whose playing time SongSeconds gives. SongFile() and Song() each do their work once and
// share the result between tests. The PeerPlayer tests write the same bytes to a scratch directory
// and compare openmpt123's reported and rendered lengths with SongSeconds; they are skipped where
// that program is not installed.
const std::vector<uint8_t>& SongFile() {
  static const std::vector<uint8_t> bytes = EncodeXm(MakeSong());
  return bytes;
}
// The reference stays valid for the whole run, so tests may keep pointers into it. If parsing
// throws, the static stays unset and the next caller tries again.
const readers::Xm& Song() {
  static const readers::Xm xm = readers::ReadXm(SongFile());
  return xm;
}

TEST(Song, HasTheShapeTheTimelineWaitsFor) {
  const readers::Xm& x = Song();
  EXPECT_EQ(x.channels, 8);
  EXPECT_EQ(x.songLength, 34);
  EXPECT_EQ(x.flags & 1, 1) << "linear frequency table";
  for (uint8_t o : x.orders) EXPECT_LT(o, x.patternCount);
  // Straight through: nothing may jump over an order entry the show waits for.
  for (const readers::XmPatternInfo& p : x.patterns) {
    for (const readers::XmCellInfo& c : p.cells) {
      EXPECT_NE(c.effect, 0x0B) << "position jump";
      EXPECT_NE(c.effect, 0x0D) << "pattern break";
      // For effect 0x0E the high half of the parameter picks the command and the low half is its
      // value: 0x93 is command 9 with value 3.
      if (c.effect == 0x0E) {
        EXPECT_NE(c.param >> 4, 0x6) << "pattern loop";
        EXPECT_NE(c.param >> 4, 0xE) << "pattern delay";
      }
    }
  }
}

TEST(Song, LastsThreeToFourMinutesAndLeavesTheTitleTimeToSlideIn) {
  const XmModule m = MakeSong();
  const double total = SongSeconds(m);
  EXPECT_GE(total, 180.0);
  EXPECT_LE(total, 240.0);
  // Orders 2 and 3 hold the title: a fade of 64 retraces (0.91 s), then a reveal of 198 ticks of
  // the 96.38 Hz clock (2.05 s), both before order 4 starts the flames.
  XmModule titleOnly = m;
  // A copy whose order list holds just these two entries gives their playing time alone. The bound
  // below comes to 0.91 + 2.05 + 0.5, about 3.47 seconds.
  titleOnly.orders = {m.orders[2], m.orders[3]};
  EXPECT_GT(SongSeconds(titleOnly), 64 / 70.086 + 198 / 96.38 + 0.5);
}

TEST(Song, FitsConventionalMemory) {
  EXPECT_LT(SongFile().size(), 160u * 1024);
  // Lengths are in bytes, so a 16-bit sample may have at most 32000 frames.
  for (const readers::XmInstrumentInfo& ins : Song().instruments)
    for (const readers::XmSampleInfo& s : ins.samples) EXPECT_LE(s.length, 64000u) << ins.name;
}

TEST(Song, InstrumentsShowOffTheFormat) {
  // Each flag collects over the whole song, so different instruments may supply different
  // features.
  bool sixteenBit = false, multiSample = false, sustain = false, loop = false, panning = false, fadeout = false;
  for (const readers::XmInstrumentInfo& ins : Song().instruments) {
    std::set<uint8_t> mapped(ins.map.begin(), ins.map.end());
    // Extra samples count only if the note map reaches every one of them.
    multiSample |= ins.samples.size() > 1 && mapped.size() == ins.samples.size();
    // Bit 1 switches the envelope on, 2 is sustain and 4 is loop. Testing for 3 and 5 ignores a
    // sustain or loop bit in an envelope that is off; type 7 satisfies both.
    sustain |= (ins.volumeType & 3) == 3;
    loop |= (ins.volumeType & 5) == 5;
    panning |= (ins.panningType & 1) && ins.panningPoints.size() >= 2;
    fadeout |= ins.fadeout > 0;
    for (const readers::XmSampleInfo& s : ins.samples) sixteenBit |= (s.type & 0x10) != 0;
  }
  EXPECT_TRUE(sixteenBit);
  EXPECT_TRUE(multiSample);
  EXPECT_TRUE(sustain);
  EXPECT_TRUE(loop);
  EXPECT_TRUE(panning);
  EXPECT_TRUE(fadeout);
}

TEST(Song, PatternsUseTheEffectsOfTheArrangement) {
  struct Use {
    const char* name;
    // A plain function pointer, so the matchers below cannot capture anything. Arpeggio needs a
    // nonzero parameter because effect 0 with parameter 0 is what an empty cell holds.
    bool (*match)(const readers::XmCellInfo&);
  };
  const Use uses[] = {
      {"arpeggio", [](const readers::XmCellInfo& c) { return c.effect == 0 && c.param != 0; }},
      {"portamento up", [](const readers::XmCellInfo& c) { return c.effect == 1; }},
      {"portamento down", [](const readers::XmCellInfo& c) { return c.effect == 2; }},
      {"tone portamento", [](const readers::XmCellInfo& c) { return c.effect == 3 && c.param != 0; }},
      {"vibrato", [](const readers::XmCellInfo& c) { return c.effect == 4 && c.param != 0; }},
      {"set panning", [](const readers::XmCellInfo& c) { return c.effect == 8; }},
      {"volume slide", [](const readers::XmCellInfo& c) { return c.effect == 0xA; }},
      {"retrigger", [](const readers::XmCellInfo& c) { return c.effect == 0xE && (c.param >> 4) == 0x9; }},
      {"note delay", [](const readers::XmCellInfo& c) { return c.effect == 0xE && (c.param >> 4) == 0xD; }},
      {"tempo change", [](const readers::XmCellInfo& c) { return c.effect == 0xF && c.param >= 32; }},
      {"volume column volume", [](const readers::XmCellInfo& c) { return c.volume >= 0x10 && c.volume <= 0x50; }},
      {"volume column slide", [](const readers::XmCellInfo& c) { return c.volume >= 0x60 && c.volume < 0x80; }},
      {"volume column panning", [](const readers::XmCellInfo& c) { return (c.volume & 0xF0) == 0xC0; }},
  };
  for (const Use& u : uses) {
    bool found = false;
    // Goes through the orders and not the pattern list, so an effect in a pattern that is never
    // played does not count.
    for (uint8_t o : Song().orders)
      for (const readers::XmCellInfo& c : Song().patterns[o].cells) found |= u.match(c);
    EXPECT_TRUE(found) << u.name;
  }
}

// Fundamental period of a loop in frames. A loop holds a whole number of cycles, so the
// strongest low bin of its spectrum counts them; detuned oscillators spread that peak over a few
// neighbouring bins, whose weighted centre is the pitch heard.
double LoopPeriod(const std::vector<int32_t>& frames, uint32_t start, uint32_t length) {
  // Bin k stands for k cycles in the loop, so the shortest period that can be found is about 16
  // frames. Bin 0 is left out below, because a constant offset in the data could otherwise win.
  std::vector<double> magnitude(length / 16 + 1, 0.0);
  for (size_t k = 1; k < magnitude.size(); ++k) {
    double re = 0.0, im = 0.0;
    for (uint32_t n = 0; n < length; ++n) {
      const double a = 2.0 * 3.14159265358979 * static_cast<double>(k) * n / length;
      re += frames[start + n] * std::cos(a);
      im += frames[start + n] * std::sin(a);
    }
    magnitude[k] = std::hypot(re, im);
  }
  size_t peak = 1;
  for (size_t k = 1; k < magnitude.size(); ++k)
    if (magnitude[k] > magnitude[peak]) peak = k;
  double sum = 0.0, weight = 0.0;
  // Integer division: a peak at bin 120 takes 3 bins either side, one below 40 takes only itself.
  // The range therefore never reaches down to bin 0.
  const size_t spread = peak / 40;  // a few cents either side, never the next harmonic
  for (size_t k = peak - spread; k <= peak + spread && k < magnitude.size(); ++k) {
    sum += k * magnitude[k];
    weight += magnitude[k];
  }
  // A loop of 1600 frames with its centre at bin 10 has a period of 160 frames. A loop of zeros
  // gives 0/0, and the resulting NaN fails the caller's comparison.
  return length / (sum / weight);
}

TEST(Song, TonalInstrumentsPlayInTune) {
  // Instrument name and a note (0-based) with its equal-tempered frequency.
  struct Expect {
    const char* name;
    int note;
    double hz;
  };
  const Expect expects[] = {{"bass", 33, 110.0}, {"warm pad", 57, 440.0}, {"hollow pad", 57, 440.0},
                            {"pluck", 57, 440.0}, {"lead", 57, 440.0}};
  for (const Expect& e : expects) {
    const readers::XmInstrumentInfo* ins = nullptr;
    for (const readers::XmInstrumentInfo& i : Song().instruments)
      if (i.name == e.name) ins = &i;
    if (ins == nullptr) {
      // Recorded as a failure and passed over, so that the remaining instruments are still
      // measured.
      ADD_FAILURE() << "no instrument " << e.name;
      continue;
    }
    const readers::XmSampleInfo& s = ins->samples.at(0);
    // The loop fields count bytes while the decoded data has one entry per frame, so 16-bit loops
    // are halved.
    const uint32_t frameBytes = (s.type & 0x10) ? 2 : 1;
    if (s.loopLength == 0) {  // the pitch is measured over the loop
      ADD_FAILURE() << e.name << " does not loop";
      continue;
    }
    const double period = LoopPeriod(s.frames, s.loopStart / frameBytes, s.loopLength / frameBytes);
    // Linear frequency table: 64 units a semitone, the finetune counted in half units.
    const double units = 64.0 * (e.note + s.relativeNote) + (s.finetune >> 1);
    const double rate = 8363.0 * std::pow(2.0, (units - 3072.0) / 768.0);
    // An octave is 1200 cents, so the limit of 5 is a twentieth of a semitone.
    const double cents = 1200.0 * std::log2(rate / period / e.hz);
    EXPECT_LT(std::fabs(cents), 5.0) << e.name << " is " << cents << " cents off";
  }
}

// Takes the first place where the key occurs and returns the rest of that line after the colon,
// without leading spaces. A missing key gives an empty string, which fails the callers' checks.
std::string Field(const std::string& info, const std::string& key) {
  const size_t at = info.find(key);
  if (at == std::string::npos) return "";
  const size_t colon = info.find(':', at);
  const size_t end = info.find('\n', colon);
  std::string value = info.substr(colon + 1, end - colon - 1);
  value.erase(0, value.find_first_not_of(' '));
  return value;
}

class PeerPlayer : public testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so no file is written and the test body does not run.
    if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 is not installed";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the player opens it.
    std::ofstream(dir / "demomus.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(SongFile().data()), static_cast<std::streamsize>(SongFile().size()));
  }
  // Must stay declared before dir, whose initialiser calls it: members are initialised in
  // declaration order.
  testfiles::ScratchDir scratch_{"mkassets-peer"};
  std::filesystem::path dir = scratch_.Path();
};

TEST_F(PeerPlayer, ReadsEightChannelsThirtyFourOrdersAndTheIntendedLength) {
  const std::string info = testcommand::CommandOutput("openmpt123 --info '" + (dir / "demomus.xm").string() + "' 2>&1");
  EXPECT_EQ(Field(info, "Channels"), "8") << info;
  EXPECT_EQ(Field(info, "Orders"), "34") << info;
  const std::string duration = Field(info, "Duration");
  // The fixed positions below rely on this length: "03:25.500" splits into 3 * 60 and 25.5. It has
  // to be an assertion that stops, since parsing an empty string would throw.
  ASSERT_EQ(duration.size(), 9u) << info;  // mm:ss.sss
  const double seconds = std::stoi(duration.substr(0, 2)) * 60.0 + std::stod(duration.substr(3));
  EXPECT_NEAR(seconds, SongSeconds(MakeSong()), 0.5);
}

TEST_F(PeerPlayer, RendersTheWholeSong) {
  const std::filesystem::path song = dir / "demomus.xm";
  const int status = std::system(("openmpt123 --quiet --render --force --no-float --samplerate 8000 --channels 1 '" +
                                  song.string() + "' >/dev/null 2>&1").c_str());
  ASSERT_EQ(status, 0);
  std::ifstream in(song.string() + ".wav", std::ios::binary);
  ASSERT_TRUE(in);
  const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The chunks start after the 12 bytes of RIFF tag, size and WAVE tag.
  size_t at = 12, dataBytes = 0;
  while (at + 8 <= wav.size()) {
    const uint32_t size = readers::Dword(wav, at + 4);
    if (std::string(wav.begin() + at, wav.begin() + at + 4) == "data") dataBytes = size;
    // Chunks of odd size are followed by one padding byte that their size does not include. If no
    // data chunk turns up, the length stays 0 and the last check fails.
    at += 8 + size + (size & 1);
  }
  // At 8000 Hz a tick rounds to whole frames (142 instead of 142.86), hence the loose margin.
  const double seconds = static_cast<double>(dataBytes) / (8000 * 2);
  // Rounding 142.86 down to 142 shortens the song by about 0.6 percent, which the 1 percent margin
  // covers.
  EXPECT_NEAR(seconds, SongSeconds(MakeSong()), SongSeconds(MakeSong()) * 0.01);
}

}  // namespace
