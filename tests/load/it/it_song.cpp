/*
 * Turns a crafted module into a real file, passes it through the player's loader and plays it tick
 * by tick. EachTick builds on StartSong and that on LoadSong, so each run begins on a newly booted
 * machine.
 */
#include "it_song.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/machine.h"
#include "player/replay/states.h"
#include "tests/replay/harness.h"
#include "tests/temp_file.h"

namespace itfix {

Module OneSampleSong(std::vector<Cell> cells, uint8_t speed) {
  Module m;
  m.samples = {Sample::LoopedSquare()};
  m.speed = speed;
  m.patterns[0].cells = std::move(cells);
  return m;
}

int LoadSong(const Module& m) {
  testfiles::ScratchDir dir;
  const std::vector<uint8_t> bytes = Build(m);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load.
  std::ofstream(dir.Path() / "song.it", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  return zrv::testing::LoadModule(dir.Path().string(), "song.it");
}

void StartSong(const Module& m) {
  EXPECT_EQ(LoadSong(m), 0);
  zrv::testing::StartLoadedSong(44100, 0);
}

std::vector<int> EachTick(const Module& m, int ticks, const std::function<int()>& value) {
  StartSong(m);
  std::vector<int> values;
  for (int t = 0; t < ticks; ++t) {
    zrv::testing::Tick();
    values.push_back(value());
  }
  return values;
}

}  // namespace itfix
