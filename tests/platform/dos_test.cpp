/*
 * Drives the emulated DOS calls against a real scratch directory and checks error codes, byte
 * counts and what lands in emulated memory. The fixture writes a 100-byte file, boots the machine
 * and then makes that directory current, so tests open the file by bare name. Console tests
 * replace the host's input and output with hooks, which the fixture removes afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/temp_file.h"

namespace {

using namespace platform;

// Global because the output hook is a lambda without captures.
std::string captured;

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::FILE* f = std::fopen((dir / "Data.Bin").c_str(), "wb");
    // The byte at offset i has the value i, so a byte read back tells its place in the file.
    for (int i = 0; i < 100; ++i) std::fputc(i, f);
    std::fclose(f);
    Boot(Profile{}, TimeMode::Virtual);
    DosSetCurrentDirectory(dir);
    captured.clear();
  }
  void TearDown() override {
    SetConsoleHooks({nullptr, nullptr});
  }
  testfiles::ScratchDir scratch_{"quorv-dos"};
  // Initialised from scratch_, so it must stay declared after it.
  std::filesystem::path dir = scratch_.Path();
};

TEST_F(DosTest, FilesOpenReadAndSeekRelativeToTheCurrentDirectoryIgnoringCase) {
  uint16_t handle = 0, done = 0;
  ASSERT_EQ(DosOpen("DATA.BIN", 0, handle), 0);
  FarPtr buffer{0x2000, 0};
  EXPECT_EQ(DosRead(handle, buffer, 1084, done), 0);
  EXPECT_EQ(done, 100);  // a short read is no error
  EXPECT_EQ(PeekB(Offset(buffer, 99)), 99);
  uint32_t position = 0;
  EXPECT_EQ(DosSeek(handle, 0, 40, position), 0);
  EXPECT_EQ(position, 40u);
  // Origin 2 counts from the end of the file, so offset 0 gives its length, 100.
  EXPECT_EQ(DosSeek(handle, 2, 0, position), 0);
  EXPECT_EQ(position, 100u);
  EXPECT_EQ(DosClose(handle), 0);
  EXPECT_EQ(DosClose(handle), kDosInvalidHandle);
}

TEST_F(DosTest, AMissingFileIsError2) {
  uint16_t handle = 0;
  EXPECT_EQ(DosOpen("nothere.xm", 0, handle), kDosFileNotFound);
}

TEST_F(DosTest, AReadThatWouldCrossTheSegmentEndWrapsToItsStartAsDosDoes) {
  uint16_t handle = 0, done = 0;
  ASSERT_EQ(DosOpen("data.bin", 0, handle), 0);
  // Of the 32 bytes, 0 to 15 fill offsets 0xFFF0 to 0xFFFF and 16 to 31 go on at offset 0.
  EXPECT_EQ(DosRead(handle, {0x3000, 0xFFF0}, 32, done), 0);
  EXPECT_EQ(done, 32);
  EXPECT_EQ(PeekB({0x3000, 0xFFFF}), 15);
  EXPECT_EQ(PeekB({0x3000, 0x0000}), 16);
  // 0x4000:0 is the linear byte right after 0x3000:0xFFFF.
  EXPECT_EQ(PeekB({0x4000, 0x0000}), 0);  // nothing written past the segment
  DosClose(handle);
}

TEST_F(DosTest, ConsoleOutputGoesThroughTheHooksAndInputEndsWithCrLf) {
  SetConsoleHooks({[](const uint8_t* b, size_t n) { captured.append(reinterpret_cast<const char*>(b), n); },
                   [](std::string& line) {
                     line = "42";
                     return true;
                   }});
  const char text[] = "Hi\xFA";
  FarPtr buffer{0x2000, 0};
  for (int i = 0; i < 3; ++i) PokeB(Offset(buffer, uint16_t(i)), uint8_t(text[i]));
  uint16_t done = 0;
  EXPECT_EQ(DosWrite(1, buffer, 3, done), 0);
  EXPECT_EQ(captured, "Hi\xFA");
  EXPECT_EQ(DosRead(0, buffer, 128, done), 0);
  // The line "42" plus CR and LF makes 4 bytes, with the CR at index 2.
  EXPECT_EQ(done, 4);
  EXPECT_EQ(PeekB(Offset(buffer, 2)), '\r');
}

TEST_F(DosTest, TheEnvironmentBlockHoldsTheHostVariablesAndABlasterForTheCard) {
  ::setenv("QUORV_TEST_VARIABLE", "yes", 1);
  ::unsetenv("BLASTER");
  // Boots again because SetUp booted before the two variables were changed.
  Boot(Profile{}, TimeMode::Virtual);
  std::string block;
  FarPtr env = DosEnvironment();
  // Two zero bytes in a row end the block; a single zero ends one variable and is turned into a
  // newline for the searches below.
  for (uint16_t i = 0; !(PeekB(Offset(env, i)) == 0 && PeekB(Offset(env, uint16_t(i + 1))) == 0); ++i) {
    uint8_t c = PeekB(Offset(env, i));
    block += c ? char(c) : '\n';
  }
  EXPECT_NE(block.find("QUORV_TEST_VARIABLE=yes\n"), std::string::npos);
  EXPECT_NE(block.find("BLASTER=A220 I5 D1 H5 P330 T6"), std::string::npos);
}

TEST_F(DosTest, InterruptVectorsThroughDos) {
  DosSetVector(0x66, {0x1111, 0x2222});
  EXPECT_EQ(DosGetVector(0x66), (FarPtr{0x1111, 0x2222}));
  EXPECT_EQ(GetVector(0x66), (FarPtr{0x1111, 0x2222}));
}

}  // namespace
