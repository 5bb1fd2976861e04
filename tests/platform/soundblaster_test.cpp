/*
 * Drives the emulated Sound Blaster the way a program would, through its ports, its DMA buffer and
 * virtual time. A typical test boots a profile, adds a sink, hooks the interrupt, fills and
 * programs the buffer, sends DSP commands, and only then advances the clock. A flush follows,
 * because frames already played may not have reached the sink yet, and after that the captured
 * samples, interrupt times and card state are compared. The capture and the interrupt log are
 * shared between tests, so a test that plays more than once clears the capture itself.
 */
#include <gtest/gtest.h>

#include "platform/mpu401.h"
#include "platform/soundblaster.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;
using namespace soundtest;

constexpr uint32_t kBuffer = 0x30000;  // a DMA buffer at the start of a page

// The index port selects the register that the data port then reaches, so the two accesses must
// stay in this order.
uint8_t Mixer(uint16_t base, uint8_t reg) {
  outb(uint16_t(base + kSbMixerIndex), reg);
  return inb(uint16_t(base + kSbMixerData));
}

void SetMixer(uint16_t base, uint8_t reg, uint8_t value) {
  outb(uint16_t(base + kSbMixerIndex), reg);
  outb(uint16_t(base + kSbMixerData), value);
}

// Drains the DSP's answers for as long as bit 7 of the read status says a byte is waiting; nothing
// waiting gives an empty vector. A card must answer at this base: an unclaimed port reads 0xFF, so
// bit 7 would stay set and the loop would not end.
std::vector<uint8_t> ReadAll(uint16_t base) {
  std::vector<uint8_t> bytes;
  while (inb(uint16_t(base + kSbReadStatus)) & 0x80) bytes.push_back(inb(uint16_t(base + kSbReadData)));
  return bytes;
}

class SoundBlasterTest : public ::testing::Test {
 protected:
  void SetUp() override { captured = Captured{}; }
};

struct VersionCase {
  const char* profile;
  uint16_t base;
  uint8_t major, minor;
};

TEST_F(SoundBlasterTest, ResetAnswersAndVersionFollowsTheProfile) {
  // The boards also sit at different bases, so the ports must follow the profile too. Comparing
  // the whole drained queue shows that a reset leaves exactly one byte, 0xAA, and that the version
  // comes major byte first.
  for (VersionCase c : {VersionCase{"card=sb16", 0x220, 4, 5}, VersionCase{"card=sbpro,base=0x240", 0x240, 3, 2},
                        VersionCase{"card=sb2,base=0x210", 0x210, 2, 1}}) {
    SCOPED_TRACE(c.profile);
    BootProfile(c.profile);
    EXPECT_EQ(inb(uint16_t(c.base + kSbReadStatus)) & 0x80, 0);
    DspResetPort(c.base);
    EXPECT_EQ(ReadAll(c.base), (std::vector<uint8_t>{0xAA}));
    EXPECT_EQ(inb(uint16_t(c.base + kSbWrite)) & 0x80, 0);
    DspCommand(c.base, {0xE1});
    EXPECT_EQ(ReadAll(c.base), (std::vector<uint8_t>{c.major, c.minor}));
  }
}

TEST_F(SoundBlasterTest, NoCardMeansNothingAnswers) {
  BootProfile("card=none");
  for (uint16_t port : {0x226, 0x22A, 0x22C, 0x22E, 0x225, 0x330, 0x331}) EXPECT_EQ(inb(port), 0xFF) << port;
  // A reset must not conjure up the 0xAA answer: the data port still reads 0xFF afterwards.
  DspResetPort(0x220);
  EXPECT_EQ(inb(0x22A), 0xFF);
  EXPECT_FALSE(SoundBlasterState().present);
}

TEST_F(SoundBlasterTest, Sb16ResourcesAreInItsMixer) {
  struct Case {
    const char* profile;
    // Interrupts 2, 5, 7 and 10 are bits 0 to 3, and DMA channel n is bit n: dma=1 with hdma=5
    // gives 0x02 | 0x20 = 0x22. Equal channels share one bit, while irq=3 and dma=2 have no bit
    // and add nothing.
    uint8_t irqBits, dmaBits;
  };
  for (Case c : {Case{"irq=5,dma=1,hdma=5", 0x02, 0x22}, Case{"irq=10,dma=3,hdma=7", 0x08, 0x88},
                 Case{"irq=2,dma=0,hdma=6", 0x01, 0x41}, Case{"irq=7,dma=1,hdma=1", 0x04, 0x02},
                 Case{"irq=3,dma=2,hdma=5", 0x00, 0x20}}) {
    SCOPED_TRACE(c.profile);
    BootProfile(c.profile);
    EXPECT_EQ(Mixer(0x220, kSbMixerIrqSelect), c.irqBits);
    EXPECT_EQ(Mixer(0x220, kSbMixerDmaSelect), c.dmaBits);
  }
  BootProfile("card=sb2");
  EXPECT_EQ(inb(0x225), 0xFF);  // the 2.0 board has no mixer
}

