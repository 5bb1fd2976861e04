/*
 * Drives an emulated Sound Blaster through its ports and checks what the recorder or the real-time
 * device captures. The recorder or device is opened after the boot and before the DMA and DSP
 * commands, so that capture includes the first frame. The recorder tests then run the clock for a
 * computed time, stop the recorder and decode the file with libsndfile. Samples follow ramps, so a
 * misplaced frame shows as a wrong value.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/sound_device.h"
#include "host/sound_recorder.h"
#include "tests/device_fixture.h"
#include "tests/temp_file.h"

namespace {

using namespace platform;
using namespace soundtest;
namespace fs = std::filesystem;

constexpr uint32_t kBuffer = 0x20000;

class HostSoundTest : public ::testing::Test {
 protected:
  // Must stay declared before dir, whose initializer reads it.
  testfiles::ScratchDir scratch_{"quorv-sound"};
  fs::path dir = scratch_.Path();
};

// 16-bit signed mono at rate from a buffer of frames words whose word i holds value(i).
template <typename Value>
void PlayMono16(uint32_t rate, uint32_t frames, Value value) {
  for (uint32_t i = 0; i < frames; ++i) PokeW(Normalize(kBuffer + 2 * i), uint16_t(value(i)));
  ProgramDma(5, kBuffer, frames);
  // 0x41 takes the rate high byte first, but 0xB6 takes its length low byte first and one less
  // than the count: 1000 frames go out as 0xE7, 0x03. 0xB6 repeats the block until told to exit.
  DspCommand(0x220, {0x41, uint8_t(rate >> 8), uint8_t(rate)});
  DspCommand(0x220, {0xB6, 0x10, uint8_t(frames - 1), uint8_t((frames - 1) >> 8)});
}

struct FileContents {
  SF_INFO info{};
  std::vector<int16_t> frames;
};

FileContents ReadSoundFile(const fs::path& path) {
  FileContents c;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &c.info);
  // EXPECT, because the bare return of ASSERT does not compile in a function that returns a value.
  // A failed open yields no frames.
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return c;
  c.frames.resize(size_t(c.info.frames) * size_t(c.info.channels));
  sf_readf_short(f, c.frames.data(), c.info.frames);
  sf_close(f);
  return c;
}

// Stops at the first wrong frame, and returns to the loop over the files. The card plays mono.
void ExpectTwoBlocksOfTheRamp(const FileContents& c) {
  ASSERT_EQ(c.info.frames, 2000);  // the exit command ends the second block
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(c.frames[i], int16_t((i % 1000) * 37 - 18000)) << i;
}

TEST_F(HostSoundTest, RecordsExactlyWhatTheCardPlaysAsWavAndFlac) {
  for (const char* name : {"out.wav", "OUT.FLAC"}) {
    SCOPED_TRACE(name);
    BootProfile("card=sb16");
    std::string error;
    if (!host::SoundRecorderStart((dir / name).string(), error)) {
      ADD_FAILURE() << error;
      continue;
    }
    PlayMono16(22050, 1000, [](uint32_t i) { return int16_t(i * 37 - 18000); });
    // 1500 frames end halfway through the second block of 1000. Command 0xD9 lets that block
    // finish, so 2000 frames are recorded; the remaining 500 need about 23 ms of the 100 ms
    // allowed.
    RunUntil(Now() + MulDiv(1500, kNanosPerSecond, 22050) + 1);
    DspCommand(0x220, {0xD9});
    RunUntil(Now() + 100'000'000);
    if (!host::SoundRecorderStop(error)) {
      ADD_FAILURE() << error;
      continue;
    }

    FileContents c = ReadSoundFile(dir / name);
    EXPECT_EQ(c.info.samplerate, 22050);
    EXPECT_EQ(c.info.channels, 1);
    EXPECT_EQ(c.info.format & SF_FORMAT_TYPEMASK, std::string(name) == "out.wav" ? SF_FORMAT_WAV : SF_FORMAT_FLAC);
    ExpectTwoBlocksOfTheRamp(c);
  }
}

TEST_F(HostSoundTest, RecordingTakesTheProRateAndEightBitValues) {
  BootProfile("card=sbpro");
  std::string error;
  ASSERT_TRUE(host::SoundRecorderStart((dir / "pro.wav").string(), error)) << error;
  for (uint32_t i = 0; i < 64; ++i) memory->bytes[kBuffer + i] = uint8_t(i * 4);
  ProgramDma(1, kBuffer, 64);
  outb(0x224, kSbMixerOutput);
  outb(0x225, 0x22);
  // Time constant 233 gives 1000000 / (256 - 233) = 43478 bytes a second, or 21739 stereo frames
  // of 46 microseconds. Length 63 means 64 bytes, 32 frames. High-speed mode, 0x90, repeats the
  // block and accepts no command until a reset, so the reset ends it.
  DspCommand(0x220, {0x40, 233, 0x48, 63, 0, 0xD1, 0x90});
  RunUntil(Now() + 32 * 46'000 + 1);
  DspResetPort(0x220);
  ASSERT_TRUE(host::SoundRecorderStop(error)) << error;
  FileContents c = ReadSoundFile(dir / "pro.wav");
  EXPECT_EQ(c.info.samplerate, 21739);
  EXPECT_EQ(c.info.channels, 2);
  ASSERT_EQ(c.info.frames, 32);
  // Unsigned bytes are centred on 128: 0 becomes -32768, 4 becomes -31744 and 252 becomes 31744.
  EXPECT_EQ(c.frames[0], -0x8000);
  EXPECT_EQ(c.frames[1], (4 - 128) * 256);
  EXPECT_EQ(c.frames[63], (252 - 128) * 256);
}

TEST_F(HostSoundTest, RecorderRefusesWhatItCannotWrite) {
  BootProfile("");
  std::string error;
  EXPECT_FALSE(host::SoundRecorderStart((dir / "out.mp3").string(), error));
  EXPECT_NE(error.find(".wav or .flac"), std::string::npos) << error;
  EXPECT_FALSE(host::SoundRecorderStart((dir / "missing" / "out.wav").string(), error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  ASSERT_TRUE(host::SoundRecorderStart((dir / "silent.wav").string(), error)) << error;
  ASSERT_TRUE(host::SoundRecorderStop(error)) << error;
  FileContents c = ReadSoundFile(dir / "silent.wav");
  EXPECT_EQ(c.info.frames, 0);
  EXPECT_EQ(c.info.samplerate, 44100);
}

// The real-time path: SDL's disk driver writes what the device plays to a file at the device's
// pace. A ramp shows that frames arrive in order without loss beyond the odd drift correction.
TEST_F(HostSoundTest, DevicePlaysInRealTimeThroughSdl) {
  fs::path out = dir / "disk.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  Profile profile;
  Boot(profile, TimeMode::RealTime);
  std::string error;
  ASSERT_TRUE(host::SoundDeviceOpen(error)) << error;
  // 400 ms take about 17640 of the 32768 frames, so the ramp does not reach its wrap to negative.
  // Starting at 1 keeps 0 free to mean silence.
  PlayMono16(44100, 32768, [](uint32_t i) { return int16_t(i + 1); });
  RunUntil(Now() + 400'000'000);
  host::SoundDeviceStatus status = host::SoundDeviceQuery();
  host::SoundDeviceClose();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  EXPECT_EQ(status.rate, 44100u);
  EXPECT_GE(status.framesQueued, 44100u * 4 / 10 - 512);
  EXPECT_GT(status.framesPlayed, 44100u / 10);
  std::ifstream file(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  ASSERT_FALSE(samples.empty());
  int16_t previous = 0;
  size_t ramp = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]) << i;  // mono on both sides
    if (samples[i] == 0) continue;              // silence before the queue filled
    ASSERT_GE(samples[i], previous) << i;
    // A repeated frame, with difference 0, passes too. As previous starts at 0, the first audible
    // sample must be 1 or 2.
    ASSERT_LE(samples[i] - previous, 2) << i;  // at most one frame left out
    previous = samples[i];
    ++ramp;
  }
  EXPECT_GT(ramp, 44100u / 10);
}

}  // namespace
