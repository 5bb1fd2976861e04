/*
 * Drives the player through its public calls on emulated cards and checks the shared state, the
 * interrupt handling, the clock and the sound that result. BootPlayer gives each case a fresh
 * machine and player; StartSong then makes the host's calls in their working order, from
 * PlayerInit through loading and settings to PlayerStart. From there RunUntil lets time pass, in
 * which the sound interrupt advances the song. PlayerStop gives back what loading took, and
 * PlayerShutdown gives back the interrupt vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/mpu401.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/control/player.h"
#include "player/control/sound_interrupt.h"
#include "player/load/song.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"
#include "tests/device_fixture.h"

namespace {

using namespace platform;
using namespace zrv;

const std::string kCorpus = QUORV_CORPUS_DIR "/";
// Built from kCorpus and so has to stay below it: objects at this scope are initialised in the
// order they are written.
const std::string kSong = kCorpus + "juho-ihana_paiva.xm";

// One entry is enough here, followed by the extra zero that ends the block. The captured sound is
// emptied too, since the loops below boot several times in one test.
void BootPlayer(const std::string& profile, const char* blaster = "BLASTER=A220 I5 D1 T4") {
  soundtest::BootProfile(profile);
  uint16_t at = 0;
  for (size_t i = 0; i <= std::strlen(blaster); ++i) PokeB(Offset(kEnvironmentBlock, at++), uint8_t(blaster[i]));
  PokeB(Offset(kEnvironmentBlock, at), 0);
  PlayerStateReset();
  soundtest::captured = soundtest::Captured{};
}

// The calling order of a host, up to the start.
void StartSong(uint16_t mode, uint16_t rate, uint16_t bufferBytes = 16000) {
  // Needed before the load, because PlayerLoadModule allocates the DMA buffer with this size.
  dmaBufferSize = bufferBytes;
  PlayerInit();
  // A failed ASSERT leaves this helper but not the test that called it, so a caller that goes on
  // has to check for itself.
  ASSERT_EQ(PlayerError, 0) << PlayerErrorText(PlayerError);
  PlayerLoadModule(kSong);
  ASSERT_EQ(PlayerError, 0) << PlayerErrorText(PlayerError);
  uint16_t minRate, maxRate, limited;
  PlayerSelectOutput(mode, minRate, maxRate);
  PlayerSetMixRate(rate, limited);
  PlayerSetInterpolation(1);
  PlayerSetAmplification(114);
  PlayerSetPanning(42);
  PlayerSetFadeDelay(1);
  PlayerSetMasterVolume(64);
  PlayerStart();
}

// Pins the layout: a field inserted, removed or changed in width moves those behind it and fails
// here.
TEST(PlayerStatus, FieldsLieAtTheirOffsets) {
  struct Field {
    size_t offset, expected;
  };
  for (Field f : {Field{offsetof(PlayerStatus, OrderPosition), 0}, Field{offsetof(PlayerStatus, Speed), 6},
                  Field{offsetof(PlayerStatus, LastChannel), 10}, Field{offsetof(PlayerStatus, DmaHalf), 14},
                  Field{offsetof(PlayerStatus, FileTruncated), 22}, Field{offsetof(PlayerStatus, SamplesTruncated), 28},
                  Field{offsetof(PlayerStatus, UsedInstruments), 34}, Field{offsetof(PlayerStatus, SampleCount), 42},
                  Field{offsetof(PlayerStatus, IsSampleFile), 44}}) {
    EXPECT_EQ(f.offset, f.expected);
  }
}

TEST(PlayerControl, InitTwiceReturnsAtOnceAndStopOrShutdownWithoutInitDoNothing) {
  BootPlayer("card=sb16");
  // Vector 0x0D belongs to IRQ 5, the line these boots use.
  FarPtr vector = GetVector(0x0D);
  PlayerStop();
  PlayerShutdown();
  EXPECT_EQ(GetVector(0x0D), vector);
  EXPECT_EQ(PlayerError, 0);

  PlayerInit();
  ASSERT_EQ(PlayerError, 0);
  EXPECT_EQ(control->initialised, kInitialisedMarker);
  EXPECT_EQ(card->statusRegisterPresent, 1);
  EXPECT_EQ(GetVector(0x0D), CodeAddress(SoundInterrupt));
  // A planted value that a second round of detection would overwrite.
  PlayerError = 42;
  replay->replayHalted = 0;
  Nanos before = Now();
  PlayerInit();
  EXPECT_EQ(PlayerError, 42);
  EXPECT_EQ(Now(), before);  // no probing the second time
  // The second call is not quite without effect: it halts the replay again.
  EXPECT_EQ(replay->replayHalted, 1);

  PlayerError = 0;
  PlayerShutdown();
  EXPECT_EQ(GetVector(0x0D), vector);
  EXPECT_NE(inb(kPicMasterData) & (1 << 5), 0);
  EXPECT_EQ(control->initialised, kInitialisedMarker);  // a later PlayerInit does nothing
}

TEST(PlayerControl, InitFailsWithTheCardsError) {
  BootPlayer("card=none");
  FarPtr vector = GetVector(0x0D);
  PlayerInit();
  EXPECT_EQ(PlayerError, kErrorCardNotFound);
  EXPECT_EQ(PlayerErrorText(PlayerError), "Error 11 : Sound Blaster card not found");
  // A failed init leaves neither a handler in the vector nor the initialised marker.
  EXPECT_EQ(GetVector(0x0D), vector);
  EXPECT_NE(control->initialised, kInitialisedMarker);
}

TEST(PlayerControl, PanningAlternatesInPairs) {
  BootPlayer("card=sb16");
  // The index of the last channel, not a count: eight channels are set, and the ninth entry
  // checked below stays 0.
  song->lastChannel = 7;
  PlayerSetPanning(42);
  EXPECT_EQ(std::vector<int32_t>(song->channelPan, song->channelPan + 9),
            (std::vector<int32_t>{-42, 42, 42, -42, -42, 42, 42, -42, 0}));
  // Passed as 65516 and read back as -20, which mirrors the pattern.
  PlayerSetPanning(uint16_t(-20));
  EXPECT_EQ(std::vector<int32_t>(song->channelPan, song->channelPan + 4), (std::vector<int32_t>{20, -20, -20, 20}));
  PlayerSetPanning(100);  // beyond the range: its end
  EXPECT_EQ(song->channelPan[1], 64);
}

TEST(PlayerControl, OutputModeFollowsTheCard) {
  struct Case {
    const char* profile;
    uint8_t asked, given;
    uint16_t maxRate;
  };
  // An SB16 is given 16-bit words with the stereo or mono asked for, so 0 becomes 1 and 2 becomes
  // 3. A Pro keeps the channels but drops to bytes, and an SB 2 ends at mono bytes. Only stereo on
  // the Pro lowers the top rate, since its two channels share the card's samples.
  for (Case c : {Case{"card=sb16", 0, 1, 46000}, Case{"card=sb16", 2, 3, 46000}, Case{"card=sb16", 3, 3, 46000},
                 Case{"card=sbpro", 1, 0, 21740}, Case{"card=sbpro", 3, 2, 46000}, Case{"card=sbpro", 0, 0, 21740},
                 Case{"card=sb2", 0, 2, 46000}, Case{"card=sb2", 1, 2, 46000}}) {
    SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.asked));
    BootPlayer(c.profile);
    PlayerInit();
    if (PlayerError != 0) {
      ADD_FAILURE() << "PlayerError " << PlayerError;
      continue;
    }
    uint16_t mode = c.asked;
    uint16_t minRate = 0, maxRate = 0;
    PlayerSelectOutput(mode, minRate, maxRate);
    EXPECT_EQ(mode, c.given);
    EXPECT_EQ(mix->outputMode, c.given);
    EXPECT_EQ(minRate, 8000);
    EXPECT_EQ(maxRate, c.maxRate);
  }
}

TEST(PlayerControl, MixRateIsThePlayedRateAndReportsTheStereoLimit) {
  BootPlayer("card=sbpro");
  PlayerInit();
  uint16_t mode = 0, minRate, maxRate, limited = 1;
  PlayerSelectOutput(mode, minRate, maxRate);
  PlayerSetMixRate(44100, limited);
  // Carries the limit itself and not a flag; it goes back to 0 once mono removes the limit.
  EXPECT_EQ(limited, 21740);
  EXPECT_EQ(mix->rate, 21739u);
  // Whole-number arithmetic on the rate played, not the one asked: 108695 / 500 gives 217.
  EXPECT_EQ(tickClock->tickThreshold, 21739 * 5 / (125 * 4));
  mode = 2;
  PlayerSelectOutput(mode, minRate, maxRate);
  PlayerSetMixRate(44100, limited);
  EXPECT_EQ(limited, 0);
  EXPECT_EQ(mix->rate, 43478u);
}

TEST(PlayerControl, AmplificationWithoutASongDoesNothing) {
  BootPlayer("card=sb16");
  PlayerInit();
  // A planted value: without a song neither it nor the table entry for volume 64, sample 100 may
  // change.
  mix->amplification = 7;
  PlayerSetAmplification(114);
  EXPECT_EQ(mix->amplification, 7);
  EXPECT_EQ(mix->volumeTable[64 * 256 + 100], 0);
}

TEST(PlayerControl, LoadAllocatesTheDmaBufferAsPartOfTheSong) {
  BootPlayer("card=sb16");
  dmaBufferSize = 16000;
  PlayerInit();
  // Taken after PlayerInit, so whatever that holds is not counted against the load.
  uint32_t freeBefore = MemAvail();
  PlayerLoadModule(kSong);
  ASSERT_EQ(PlayerError, 0) << PlayerErrorText(PlayerError);
  EXPECT_EQ(cycle->dmaBytes, 16000);
  EXPECT_FALSE(DmaChannel(5).masked);
  PlayerStop();
  EXPECT_EQ(MemAvail(), freeBefore);

  BootPlayer("card=sb16,heap=40K");  // room for the load's own check, not for a DMA buffer beside it
  dmaBufferSize = 16000;
  PlayerInit();
  freeBefore = MemAvail();
  PlayerLoadModule(kSong);
  EXPECT_EQ(PlayerError, kErrorNoDosMemory);
  // A load that fails half way gives back what it had already taken.
  EXPECT_EQ(MemAvail(), freeBefore);
}

TEST(PlayerControl, PlaysOnEveryCardAndStatusFollowsTheSong) {
  struct Case {
    const char* profile;
    const char* blaster;
    uint8_t mode;
    uint16_t rate;
  };
  for (Case c : {Case{"card=sb16", "BLASTER=A220 I5 D1 H5 P330 T6", 1, 44100},
                 Case{"card=sb16,irq=10,hdma=6", "BLASTER=A220 I10 D1 H6 T6", 3, 22050},
                 Case{"card=sb16,irq=2,dma=3,hdma=0", "BLASTER=A220 I2 D3 T6", 1, 32000},  // words by a byte channel
                 Case{"card=sbpro", "BLASTER=A220 I5 D1 T4", 0, 22050},
                 Case{"card=sbpro,irq=7,dma=3", "BLASTER=A220 I7 D3 T4", 2, 44100},
                 Case{"card=sb2", "BLASTER=A220 I5 D1 T3", 2, 22050}}) {
    SCOPED_TRACE(c.profile);
    BootPlayer(c.profile, c.blaster);
    // Follows the boot, which starts the machine afresh for each case.
    AddSoundSink(soundtest::CaptureSink, &soundtest::captured);
    StartSong(c.mode, c.rate);
    // StartSong cannot end this test from inside, so a start that failed is caught here and the
    // next card still gets its turn.
    if (control->replayStarted != 1) {
      ADD_FAILURE() << "replayStarted " << int(control->replayStarted);
      continue;
    }
    RunUntil(Now() + 3 * kNanosPerSecond);
    PlayerStatus status{};
    PlayerGetStatus(status);
    EXPECT_EQ(status.Playing, 1);
    EXPECT_GT(status.OrderPosition * 64 + status.Row, 8);  // rows went by: the interrupt runs the song
    EXPECT_EQ(status.LastChannel, song->lastChannel);
    // Each interrupt taken was also ended; one left in service would block its own line and those
    // below it.
    EXPECT_EQ(PicInService(), 0);
    SoundBlasterFlush();
    size_t loud = 0;
    for (int16_t s : soundtest::captured.frames) loud += s > 2000 || s < -2000;
    // More than one sample in twenty has to lie beyond 2000 either way.
    EXPECT_GT(loud, soundtest::captured.frames.size() / 20);  // music, not silence
    PlayerStop();
    PlayerShutdown();
    EXPECT_FALSE(SoundBlasterState().playing);
  }
}

TEST(PlayerControl, StopFadesInSixtyThreeStepsThenWaitsForTheBuffer) {
  BootPlayer("card=sb16");
  StartSong(1, 44100);
  // Set after StartSong, which has just set the delay to 1.
  PlayerSetFadeDelay(10);
  RunUntil(Now() + kNanosPerSecond / 2);
  // 16000 bytes are 4000 frames, 90.7 ms at 44099; rounded to 91, plus one, that is 92.
  uint32_t buffer = uint32_t(std::floor(1000.0 * 4000 / 44099 + 0.5)) + 1;  // 16000 bytes of stereo words
  ASSERT_EQ(buffer, 92u);
  Nanos start = Now();
  PlayerStop();
  Nanos took = (Now() - start) / 1'000'000;
  // At least 768 ms in all; a 64th step would bring it to 778, the bound below.
  EXPECT_GE(took, 630 + 92 + 46);  // 63 fade steps of 10 ms, the buffer, half of it again
  EXPECT_LT(took, 640 + 92 + 46);  // not 64
  EXPECT_EQ(replay->masterVolume, 64);  // given back after the fade
  EXPECT_FALSE(SoundBlasterState().playing);
  EXPECT_FALSE(loadState->songLoaded);
  EXPECT_EQ(control->replayStarted, 0);

  StartSong(1, 44100);  // a song that has ended is not faded
  RunUntil(Now() + kNanosPerSecond / 10);
  replay->songEnded = 1;
  // Neither full nor zero, so that a fade or a volume given back would show.
  replay->masterVolume = 50;
  start = Now();
  PlayerStop();
  took = (Now() - start) / 1'000'000;
  EXPECT_GE(took, 92 + 46);
  // Only the buffer and half of it again, 138 ms, with 5 ms to spare.
  EXPECT_LT(took, 92 + 46 + 5);
  EXPECT_EQ(replay->masterVolume, 50);
}

TEST(SoundInterrupt, IdleCardIsAcknowledgedAndEndedWithoutMixing) {
  BootPlayer("card=sb16,irq=10", "BLASTER=A220 I10 D1 H5");
  dmaBufferSize = 1024;
  PlayerInit();
  PlayerLoadModule(kSong);
  ASSERT_EQ(PlayerError, 0);
  // A pattern laid down after loading; if the interrupt mixed anything, some byte would no longer
  // be 0x5A.
  std::fill_n(RealPtr(cycle->dmaBuffer), cycle->dmaBytes, uint8_t(0x5A));
  bool limited;
  // The card layer is called directly, because PlayerStart would set the replay going too.
  SetRate(44100, 1, limited);
  StartOutput(1);  // the card runs, the replay does not
  RunUntil(Now() + kNanosPerSecond / 10);
  // Half of 1024 bytes is 128 stereo frames, about 2.9 ms, so some 34 blocks fit into the tenth of
  // a second.
  EXPECT_GT(SoundBlasterState().blocksPlayed, 10u);
  EXPECT_EQ(SoundBlasterState().interruptStatus, 0);  // every interrupt acknowledged
  EXPECT_EQ(PicInService(), 0);                       // and ended at both controllers
  for (uint16_t i = 0; i < cycle->dmaBytes; ++i) ASSERT_EQ(RealPtr(cycle->dmaBuffer)[i], 0x5A) << i;
}

TEST(SoundInterrupt, MidiBytesAreCapturedIntoTheRing) {
  BootPlayer("card=sb16");
  PlayerInit();
  outb(0x331, kMpuCommandUart);
  // Takes the acknowledge byte of the UART command away, so that it is not captured as MIDI.
  inb(0x330);
  for (uint8_t b : {0x90, 0x3C}) MpuReceive(b);  // MIDI input off: read and dropped
  // The value is not used; the access lets the machine deliver the pending MIDI interrupt before
  // the checks.
  inb(0x2F0);
  EXPECT_FALSE(MpuInputPending());
  // 3 is where an empty ring starts, so bytes read with input off have left no trace.
  EXPECT_EQ(midi->midiWritePosition, 3);

  replay->midiInputActive = 1;
  for (uint8_t b : {0x90, 0x3C, 0xF8, 0x64}) MpuReceive(b);  // the timing clock is dropped
  inb(0x2F0);
  EXPECT_EQ(midi->midiWritePosition, 6);
  EXPECT_EQ(midi->midiRing[3], 0x90);
  EXPECT_EQ(midi->midiRing[4], 0x3C);
  EXPECT_EQ(midi->midiRing[5], 0x64);

  // A planted state, to show that the parser is left alone until the ring overruns. From position
  // 6, 121 bytes reach 127; the next one wraps to 1 and meets the read position.
  midi->midiParserState = 5;
  for (int i = 0; i < 121; ++i) MpuReceive(0x40);  // up to position 127 and round to 1: the read position
  inb(0x2F0);
  EXPECT_EQ(midi->midiWritePosition, 127);
  EXPECT_EQ(midi->midiParserState, 5);
  MpuReceive(0x41);
  inb(0x2F0);
  EXPECT_EQ(midi->midiWritePosition, 1);
  EXPECT_EQ(midi->midiParserState, kMidiParserStart);  // overrun: the parser starts again
  EXPECT_EQ(PicInService(), 0);
}

TEST(PlayerControl, MidiInputSwitchesTheMpuAndHaltsTheSong) {
  BootPlayer("card=sb16");
  StartSong(1, 44100);
  RunUntil(Now() + kNanosPerSecond / 4);
  PlayerSetMidiInput(1);
  EXPECT_EQ(replay->midiInputActive, 1);
  EXPECT_EQ(replay->replayHalted, 1);
  // The volume is back at its full value although the song has been silenced.
  EXPECT_EQ(replay->masterVolume, 64);
  EXPECT_TRUE(MpuInUartMode());
  // Back at its starting position, so input begins with an empty ring.
  EXPECT_EQ(midi->midiWritePosition, 3);
  EXPECT_EQ(mix->voice[0].active, 0);
  PlayerSetMidiInput(0);
  EXPECT_EQ(replay->midiInputActive, 0);
  // Switching input off lets the halted song go on and takes the MPU out of UART mode.
  EXPECT_EQ(replay->replayHalted, 0);
  EXPECT_FALSE(MpuInUartMode());
  PlayerStop();
}

}  // namespace