// A 16-bit signed stereo block of 8 frames that counts up; each frame is L = i, R = -i.
void FillStereo16(uint32_t linear, int frames) {
  for (int i = 0; i < frames; ++i) {
    // A frame is 4 bytes, left word first. The cast keeps the low 16 bits, so long fills wrap:
    // frame 328 stores 32800, which plays as -32736.
    PokeW(Normalize(linear + 4 * i), uint16_t(i * 100));
    PokeW(Normalize(linear + 4 * i + 2), uint16_t(-i * 100));
  }
}

TEST_F(SoundBlasterTest, Sb16PlaysSixteenBitStereoAtTheProgrammedRateAndInterruptsPerBlock) {
  BootProfile("card=sb16,irq=5,hdma=5");
  AddSoundSink(CaptureSink, &captured);
  // Reading 0x22F acknowledges a 16-bit interrupt; the 8-bit tests use 0x22E instead.
  HookIrq(5, 0x22F);
  FillStereo16(kBuffer, 8);
  ProgramDma(5, kBuffer, 16);  // 8 frames of 2 words
  DspResetPort(0x220);
  // The rate goes high byte first (44100 is 0xAC44), whereas the block length in the next command
  // goes low byte first and is one less than the number of samples.
  DspCommand(0x220, {0x41, 44100 >> 8, 44100 & 0xFF});
  DspCommand(0x220, {0xB6, 0x30, 7, 0});  // 8 samples: an interrupt every 4 frames
  Nanos start = Now();
  // Sixteen frames take the 8-frame buffer round twice, hence the i % 8 below. The extra
  // nanosecond carries the clock past the rounded-down time of the last frame.
  RunUntil(start + MulDiv(16, kNanosPerSecond, 44100) + 1);
  SoundBlasterFlush();

  ASSERT_EQ(captured.frames.size(), 32u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(captured.frames[2 * i], int16_t((i % 8) * 100)) << i;
    EXPECT_EQ(captured.frames[2 * i + 1], int16_t(-(i % 8) * 100)) << i;
  }
  for (uint32_t r : captured.rates) EXPECT_EQ(r, 44100u);
  ASSERT_EQ(irqLog.times.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    // The interrupt of block k comes when its last frame has been read.
    Nanos due = start + Nanos(MulDiv(4 * (k + 1), kNanosPerSecond, 44100));
    // Block 0 is due 4 / 44100 s, about 90.7 µs, after the start. An interrupt may come a few bus
    // cycles late, but not before its block is over.
    EXPECT_GE(irqLog.times[k], due);
    EXPECT_LT(irqLog.times[k], due + 3 * kPortAccessNanos);
  }
  EXPECT_EQ(SoundBlasterState().blocksPlayed, 4u);
}

TEST_F(SoundBlasterTest, UnacknowledgedCardRaisesNoSecondEdge) {
  BootProfile("card=sb16,irq=5");
  HookIrq(5, 0x22F);
  irqLog.acknowledge = false;
  ProgramDma(5, kBuffer, 16);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x30, 7, 0});
  // 10 ms spans twenty blocks of 4 frames at 8000 Hz, yet the request stays raised after the
  // first, so no new edge can form.
  RunUntil(Now() + 10'000'000);
  EXPECT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(Mixer(0x220, kSbMixerIrqStatus), kSbStatus16Bit);
  inb(0x22F);
  EXPECT_EQ(Mixer(0x220, kSbMixerIrqStatus), 0);
  // Two more blocks end in this millisecond, but the handler still does not acknowledge, so only
  // the first of them makes an edge.
  RunUntil(Now() + 1'000'000);
  EXPECT_EQ(irqLog.times.size(), 2u);
}

