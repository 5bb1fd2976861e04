// The terminal host: code page 437 to UTF-8 with CR LF turned into LF, line input, and the hooks
// that DOS console output goes through.
#include "host/terminal.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace {

using host::TerminalConvert;
using host::TerminalState;

std::string Convert(TerminalState& state, const std::string& bytes) {
  return TerminalConvert(state, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Convert(const std::string& bytes) {
  TerminalState state;
  std::string out = Convert(state, bytes);
  return out + host::TerminalFlush(state);
}

std::string IconvCp437(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  EXPECT_NE(cd, iconv_t(-1));
  char in[1] = {char(byte)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), size_t(-1)) << int(byte);
  iconv_close(cd);
  return std::string(out, outPtr);
}

// The C library's own code page 437 table is the reference for the printable bytes.
TEST(TerminalConvert, AgreesWithTheSystemCodePageTable) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    EXPECT_EQ(Convert(std::string(1, char(b))), IconvCp437(uint8_t(b))) << "byte " << b;
  }
}

// Bytes below 0x20 and 0x7F: glyphs as on a DOS screen, except the controls the teletype acts on.
TEST(TerminalConvert, ShowsControlBytesAsGlyphsExceptTeletypeControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x01", "\u263A"}, {"\x03", "\u2665"}, {"\x0E", "\u266B"}, {"\x10", "\u25BA"},
      {"\x18", "\u2191"}, {"\x1B", "\u2190"}, {"\x1F", "\u25BC"}, {"\x7F", "\u2302"},
      {std::string(1, '\0'), " "}, {"\a", "\a"}, {"\b", "\b"}, {"\t", "\t"}, {"\n", "\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Convert(in), out) << "byte " << int(uint8_t(in[0]));
}

TEST(TerminalConvert, TurnsCrLfIntoLf) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a\rb"},          // a lone CR moves to the line start
      {"\r\r\n", "\r\n"},
      {"\n\r", "\n\r"},          // LF CR is no pair
      {"50%\r", "50%\r"},        // a trailing CR comes out on the flush
      {"\xC9\xCD\xBB\r\n", "\u2554\u2550\u2557\n"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Convert(in), out) << in;
}

TEST(TerminalConvert, PairsCrAndLfAcrossWrites) {
  TerminalState state;
  EXPECT_EQ(Convert(state, "line\r"), "line");
  EXPECT_EQ(Convert(state, "\n"), "\n");
  EXPECT_EQ(Convert(state, "x\r"), "x");
  EXPECT_EQ(Convert(state, "y"), "\ry");
  EXPECT_EQ(host::TerminalFlush(state), "");
}

TEST(TerminalReadLine, ReadsLinesWithoutTheirEnds) {
  std::string text = "3\r\n\nlast";
  std::FILE* in = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(in, nullptr);
  std::string line;
  std::vector<std::string> lines;
  while (host::TerminalReadLine(in, line)) lines.push_back(line);
  std::fclose(in);
  EXPECT_EQ(lines, (std::vector<std::string>{"3", "", "last"}));
}

// DOS function 09h writes a '$'-ended string through the console hook the terminal installed.
TEST(TerminalAttach, CarriesDosConsoleOutputToStdout) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  host::TerminalAttach();
  const std::string text = "\xDA\xC4\xBF caf\x82\r\n$";
  platform::FarPtr buffer{0x2000, 0};
  for (size_t i = 0; i < text.size(); ++i) platform::PokeB(platform::Offset(buffer, uint16_t(i)), uint8_t(text[i]));
  platform::Registers r;
  r.setAh(0x09);
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  ::testing::internal::CaptureStdout();
  platform::Intr(0x21, r);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\u250C\u2500\u2510 caf\u00E9\n");
}

}  // namespace
