/*
 * Checks the file helpers on a file of 100 bytes: short reads are no error, and PlayerError keeps
 * the first failure until it is cleared.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/heap.h"
#include "platform/machine.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"
#include "player/mem/states.h"
#include "tests/temp_file.h"

namespace {

using namespace zrv;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    // PlayerError is global, and a code left in it would hide later ones.
    PlayerError = 0;
    path = dir + "/hundred.bin";
    std::ofstream out(path, std::ios::binary);
    // Each byte equals its offset, so a value read shows where it came from.
    for (int i = 0; i < 100; ++i) out.put(char(i));
  }
  testfiles::ScratchDir scratch_{"quorv-files"};
  std::string dir = scratch_.Path().string(), path;
};

TEST_F(Files, ReadingPastTheEndIsNotAFailure) {
  PlayerFile f;
  FileOpen(f, path);
  platform::FarPtr buffer = platform::GetMem(1084);
  EXPECT_EQ(FileSizeOf(f), 100u);
  EXPECT_EQ(FileRead(f, buffer, 1084), 100);
  EXPECT_EQ(PlayerError, 0);
  FileSeek(f, 98);
  // Filled with 9 so that the zeros after the two bytes read must have been written.
  uint8_t two[4] = {9, 9, 9, 9};
  EXPECT_EQ(FileReadThrough(f, buffer, two, 4), 2);
  EXPECT_EQ(two[0], 98);
  EXPECT_EQ(two[1], 99);
  EXPECT_EQ(two[2], 0);  // what the file lacks reads as zero
  FileClose(f);
  EXPECT_EQ(PlayerError, 0);
}

TEST_F(Files, TheFirstFailureIsKept) {
  PlayerFile missing;
  FileOpen(missing, dir + "/missing.bin");
  EXPECT_EQ(PlayerError, 2);
  EXPECT_EQ(FileRead(missing, platform::GetMem(16), 16), 0);  // a file that is not open
  FileClose(missing);
  EXPECT_EQ(PlayerError, 2);
  // Without this reset the 2 would stay and error 103 could not show.
  PlayerError = 0;
  FileSeek(missing, 0);
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 103 : File not opened");
}

}  // namespace