TEST_F(SoundBlasterTest, ExitCommandEndsAfterTheCurrentBlock) {
  BootProfile("card=sb16,irq=10");
  HookIrq(10, 0x22F);
  ProgramDma(5, kBuffer, 16);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x10, 15, 0});  // mono, a block of 16 frames
  // Twenty frames is 4 frames into the second block, so the exit command must let the remaining 12
  // play: 32 frames and two interrupts in all.
  RunUntil(Now() + MulDiv(20, kNanosPerSecond, 8000));
  DspCommand(0x220, {0xD9});
  EXPECT_TRUE(SoundBlasterState().playing);
  RunUntil(Now() + 10'000'000);
  EXPECT_FALSE(SoundBlasterState().playing);
  EXPECT_EQ(SoundBlasterState().framesPlayed, 32u);
  EXPECT_EQ(irqLog.times.size(), 2u);
  EXPECT_EQ(PicInService(), 0);  // the slave's and the cascade's end of interrupt both arrived
}

// The batches a sink was handed, in frames.
std::vector<uint32_t> batches;
// Records how the frames were split and passes them on, so that one run can be checked for both
// batch sizes and samples.
void BatchSink(void* into, const int16_t* frames, uint32_t count, uint32_t rate) {
  batches.push_back(count);
  CaptureSink(into, frames, count, rate);
}

TEST_F(SoundBlasterTest, ALiveSinkHearsSmallBatchesAndABlockSinkBlockEndsAndFlushesOfTheSameFrames) {
  constexpr int kFrames = 1000;
  auto play = [&](SinkPace pace) {
    BootProfile("card=sb16,irq=5,hdma=5");
    // SetUp clears the capture once per test, but this lambda runs twice in one.
    captured = Captured{};
    batches.clear();
    AddSoundSink(BatchSink, &captured, pace);
    HookIrq(5, 0x22F);
    FillStereo16(kBuffer, kFrames);
    ProgramDma(5, kBuffer, 2 * kFrames);
    DspResetPort(0x220);
    DspCommand(0x220, {0x41, 44100 >> 8, 44100 & 0xFF});
    DspCommand(0x220, {0xB6, 0x30, (kFrames - 1) & 0xFF, (kFrames - 1) >> 8});  // blocks of 500 frames
    // 1200 frames are two whole blocks of 500 and 200 frames of a third, which only a flush hands
    // to a block sink.
    RunUntil(Now() + MulDiv(1200, kNanosPerSecond, 44100) + 1);
  };
  play(SinkPace::Live);
  for (uint32_t n : batches) EXPECT_LE(n, 128u);
  SoundBlasterFlush();
  const std::vector<int16_t> live = captured.frames;
  ASSERT_EQ(live.size(), 2u * 1200);

  play(SinkPace::Blocks);
  EXPECT_EQ(batches, (std::vector<uint32_t>{500, 500}));  // the third block is not over
  SoundBlasterFlush();
  EXPECT_EQ(batches.back(), 200u);
  // The pace may change only how the frames are grouped, not the samples themselves.
  EXPECT_EQ(captured.frames, live);
}

TEST_F(SoundBlasterTest, SixteenBitOutputWithoutAWordChannelUsesTheByteChannel) {
  BootProfile("card=sb16,dma=1,hdma=0");
  AddSoundSink(CaptureSink, &captured);
  PokeW(Normalize(kBuffer), 0x1234);
  PokeW(Normalize(kBuffer + 2), 0xFEDC);
  // With hdma=0 there is no word channel, so the length counts bytes: 4 bytes make two samples,
  // low byte first, and each mono sample is heard on both sides.
  ProgramDma(1, kBuffer, 4);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x10, 1, 0});
  RunUntil(Now() + MulDiv(2, kNanosPerSecond, 8000) + 1);
  SoundBlasterFlush();
  EXPECT_EQ(captured.frames, (std::vector<int16_t>{0x1234, 0x1234, int16_t(0xFEDC), int16_t(0xFEDC)}));
}

