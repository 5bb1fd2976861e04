// What Describe tells of an IT file beyond the other formats: its message, the versions that
// saved it and read it, and its samples' own names and file names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "it_fixture.h"
#include "zrv/zrv.h"
#include "zrv/zrv_c.h"

namespace {

// The base the tests share: one sample and one cell, no instruments. Each test changes only the
// fields it is about.
itfix::Module OneSample() {
  itfix::Module m;
  itfix::Sample s;
  s.data.assign(64, 0x10);
  m.samples = {s};
  m.patterns[0].cells = {itfix::Cell{0, 0, 60, 1}};
  return m;
}

// Returns the Info by value, since the player it comes from lives only for this statement.
zrv::Info Describe(const itfix::Module& m) {
  const std::vector<uint8_t> bytes = itfix::Build(m);
  return zrv::Player::FromMemory(bytes.data(), bytes.size()).Describe();
}

TEST(ItInfo, TheMessageIsReadAsLinesOfCodePage437WhereTheHeaderSaysItIsShown) {
  struct Case {
    const char* what;
    uint16_t special;
    std::string message;
    // Length and offset are left empty in most cases; a value replaces what the fixture would
    // write, so the header can disagree with the real message.
    std::optional<uint16_t> length;
    std::optional<uint32_t> at;
    std::string expected;
  };
  // In the first case the blanks after "first" go, and of the three CRs at the end one line end
  // remains. The message with a NUL is built with its length, 16, or the C string would stop
  // before "hidden". Code page 437's 0x82 and 0xB0 become é and a light shade, two and three bytes
  // in UTF-8.
  const Case cases[] = {
      {"CR ends lines, blanks at line ends and blank lines at the end go", 1, "first  \rsecond\r\r\r", {}, {}, "first\nsecond\n"},
      {"blank lines inside stay", 1, "a\r\rb", {}, {}, "a\n\nb\n"},
      {"CR LF and LF end lines too", 1, "a\r\nb\nc", {}, {}, "a\nb\nc\n"},
      {"a NUL ends the message", 1, std::string("kept\rthen\0hidden", 16), {}, {}, "kept\nthen\n"},
      {"code page 437", 1, "caf\x82 \xB0", {}, {}, "caf\xC3\xA9 \xE2\x96\x91\n"},
      {"special bit 0 clear: no message", 0, "unseen", {}, {}, ""},
      {"a length past the file's end reads what is there", 1, "tail", 1000, {}, "tail\n"},
      {"an offset past the file's end reads nothing", 1, "lost", {}, 0x7FFFFFF0, ""},
  };
  for (const Case& c : cases) {
    itfix::Module m = OneSample();
    m.special = c.special;
    m.message = c.message;
    m.messageLength = c.length;
    m.messageAt = c.at;
    EXPECT_EQ(Describe(m).message, c.expected) << c.what;
  }
}

// From a file as from memory, and through the C interface.
TEST(ItInfo, TheMessageComesFromAFileAndThroughTheCInterface) {
  itfix::Module m = OneSample();
  m.special = 1;
  m.message = "line one\rline two";
  const std::string path = itfix::WriteTemp(itfix::Build(m), "message.it");
  EXPECT_EQ(zrv::Player::FromFile(path).Describe().message, "line one\nline two\n");
  int error = 0;
  zrv_player* p = zrv_open_file(path.c_str(), nullptr, &error);
  ASSERT_NE(p, nullptr);
  zrv_info info{};
  ASSERT_EQ(zrv_get_info(p, &info), 0);
  // Compared before zrv_close, so the test does not rely on the text outliving the player.
  EXPECT_STREQ(info.message, "line one\nline two\n");
  zrv_close(p);
}

TEST(ItInfo, TheFormatNamesBothVersionsAndTheTrackerIsImpulseTrackerWhereCwtSaysSo) {
  struct Case {
    uint16_t cwt, cmwt;
    const char* format;
    const char* tracker;
  };
  // Versions are read as hex digits, high byte before the point: 0x0217 is 2.17. A top digit of 0
  // in cwt means Impulse Tracker; 0x5117 has 5 there, so the format still shows 51.17 but no
  // tracker is named.
  const Case cases[] = {{0x0217, 0x0200, "Impulse Tracker IT 2.17 (compatible 2.00)", "Impulse Tracker 2.17"},
                        {0x0214, 0x0214, "Impulse Tracker IT 2.14 (compatible 2.14)", "Impulse Tracker 2.14"},
                        {0x5117, 0x0214, "Impulse Tracker IT 51.17 (compatible 2.14)", ""}};
  for (const Case& c : cases) {
    itfix::Module m = OneSample();
    m.trackerVersion = c.cwt;
    m.formatVersion = c.cmwt;
    const zrv::Info info = Describe(m);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.tracker, c.tracker);
  }
}

// IT names its samples in 26 chars and keeps the file each came from; without instruments the
// samples' names are the instruments'.
TEST(ItInfo, SamplesHaveTheirFullNamesAndFileNames) {
  for (bool instruments : {false, true}) {
    itfix::Module m = OneSample();
    // Exactly 26 characters, filling the name field with no room for a closing NUL, so a reader
    // that drops the last byte would fail.
    m.samples[0].name = "a name of twenty-six chars";
    m.samples[0].fileName = "KICK.WAV";
    itfix::Sample second = m.samples[0];
    second.name = "snare";
    second.fileName = "";
    m.samples.push_back(second);
    if (instruments) {
      // Flag bit 2 says the song uses instruments. Without it the first instrument name must fall
      // back to the sample's, as the last check expects.
      m.flags |= 4;
      m.instruments = {itfix::Instrument::Of(1, "the instrument")};
    }
    const zrv::Info info = Describe(m);
    ASSERT_EQ(info.samples.size(), 2u);
    EXPECT_EQ(info.samples[0].name, "a name of twenty-six chars");
    EXPECT_EQ(info.samples[0].fileName, "KICK.WAV");
    EXPECT_EQ(info.samples[1].fileName, "");
    ASSERT_FALSE(info.instruments.empty());
    EXPECT_EQ(info.instruments[0], instruments ? "the instrument" : "a name of twenty-six chars");
  }
}

TEST(ItInfo, OtherFormatsHaveNoSampleFileNames) {
  const zrv::Info info = zrv::Player::FromFile(QUORV_CORPUS_DIR "/juho-ihana_paiva.xm").Describe();
  // Without samples the loop below would pass without checking anything.
  ASSERT_FALSE(info.samples.empty());
  for (const zrv::Sample& s : info.samples) EXPECT_EQ(s.fileName, "");
}

}  // namespace
