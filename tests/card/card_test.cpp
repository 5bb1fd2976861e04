/*
 * Runs the card layer on an emulated machine and checks what it leaves in card, cycle and the
 * emulated devices. A test boots a hardware profile with a DOS environment, calls DetectCard, and
 * then drives the later steps that depend on it: the DMA buffer, output form, rate, start and
 * stop. A fake DSP on claimed ports stands in where a profile cannot give the wanted version or
 * fault. Interrupt and MPU tests use the same boot and read the controller or UART state back.
 * PlayerError carries the outcome from step to step, so each boot clears it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dma.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/mpu401.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/control/dma_buffer.h"
#include "player/mem/errors.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;
using namespace zrv;

// The environment block as DOS hands it to the program: these entries and nothing else.
void SetEnvironment(std::initializer_list<const char*> entries) {
  // The offset runs on over the whole block, so entries lie end to end.
  uint16_t at = 0;
  for (const char* e : entries) {
    // The bound includes the terminating zero: "A=1" takes four bytes, and the next entry starts
    // right after them.
    for (size_t i = 0; i <= std::strlen(e); ++i) PokeB(Offset(kEnvironmentBlock, at++), uint8_t(e[i]));
  }
  // A second zero after the last entry's own ends the block; an empty list leaves just this one,
  // at offset 0.
  PokeB(Offset(kEnvironmentBlock, at), 0);
}

// Tables below boot several times within one test, so the player's card and cycle state and
// PlayerError are reset here by hand; otherwise one row's error would show in the next. The
// environment has to be in place before DetectCard reads BLASTER.
void BootCard(const std::string& profile, std::initializer_list<const char*> environment = {}) {
  soundtest::BootProfile(profile);
  SetEnvironment(environment);
  CardReset();
  CycleReset();
  PlayerError = 0;
}

// A DSP of any version on the bus, with two flaws a test may switch on: its status bit comes but
// the reset answer does not, or it never answers at all.
struct FakeDsp {
  uint16_t base = 0x220;
  uint8_t major = 1, minor = 5;
  // When false, the status port keeps its ready bit set while the data port gives 0x00.
  bool answersReset = true;
  // Bytes waiting at the data port, the oldest first; each read takes one away.
  std::vector<uint8_t> out;
  std::vector<int16_t> errorAtReset;  // PlayerError when the port's reset was pulsed
};
// The port handlers are handed a port and a value and nothing else, so the fake they act on lives
// at file scope.
FakeDsp fake;

// Bit 7 of the status port means a byte is waiting: 0xFF while out holds something, 0x7F once it
// is empty.
uint8_t FakeRead(uint16_t port) {
  switch (port - fake.base) {
    case 0x0E: return fake.answersReset && fake.out.empty() ? 0x7F : 0xFF;
    case 0x0A: {
      if (!fake.answersReset || fake.out.empty()) return 0x00;
      uint8_t b = fake.out.front();
      fake.out.erase(fake.out.begin());
      return b;
    }
    // Bit 7 clear also reads as not busy at the write port, base + 0x0C, so commands to the fake
    // need no waiting.
    default: return 0x7F;
  }
}

// A reset is a 1 and then a 0 at base + 6; acting on the 0 alone counts each pulse once. The
// answer replaces unread bytes, and so does the version reply to 0xE1. With answersReset false the
// 0xAA is queued all the same, but FakeRead holds it back.
void FakeWrite(uint16_t port, uint8_t value) {
  if (port - fake.base == 0x06 && value == 0) {
    fake.errorAtReset.push_back(PlayerError);
    fake.out = {0xAA};
  }
  if (port - fake.base == 0x0C && value == 0xE1) fake.out = {fake.major, fake.minor};
}

// The copy comes first because the claim uses its base; it also empties the errors recorded by an
// earlier fake.
void InstallFake(const FakeDsp& dsp) {
  fake = dsp;
  ClaimPorts(fake.base, 16, FakeRead, FakeWrite);
}

// The SB16 is found with no environment at all, while the Pro needs a valid BLASTER entry to end
// without an error.
TEST(DetectCard, ProbesThePortsInOrder) {
  BootCard("card=sb16,base=0x240");
  DetectCard();
  EXPECT_EQ(PlayerError, 0);
  EXPECT_EQ(card->cardBase, 0x240);
  EXPECT_EQ(card->dspVersionText, "4.05");

  BootCard("card=sbpro,base=0x200", {"BLASTER=A200 I5 D1 T4"});
  DetectCard();
  EXPECT_EQ(PlayerError, 0);
  EXPECT_EQ(card->cardBase, 0x200);
  EXPECT_EQ(card->dspVersionText, "3.02");

  BootCard("card=none");
  DetectCard();
  EXPECT_EQ(PlayerError, kErrorCardNotFound);
}

// Together the records and the result show the order 0x220, 0x240, 0x210: the silent port is tried
// first, the recording one second, and the card that answers comes after both.
TEST(DetectCard, StatusWithoutResetAnswerSetsErrorElevenUntilALaterPortAnswers) {
  BootCard("card=sb16,base=0x210");
  FakeDsp silent;
  silent.base = 0x220;
  silent.answersReset = false;  // its status bit is set, its data port never gives 0xAA
  InstallFake(silent);
  // Nothing is at 0x240; its reset port only records when it is probed.
  ClaimPorts(0x246, 1, nullptr, [](uint16_t, uint8_t v) {
    // Only the 0 that ends the pulse is recorded, as in FakeWrite, so one probe leaves one entry.
    if (v == 0) fake.errorAtReset.push_back(PlayerError);
  });
  DetectCard();
  // 0x220 was probed with no error yet; 0x240 after the silent port had set error 11.
  EXPECT_EQ(fake.errorAtReset, (std::vector<int16_t>{0, kErrorCardNotFound}));
  // The error set at the silent port is withdrawn once a card answers; without one, as in the
  // second boot, it stays.
  EXPECT_EQ(PlayerError, 0);
  EXPECT_EQ(card->cardBase, 0x210);

  BootCard("card=none");
  InstallFake(silent);
  DetectCard();
  EXPECT_EQ(PlayerError, kErrorCardNotFound);
}

TEST(DetectCard, VersionTextAndTheOldestDsps) {
  struct Case {
    uint8_t major, minor;
    const char* text;
    int16_t error;
  };
  // The minor number is padded to two digits and the text is cut at four characters, so 1 and 5
  // give "1.05" and 100 and 7 give "100.". The text is set even when the version is then refused.
  for (Case c : {Case{4, 13, "4.13", kErrorIrqLine}, Case{3, 2, "3.02", 0}, Case{2, 0, "2.00", 0},
                 Case{1, 5, "1.05", kErrorDspVersion}, Case{100, 7, "100.", kErrorDspVersion}}) {
    SCOPED_TRACE(c.text);
    BootCard("card=none", {"BLASTER=A220 I5 D1"});
    FakeDsp dsp;
    dsp.major = c.major;
    dsp.minor = c.minor;
    InstallFake(dsp);
    DetectCard();
    EXPECT_EQ(card->dspVersionText, c.text);
    EXPECT_EQ(PlayerError, c.error);  // the fake has no mixer: no IRQ line for a DSP 4
  }
}

TEST(DetectCard, BlasterOfOlderCards) {
  struct Case {
    const char* environment;
    int16_t error;
    uint8_t irq, dma;
  };
  for (Case c : {Case{"BLASTER=a220 i7 d1 t4", 0, 7, 1}, Case{"BLASTER=I5 D1", kErrorBlasterInvalid, 0, 0},
                 Case{"blaster = A220 I2 D3 T4", 0, 2, 3}, Case{"BLASTER=A220 I10 D0", 0, 10, 0},
                 Case{"BLASTER=A220 D1", kErrorBlasterInvalid, 0, 1}, Case{"BLASTER=A220 I5", kErrorBlasterInvalid, 5, 0},
                 Case{"BLASTER=A220 IX D1", kErrorBlasterInvalid, 0, 0},
                 Case{"BLASTER=A220 I1 D1", kErrorBlasterInvalid, 0, 0},
                 Case{"BLASTER=A220 I5 D5", kErrorBlasterInvalid, 0, 0}, Case{"BLASTER=", kErrorBlasterMissing, 0, 0},
                 Case{"PATH=C:\\DOS", kErrorBlasterMissing, 0, 0}}) {
    SCOPED_TRACE(c.environment);
    // The profile's IRQ 7 differs from most rows on purpose: the line must come from the variable,
    // not the card. COMSPEC stands first so that the search has to pass an entry.
    BootCard("card=sbpro,irq=7", {"COMSPEC=C:\\COMMAND.COM", c.environment});
    DetectCard();
    EXPECT_EQ(PlayerError, c.error);
    // Checked in failing rows too: the acknowledge port does not depend on BLASTER.
    EXPECT_EQ(card->ackPort, 0x22E);
    // The irq and dma of a failing row are not compared.
    if (c.error == 0) {
      EXPECT_EQ(card->irqLine, c.irq);
      EXPECT_EQ(card->dma8Channel, c.dma);
    }
  }
}

TEST(DetectCard, Sb16ReadsItsResourcesFromTheCard) {
  struct Case {
    const char* profile;
    const char* environment;
    int16_t error;
    uint8_t irq, dma8, dma16;
    uint16_t mpu;
  };
  // The second row's BLASTER contradicts the card on I, D and H, and the card's 10, 3 and 7 win;
  // only P is taken from it. P310 and P3 are not accepted and leave the MPU at 0x330. With hdma=0
  // the 16-bit channel is 0, a byte channel.
  for (Case c : {Case{"irq=5,dma=1,hdma=5", "PATH=C:\\", 0, 5, 1, 5, 0x330},
                 Case{"irq=10,dma=3,hdma=7", "BLASTER=A220 I5 D1 H5 P300 T6", 0, 10, 3, 7, 0x300},
                 Case{"irq=7,dma=0,hdma=6", "BLASTER=A220 P310", 0, 7, 0, 6, 0x330},
                 Case{"irq=2,dma=2,hdma=0", "BLASTER=A220 P3", 0, 2, 0, 0, 0x330},
                 Case{"irq=3", "PATH=C:\\", kErrorIrqLine, 0, 0, 0, 0x330}}) {
    SCOPED_TRACE(c.profile);
    BootCard(std::string("card=sb16,") + c.profile, {c.environment});
    DetectCard();
    EXPECT_EQ(PlayerError, c.error);
    EXPECT_EQ(card->mpuPort, c.mpu);
    EXPECT_EQ(card->ackPort, 0x22F);
    if (c.error == 0) {
      EXPECT_EQ(card->irqLine, c.irq);
      EXPECT_EQ(card->dma8Channel, c.dma8);
      EXPECT_EQ(card->dma16Channel, c.dma16);
    }
  }
}

TEST(Dsp, WaitsGiveUpOnASilentCard) {
  BootCard("card=none");
  // Nothing has been detected, so the base is set by hand for the DSP calls.
  card->cardBase = 0x220;
  Nanos start = Now();
  EXPECT_EQ(DspRead(), 0xFF);  // an empty bus reads as all ones, the status bit included
  DspWrite(0xE1);              // and as busy for ever
  DspReset();
  // With bit 7 clear the DSP is idle but never has a byte, so the read has to run into its limit;
  // the empty bus before it looked ready at once.
  ClaimPorts(0x22E, 1, [](uint16_t) -> uint8_t { return 0x7F; }, nullptr);
  EXPECT_EQ(DspRead(), 0);  // no byte ever offered
  EXPECT_LT(Now() - start, 2 * kNanosPerSecond);  // every wait has its limit
}

struct RateCase {
  const char* profile;
  uint32_t rate;
  // Bit 0 stands for 16-bit words and bit 1 for mono: 0 is stereo bytes, 1 stereo words, 2 mono
  // bytes, 3 mono words.
  uint8_t mode;
  uint32_t played;
  // Set when the asked rate was lowered to the stereo limit, not when it was merely rounded.
  bool limited;
  uint32_t cardRate;  // what the card was set to: frames a second (DSP 4), samples a second (before)
};

TEST(SetRate, RateActuallyPlayedPerFamily) {
  // Before DSP 4 the card plays 1000000 / n samples a second for a whole n. Mono at 44100 needs
  // 22.7, so n is 23 and 43478 is played. Stereo shares the samples between two channels: 8000
  // asks for 16000, n is 63, the card runs at 15873 and each channel gets 7936. A rate of 0 ends
  // at n = 200, which is 5000.
  for (RateCase c : {RateCase{"card=sb16", 44100, 1, 44099, false, 44100},
                     RateCase{"card=sb16", 46000, 3, 45993, false, 46000},
                     RateCase{"card=sb16", 8000, 1, 8000, false, 8000},
                     RateCase{"card=sbpro", 44100, 2, 43478, false, 43478},
                     RateCase{"card=sbpro", 44100, 0, 21739, true, 43478},
                     RateCase{"card=sbpro", 21740, 0, 21739, false, 43478},
                     RateCase{"card=sbpro", 8000, 0, 7936, false, 15873},
                     RateCase{"card=sbpro", 0, 2, 5000, false, 5000},
                     RateCase{"card=sb2", 22050, 2, 21739, false, 21739}}) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.rate) + " mode " + std::to_string(c.mode));
    BootCard(c.profile, {"BLASTER=A220 I5 D1"});
    DetectCard();
    if (PlayerError != 0) {
      ADD_FAILURE() << "PlayerError " << PlayerError;
      continue;
    }
    // Starts as the opposite of what is expected, so the check passes only if SetRate writes it.
    bool limited = !c.limited;
    EXPECT_EQ(SetRate(c.rate, c.mode, limited), c.played);
    EXPECT_EQ(limited, c.limited);
    EXPECT_EQ(SoundBlasterState().frameRate, c.cardRate);
  }
}

TEST(AllocateDmaBuffer, BufferOnAPageBoundaryIsReplacedByTheNextBlock) {
  BootCard("card=sb16,hdma=5");
  DetectCard();
  dmaBufferSize = 16000;
  ASSERT_EQ(Linear(Mark()), 0x10000u);
  // Moves the heap top from 0x10000 to 0x20000, so the buffer's first block begins exactly on a
  // page.
  GetMem(0x10000);  // the next block starts on a 128 KiB boundary, a page of the word channels
  AllocateDmaBuffer();
  EXPECT_EQ(PlayerError, 0);
  uint32_t linear = Linear(cycle->dmaBuffer);
  EXPECT_EQ(linear, 0x20000u + 16000);  // the first block stays allocated below it
  EXPECT_EQ(cycle->dmaBytes, 16000);
  EXPECT_EQ(card->halfBytes, 8000);
  DmaChannelView v = DmaChannel(5);
  EXPECT_FALSE(v.masked);
  // Single transfers, auto-initialise, memory to device. The channel number in the low two bits is
  // not part of this view, so channel 3 shows the same value below.
  EXPECT_EQ(v.mode, 0x58);
  // A word channel takes its address in words: 0x23E80 / 2 is 0x11F40, of which the register keeps
  // 0x1F40.
  EXPECT_EQ(v.baseAddress, uint16_t(linear / 2));
  // Counted in words, 16000 / 2, less one because the controller makes one transfer more than its
  // count.
  EXPECT_EQ(v.baseCount, 8000 - 1);
  EXPECT_EQ(v.page, 0x02);
  EXPECT_EQ(v.physical, linear);
}

TEST(AllocateDmaBuffer, ProgramsTheByteChannelAndTheBlockLengthOnOlderCards) {
  BootCard("card=sbpro,dma=3", {"BLASTER=A220 I5 D3 T4"});
  DetectCard();
  dmaBufferSize = 16000;
  FarPtr mark = Mark();
  AllocateDmaBuffer();
  ASSERT_EQ(PlayerError, 0);
  ASSERT_EQ(Linear(mark), 0x10000u);  // on a 64 KiB boundary: the first block is given up
  EXPECT_EQ(Linear(cycle->dmaBuffer), 0x10000u + 8000);
  // An 8-bit card gets half the requested size as its DMA buffer; the mix buffer behind it has the
  // full 16000 bytes.
  EXPECT_EQ(cycle->dmaBytes, 8000);
  EXPECT_EQ(card->halfBytes, 4000);
  EXPECT_EQ(Linear(cycle->mixBuffer), Linear(cycle->dmaBuffer) + 8000);
  // The block given up, the DMA buffer and the mix buffer, in that order.
  EXPECT_EQ(Linear(Mark()) - Linear(mark), 8000u + 8000u + 16000u);
  DmaChannelView v = DmaChannel(3);
  EXPECT_EQ(v.mode, 0x58);
  // A byte channel counts bytes, so nothing is halved here.
  EXPECT_EQ(v.baseCount, 8000 - 1);
  EXPECT_EQ(v.physical, Linear(cycle->dmaBuffer));
  StartOutput(2);
  EXPECT_EQ(SoundBlasterState().blockSamples, 4000u);  // an interrupt per half
}

TEST(AllocateDmaBuffer, FailsWhenBothBlocksCrossOrTheHeapIsShort) {
  struct Case {
    const char* profile;
    uint16_t size;
    int16_t error;
    uint16_t dmaBytes;
  };
  // 0x8080 bytes at 0x10000 touch the page boundary, and the second block runs from 0x18080 to
  // 0x20100. In 20K, two blocks of 8000 leave 4480 bytes for a mix buffer of 16000. Sizes go down
  // to a multiple of 128, 1000 to 896, but not below 128. dmaBytes is set even when the call
  // fails.
  for (Case c : {Case{"card=sb16,hdma=0", 0x8080, kErrorDmaBuffer, 0x8080},  // at 0x10000, then across 0x20000
                 Case{"card=sbpro,heap=20K", 16000, kErrorNoDosMemory, 8000},  // no room for the staging half
                 Case{"card=sb16", 1000, 0, 896}, Case{"card=sb16", 0, 0, 128}}) {
    SCOPED_TRACE(c.profile);
    BootCard(c.profile, {"BLASTER=A220 I5 D1"});
    DetectCard();
    dmaBufferSize = c.size;
    AllocateDmaBuffer();
    EXPECT_EQ(PlayerError, c.error);
    EXPECT_EQ(cycle->dmaBytes, c.dmaBytes);
  }
}

TEST(Interrupts, InstallUnmasksAndRemoveRestores) {
  BootCard("card=sb16");
  auto handler = [](Registers&) {};
  for (uint8_t irq : {5, 10}) {
    SCOPED_TRACE(int(irq));
    // The master's lines start at vector 8 and the slave's at 0x70, so IRQ 5 is 0x0D and IRQ 10 is
    // 0x72.
    uint8_t vector = uint8_t(irq < 8 ? irq + 8 : irq + 0x68);
    FarPtr before = GetVector(vector);
    uint8_t master = inb(kPicMasterData), slave = inb(kPicSlaveData);
    InstallInterrupt(irq, handler);
    EXPECT_EQ(GetVector(vector), CodeAddress(handler));
    if (irq < 8) {
      EXPECT_EQ(inb(kPicMasterData), master & ~(1 << irq));
      EXPECT_EQ(inb(kPicSlaveData), slave);
    } else {
      EXPECT_EQ(inb(kPicMasterData), master);  // the cascade line is left as it is
      EXPECT_EQ(inb(kPicSlaveData), slave & ~(1 << (irq - 8)));
    }
    RemoveInterrupt(irq);
    EXPECT_EQ(GetVector(vector), before);
    // Only the vector returns to its earlier value; the line ends up masked whatever its bit was
    // before the install.
    EXPECT_EQ(inb(kPicMasterData), master | (irq < 8 ? 1 << irq : 0));
    EXPECT_EQ(inb(kPicSlaveData), slave | (irq < 8 ? 0 : 1 << (irq - 8)));
  }
}

TEST(Interrupts, EndOfInterruptIsSpecificToTheLine) {
  BootCard("card=sb16");
  // With interrupts off the processor does not take the requests, and the test can acknowledge
  // them one by one.
  Cli();
  outb(kPicMasterData, 0);
  outb(kPicSlaveData, 0);
  PicRaise(5);
  ASSERT_EQ(PicAcknowledge(), 0x0D);
  PicRaise(3);  // a higher line nested inside: a non-specific end would take it instead
  ASSERT_EQ(PicAcknowledge(), 0x0B);
  SendEndOfInterrupt(5);
  EXPECT_EQ(PicInService(), 1 << 3);
  SendEndOfInterrupt(3);

  PicRaise(10);
  ASSERT_EQ(PicAcknowledge(), 0x72);
  PicRaise(0);
  ASSERT_EQ(PicAcknowledge(), 0x08);
  EXPECT_EQ(PicInService(), (1 << 10) | (1 << 2) | 1);
  SendEndOfInterrupt(10);  // the slave's line, then the master's cascade line
  EXPECT_EQ(PicInService(), 1);
  Sti();
}

TEST(Output, StartAndStopPerFamily) {
  struct Case {
    const char* profile;
    uint8_t mode;
    bool sixteenBit, stereo;
    uint32_t blockSamples;
  };
  // 4000 samples in every row: half of 16000 bytes is 4000 words, and half of an 8-bit card's 8000
  // bytes is 4000 bytes.
  for (Case c : {Case{"card=sb16", 1, true, true, 4000}, Case{"card=sb16", 3, true, false, 4000},
                 Case{"card=sbpro", 0, false, true, 4000}, Case{"card=sbpro", 2, false, false, 4000},
                 Case{"card=sb2", 2, false, false, 4000}}) {
    SCOPED_TRACE(std::string(c.profile) + " mode " + std::to_string(c.mode));
    BootCard(c.profile, {"BLASTER=A220 I5 D1"});
    DetectCard();
    dmaBufferSize = 16000;
    AllocateDmaBuffer();
    SetOutputForm(c.mode);
    bool limited;
    SetRate(22050, c.mode, limited);
    StartOutput(c.mode);
    SoundBlasterView v = SoundBlasterState();
    EXPECT_TRUE(v.playing);
    EXPECT_EQ(v.sixteenBit, c.sixteenBit);
    EXPECT_EQ(v.stereo, c.stereo);
    EXPECT_EQ(v.blockSamples, c.blockSamples);
    EXPECT_TRUE(v.speakerOn || c.sixteenBit);
    StopOutput();
    // A mono block of 4000 samples at 22050 lasts about 181 ms, so 200 ms covers one that has just
    // begun.
    RunUntil(Now() + 200'000'000);  // the 16-bit exit command ends the block in play
    EXPECT_FALSE(SoundBlasterState().playing);
  }
}

TEST(Output, MonoClearsTheStereoSwitchAndEnablesTheFilter) {
  BootCard("card=sbpro", {"BLASTER=A220 I5 D1"});
  DetectCard();
  outb(0x224, 0x0E);
  // Bits 0 and 4 are set as bystanders: stereo adds bits 1 and 5 to make 0x33, mono takes those
  // two away, and 0x11 must survive both.
  outb(0x225, 0x11);
  SetOutputForm(0);
  // The index is written again because the data port shows whichever register was selected last.
  outb(0x224, 0x0E);
  EXPECT_EQ(inb(0x225), 0x33);
  SetOutputForm(2);
  outb(0x224, 0x0E);
  EXPECT_EQ(inb(0x225), 0x11);
  EXPECT_TRUE(InterruptsEnabled());
}

TEST(Mpu, UartModeAndResetAreAcknowledged) {
  BootCard("card=sb16,mpu=0x300", {"BLASTER=A220 P300"});
  DetectCard();
  MpuUartMode();
  EXPECT_EQ(card->mpuAcknowledged, 1);
  EXPECT_TRUE(MpuInUartMode());
  MpuReset();
  EXPECT_EQ(card->mpuAcknowledged, 1);
  EXPECT_FALSE(MpuInUartMode());

  BootCard("card=sb16,mpu=0x300");  // BLASTER names no port: 0x330, where nothing answers
  DetectCard();
  MpuUartMode();
  EXPECT_EQ(card->mpuAcknowledged, 0);
  EXPECT_FALSE(MpuInUartMode());
}

}  // namespace