TEST_F(SoundBlasterTest, ProPlaysEightBitStereoAtHalfTheTimeConstantRate) {
  BootProfile("card=sbpro,irq=7,dma=1");
  AddSoundSink(CaptureSink, &captured);
  HookIrq(7, 0x22E);
  // Unsigned bytes become signed words as (b - 0x80) * 256: 0x80 is silence, 0xFF gives 0x7F00 and
  // 0x00 gives -0x8000.
  const uint8_t bytes[] = {0x80, 0xFF, 0x00, 0x81};
  for (int i = 0; i < 4; ++i) memory->bytes[kBuffer + i] = bytes[i];
  ProgramDma(1, kBuffer, 4);
  SetMixer(0x220, kSbMixerOutput, 0x22);
  DspResetPort(0x220);
  ReadAll(0x220);
  // 22050 Hz stereo: the time constant of 44100 samples a second, 233 = 256 - 23 µs.
  DspCommand(0x220, {0x40, 233, 0x48, 1, 0, 0xD1, 0x90});
  // The time constant gives 23 µs per sample, and a stereo frame takes two samples, so 46 µs or
  // 21739 frames a second.
  EXPECT_EQ(SoundBlasterState().frameRate, 1000000u / 46);
  RunUntil(Now() + 4 * 46'000 + 1);
  SoundBlasterFlush();
  EXPECT_EQ(captured.frames, (std::vector<int16_t>{0, 0x7F00, -0x8000, 0x0100, 0, 0x7F00, -0x8000, 0x0100}));
  EXPECT_EQ(irqLog.times.size(), 4u);  // a block of 2 bytes is one stereo frame

  DspCommand(0x220, {0x40, 100});  // the high-speed mode takes no commands
  EXPECT_EQ(SoundBlasterState().frameRate, 1000000u / 46);
  DspResetPort(0x220);  // and only a reset ends it
  EXPECT_FALSE(SoundBlasterState().playing);
}

TEST_F(SoundBlasterTest, ProSpeakerGatesEightBitOutput) {
  BootProfile("card=sbpro");
  AddSoundSink(CaptureSink, &captured);
  memory->bytes[kBuffer] = 0xF0;
  memory->bytes[kBuffer + 1] = 0xF0;
  ProgramDma(1, kBuffer, 2);
  // No speaker-on command (0xD1) is sent. Had the output not been gated, the 0xF0 bytes would be
  // heard as 0x7000.
  DspCommand(0x220, {0x40, 156, 0x90});  // mono at 10 kHz, the speaker still off after power-on
  RunUntil(Now() + 200'000 + 1);
  SoundBlasterFlush();
  EXPECT_EQ(captured.frames, (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_FALSE(SoundBlasterState().stereo);
}

struct HeardCase {
  const char* what;
  const char* profile;
  uint8_t channel;
  uint32_t linear, length;  // units of the channel
  // 0x48 is a single-cycle transfer upwards, 0x58 adds auto-initialisation, and 0x78 also counts
  // downwards.
  uint8_t dmaMode;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;  // memory at the buffer
  bool proStereo;            // the Pro's mixer set to stereo
  std::vector<uint8_t> dsp;  // the commands that start the output
  uint32_t frames;
  std::vector<int16_t> heard;  // left, right, ...
};

// A word channel's page is 128K, so after 0x3FFFF the transfer goes on at 0x20000. The words read
// in order are 0x1234, -0x1234, 1 and -1.
const std::vector<std::pair<uint32_t, uint8_t>> kWordPageEnd = {
    {0x3FFFC, 0x34}, {0x3FFFD, 0x12}, {0x3FFFE, 0xCC}, {0x3FFFF, 0xED},
    {0x20000, 0x01}, {0x20001, 0x00}, {0x20002, 0xFF}, {0x20003, 0xFF}};
// A byte channel's page is 64K: 0x1FFFF is followed by 0x10000. The pairs make 0x1234, 1 and
// -0x1234.
const std::vector<std::pair<uint32_t, uint8_t>> kBytePageEnd = {
    {0x1FFFE, 0x34}, {0x1FFFF, 0x12}, {0x10000, 0x01}, {0x10001, 0x00}, {0x10002, 0xCC}, {0x10003, 0xED}};

// Each run of frames the card plays at once holds the samples of memory as the transfer reaches
// them, through page ends, downwards, an auto-initialisation, memory that is not installed and the
// end of a single-cycle transfer, for each kind of data.
TEST_F(SoundBlasterTest, FramesHeardAreTheSamplesInTransferOrder) {
  constexpr uint8_t kRate8000[] = {0x41, 0x1F, 0x40};
  auto rate8000 = [&](std::vector<uint8_t> start) {
    start.insert(start.begin(), kRate8000, kRate8000 + 3);
    return start;
  };
  // Blocks of 64 samples outlast every run here, so no block end splits the frames. Unsigned words
  // are heard less 0x8000 (0x1234 becomes -0x6DCC). Bytes beyond installed memory read 0xFF, which
  // is -1 in a signed word and 0x7F00 as an 8-bit sample, while a transfer that has ended gives
  // silence.
  const HeardCase cases[] = {
      {"16-bit signed stereo across the page end and the auto-initialisation", "card=sb16", 5, 0x3FFFC, 4, 0x58,
       kWordPageEnd, false, rate8000({0xB6, 0x30, 63, 0}), 3, {0x1234, -0x1234, 1, -1, 0x1234, -0x1234}},
      {"16-bit unsigned stereo", "card=sb16", 5, 0x3FFFC, 4, 0x58, kWordPageEnd, false,
       rate8000({0xB6, 0x20, 63, 0}), 3, {-0x6DCC, 0x6DCC, -0x7FFF, 0x7FFF, -0x6DCC, 0x6DCC}},
      {"16-bit signed mono downwards across the page start", "card=sb16", 5, 0x20002, 4, 0x78, kWordPageEnd, false,
       rate8000({0xB6, 0x10, 63, 0}), 5, {-1, -1, 1, 1, -0x1234, -0x1234, 0x1234, 0x1234, -1, -1}},
      {"16-bit signed stereo from byte pairs across the page end", "card=sb16,dma=1,hdma=0", 1, 0x1FFFE, 6, 0x58,
       kBytePageEnd, false, rate8000({0xB6, 0x30, 63, 0}), 2, {0x1234, 1, -0x1234, 0x1234}},
      {"16-bit signed stereo leaving installed memory", "card=sb16,xms=0", 5, 0x10FFFC, 4, 0x48,
       {{0x10FFFC, 0x34}, {0x10FFFD, 0x12}, {0x10FFFE, 0x00}, {0x10FFFF, 0x80}}, false,
       rate8000({0xB6, 0x30, 63, 0}), 3, {0x1234, -0x8000, -1, -1, 0, 0}},
      {"16-bit single cycle shorter than the block", "card=sb16", 5, 0x30000, 3, 0x48,
       {{0x30000, 0x02}, {0x30002, 0x03}, {0x30004, 0x04}}, false, rate8000({0xB6, 0x30, 63, 0}), 3,
       {2, 3, 4, 0, 0, 0}},
      {"16-bit mono from an odd number of bytes: the lone one is lost", "card=sb16,dma=1,hdma=0", 1, 0x30000, 5,
       0x48, {{0x30000, 0x02}, {0x30002, 0x03}, {0x30004, 0x04}}, false, rate8000({0xB6, 0x10, 63, 0}), 4,
       {2, 2, 3, 3, 0, 0, 0, 0}},
      {"8-bit stereo across the page end and the auto-initialisation", "card=sbpro", 1, 0x1FFFE, 3, 0x58,
       {{0x1FFFE, 0x80}, {0x1FFFF, 0xFF}, {0x10000, 0x00}}, true, {0x40, 233, 0x48, 63, 0, 0xD1, 0x90}, 3,
       {0, 0x7F00, -0x8000, 0, 0x7F00, -0x8000}},
      {"8-bit mono downwards across the page start", "card=sb2", 1, 0x10001, 4, 0x78,
       {{0x10001, 0x81}, {0x10000, 0x7F}, {0x1FFFF, 0xC0}, {0x1FFFE, 0x01}}, false,
       {0x40, 156, 0x48, 63, 0, 0xD1, 0x90}, 5, {0x100, 0x100, -0x100, -0x100, 0x4000, 0x4000, -0x7F00, -0x7F00,
       0x100, 0x100}},
      {"8-bit leaving installed memory", "card=sb2,xms=1K", 1, 0x1103FF, 2, 0x48, {{0x1103FF, 0x90}}, false,
       {0x40, 156, 0x48, 63, 0, 0xD1, 0x90}, 3, {0x1000, 0x1000, 0x7F00, 0x7F00, 0, 0}},
  };
  for (const HeardCase& c : cases) {
    SCOPED_TRACE(c.what);
    BootProfile(c.profile);
    captured = Captured{};
    AddSoundSink(CaptureSink, &captured);
    // Memory is written after the boot because a power-on clears it.
    for (auto [address, value] : c.bytes) memory->bytes[address] = value;
    ProgramDma(c.channel, c.linear, c.length, c.dmaMode);
    if (c.proStereo) SetMixer(0x220, kSbMixerOutput, 0x22);
    for (uint8_t b : c.dsp) outb(0x220 + kSbWrite, b);
    // The card's own frame rate sets the duration, since the cases run at different rates.
    RunUntil(Now() + MulDiv(c.frames, kNanosPerSecond, SoundBlasterState().frameRate) + 1);
    SoundBlasterFlush();
    EXPECT_EQ(captured.frames, c.heard);
  }
}

TEST_F(SoundBlasterTest, MaskedChannelStallsTheBlock) {
  BootProfile("card=sb16");
  HookIrq(5, 0x22F);
  ProgramDma(5, kBuffer, 16);
  // Port 0xD4 masks one channel of the second DMA controller: 4 is the mask bit and 1 selects
  // channel 5. Writing 1 alone unmasks it.
  outb(0xD4, 4 + 1);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x30, 7, 0});
  RunUntil(Now() + 10'000'000);
  EXPECT_TRUE(irqLog.times.empty());
  outb(0xD4, 1);
  RunUntil(Now() + 600'000);  // one block of 4 frames at 8000 Hz
  EXPECT_EQ(irqLog.times.size(), 1u);
}

TEST_F(SoundBlasterTest, RateChangeWhilePlayingTakesEffectAtOnce) {
  BootProfile("card=sb16");
  AddSoundSink(CaptureSink, &captured);
  ProgramDma(5, kBuffer, 64);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x10, 63, 0});
  RunUntil(Now() + MulDiv(10, kNanosPerSecond, 8000) + 1);
  DspCommand(0x220, {0x41, 0x3E, 0x80});  // 16000 Hz
  uint64_t before = SoundBlasterState().framesPlayed;
  // Ten frames at 16000 Hz take 625 µs; at the old rate only five would have played.
  RunUntil(Now() + MulDiv(10, kNanosPerSecond, 16000) + 1);
  EXPECT_EQ(SoundBlasterState().framesPlayed - before, 10u);
  SoundBlasterFlush();
  EXPECT_EQ(captured.rates.front(), 8000u);
  EXPECT_EQ(captured.rates.back(), 16000u);
}

// The card plays between its interrupts without events of its own, yet every frame still reads
// the buffer as it is at that frame's time: a change made between two frames shows from the next.
TEST_F(SoundBlasterTest, EachFrameReadsTheBufferAtItsOwnTime) {
  BootProfile("card=sb16");
  AddSoundSink(CaptureSink, &captured);
  auto fill = [](int16_t value) {
    for (uint32_t i = 0; i < 64; ++i) PokeW(Normalize(kBuffer + 2 * i), uint16_t(value));
  };
  fill(100);
  ProgramDma(5, kBuffer, 64);
  DspCommand(0x220, {0x41, 0x1F, 0x40, 0xB6, 0x10, 63, 0});  // 8000 Hz mono, one 64-sample block
  const Nanos start = Now();
  for (int16_t step = 1; step <= 3; ++step) {
    // Each change lands just after a tenth frame has been read, so frames 0 to 9 hold 100, 10 to
    // 19 hold 200, and so on; frame 25 must be 300.
    RunUntil(start + MulDiv(10 * step, kNanosPerSecond, 8000) + 1);
    fill(int16_t(100 * (step + 1)));
  }
  RunUntil(start + MulDiv(40, kNanosPerSecond, 8000) + 1);
  SoundBlasterFlush();
  ASSERT_EQ(captured.frames.size(), 80u);
  for (int frame = 0; frame < 40; ++frame) {
    EXPECT_EQ(captured.frames[2 * frame], int16_t(100 * (frame / 10 + 1))) << frame;
  }
}

TEST_F(SoundBlasterTest, MpuInputSharesTheCardsInterrupt) {
  BootProfile("card=sb16");
  HookIrq(5, 0x22F);
  MpuReceive(0x90);  // not in UART mode yet: dropped
  EXPECT_EQ(Mixer(0x220, kSbMixerIrqStatus), 0);
  outb(0x331, kMpuCommandUart);
  EXPECT_EQ(inb(0x330), kMpuAcknowledge);
  EXPECT_TRUE(irqLog.times.empty());  // answers are polled, not interrupted for
  MpuReceive(0x90);
  inb(0x2F0);  // a bus point, where the interrupt is taken
  EXPECT_EQ(irqLog.times.size(), 1u);
  EXPECT_EQ(Mixer(0x220, kSbMixerIrqStatus), kSbStatusMpu);
  // The handler has already run, yet the MPU's status bit was still set; it is taking the byte
  // from the data port that clears it.
  EXPECT_EQ(inb(0x330), 0x90);
  EXPECT_EQ(Mixer(0x220, kSbMixerIrqStatus), 0);
}

}  // namespace
