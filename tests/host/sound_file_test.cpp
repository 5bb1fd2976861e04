// When a sound file's bytes depend on the length announced before its frames: a caller that
// cannot name the length cheaply may pass any bound above it everywhere else.
#include <gtest/gtest.h>

#include "host/sound_file.h"

namespace {

constexpr uint64_t kFramesUnderRiffLimit = (0xFFFFFFFFull - 44) / 4;  // 16-bit stereo

TEST(SoundFileWriter, TheLengthShapesOnlyAStreamedWavAndOneTooLargeForRiff) {
  struct Case {
    const char* path;
    uint64_t mostFrames;
    bool shapes;
  } cases[] = {
      {"-", 1000, true},                             // the header goes out before the frames
      {"out.wav", kFramesUnderRiffLimit, false},     // the header is completed at the end
      {"out.wav", kFramesUnderRiffLimit + 1, true},  // RF64 instead of WAV
      {"OUT.WAV", kFramesUnderRiffLimit + 1, true},
      {"out.flac", kFramesUnderRiffLimit * 4, false},
  };
  for (const Case& c : cases) {
    host::SoundFormat format{44100, 2, 16, c.mostFrames};
    EXPECT_EQ(host::SoundFileWriter::LengthShapesFile(c.path, format), c.shapes) << c.path << " " << c.mostFrames;
  }
}

}  // namespace
