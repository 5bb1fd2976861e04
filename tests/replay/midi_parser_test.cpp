// The MIDI parser on songs loaded by the player: bytes arrive through the MPU-401 and the sound
// interrupt's capture, and each MidiPoll stands for one mixing call. The card does not play, so
// voices stay as the events leave them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/mpu401.h"
#include "platform/ports.h"
#include "player/control/cycle.h"
#include "player/control/player.h"
#include "player/control/sound_interrupt.h"
#include "player/mix/mixer.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "player/replay/states.h"
#include "player/replay/tick_clock.h"
#include "sample_files.h"
#include "xm_fixture.h"

namespace {

using namespace zrv;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kUnclaimedPort = 0x2F0;  // any port access lets pending interrupts in

class MidiParser : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
    PlayerStateReset();
    PlayerInit();
    ASSERT_EQ(PlayerError, 0);
  }

  // Loads the file, sets the output as a host does and switches MIDI input on; the replay starts
  // as PlayerStart would start it, without the card.
  void Start(const Bytes& file, const std::string& name) {
    PlayerLoadModule(xmfix::WriteTemp(file, name));
    ASSERT_EQ(PlayerError, 0) << PlayerErrorText(PlayerError);
    uint16_t mode = 1, minRate, maxRate, limited;
    PlayerSelectOutput(mode, minRate, maxRate);
    PlayerSetMixRate(44100, limited);
    PlayerSetMasterVolume(64);
    PlayerSetMidiInput(1);
    ResetReplayState();
  }
  // A one-shot 8-bit WAV: 32 channels, and no voice ends while nothing is mixed.
  void StartWav() { Start(samplefix::Build(samplefix::Wav{}), "sample.wav"); }

  // Bytes from the cable, each taken into the ring by the sound interrupt.
  static void Send(const Bytes& bytes) {
    for (uint8_t b : bytes) platform::MpuReceive(b);
    platform::inb(kUnclaimedPort);
  }
  // A message and what comes before it: after a note the parser first meets the new status byte
  // and stops, so a message that follows a note plays at the second mixing call.
  static void Play(const Bytes& bytes) {
    Send(bytes);
    MidiPoll();
    MidiPoll();
  }
  static bool Sounding(int c) { return mix->voice[c].active != 0; }
  static int Voices() {
    int n = 0;
    for (int c = 0; c < kMaxChannels; ++c) n += Sounding(c);
    return n;
  }
  static uint8_t VoiceOf(uint8_t key) { return midiInput->keyVoice[key]; }
};

TEST_F(MidiParser, NoteOnStartsAVoiceAndBothNoteOffsStopIt) {
  struct Case {
    const char* what;
    Bytes off;
  };
  for (const Case& c : {Case{"note off", {0x80, 60, 64}}, Case{"note on with velocity 0", {0x90, 60, 0}}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    StartWav();
    Play({0x90, 60, 101});
    EXPECT_TRUE(Sounding(0));
    EXPECT_EQ(VoiceOf(60), 0);
    EXPECT_EQ(replay->channel[0].note, 48);
    EXPECT_EQ(replay->channel[0].channelVolume, 51);  // (101 + 1) >> 1
    EXPECT_EQ(Voices(), 1);
    Play(c.off);
    EXPECT_FALSE(Sounding(0));
    EXPECT_EQ(VoiceOf(60), kNoVoice);
  }
}

TEST_F(MidiParser, RunningStatusPlaysTwoNotesInOneCallAndANewStatusWaits) {
  StartWav();
  Send({0x90, 60, 100, 64, 100, 0x90, 67, 100});
  MidiPoll();
  EXPECT_TRUE(Sounding(0) && Sounding(1));
  EXPECT_EQ(VoiceOf(60), 0);
  EXPECT_EQ(VoiceOf(64), 1);
  EXPECT_EQ(Voices(), 2);  // the third note has a status byte of its own: next call
  MidiPoll();
  EXPECT_EQ(VoiceOf(67), 2);
  EXPECT_EQ(Voices(), 3);
}

TEST_F(MidiParser, ThePedalHoldsReleasedKeysUntilItComesUp) {
  StartWav();
  for (const Bytes& b : {Bytes{0x90, 60, 100}, Bytes{0xB0, 64, 127}, Bytes{0x80, 60, 0}}) Play(b);
  EXPECT_TRUE(Sounding(0));
  EXPECT_EQ(midiInput->sustainHeld[0], 1);
  EXPECT_EQ(VoiceOf(60), 0);
  // Pressed again under the pedal, the key sounds anew on its own channel; the pedal then releases
  // the old note only.
  Play({0x90, 60, 90});
  EXPECT_EQ(VoiceOf(60), 1);
  Play({0xB0, 64, 0});
  EXPECT_FALSE(Sounding(0));
  EXPECT_TRUE(Sounding(1));
  EXPECT_EQ(VoiceOf(60), 1);
  Play({0x80, 60, 0});
  EXPECT_FALSE(Sounding(1));
}

TEST_F(MidiParser, TheVolumeControllerSetsTheMasterVolume) {
  StartWav();
  struct Case {
    Bytes bytes;
    uint8_t masterVolume;
  };
  for (const Case& c : {Case{{0xB0, 7, 127}, 64}, Case{{0xB3, 7, 0}, 0}, Case{{0xB0, 7, 64}, 32},
                        Case{{0xB0, 7, 127, 7, 10}, 5},  // running status: both in one call
                        Case{{0xB0, 7, 0x90}, 5}}) {     // a status byte for the value is dropped
    Play(c.bytes);
    EXPECT_EQ(replay->masterVolume, c.masterVolume);
  }
}

// An XM whose patterns use instruments 0 and 1 of three: a program change to instrument 2 is ignored.
TEST_F(MidiParser, ProgramChangesTakeOnlyUsedInstruments) {
  xmfix::Module m;
  for (int i = 0; i < 3; ++i) {
    xmfix::Instrument ins;
    xmfix::Sample s;
    s.data.assign(200, 1);
    s.volume = uint8_t(10 + i);
    ins.samples.push_back(s);
    m.instruments.push_back(ins);
  }
  m.patterns[0].data = {0x83, 49, 2, 0x83, 49, 1};  // row 0: XM instruments 2 and 1 (0-based 1 and 0)
  Start(xmfix::Build(m), "three.xm");
  EXPECT_EQ(midiInput->midiProgram[0], 0);  // the first used instrument
  EXPECT_EQ(midiInput->midiProgram[15], 0);
  Play({0xC0, 2});
  EXPECT_EQ(midiInput->midiProgram[0], 0);
  Play({0xC5, 1});
  EXPECT_EQ(midiInput->midiProgram[5], 1);
  EXPECT_EQ(midiInput->midiProgram[0], 0);
  Play({0x95, 60, 127});
  EXPECT_EQ(replay->channel[0].instrument, 1);
  EXPECT_EQ(replay->channel[0].channelVolume, 64);  // the velocity as a volume-column byte
  Play({0x90, 60, 1});
  EXPECT_EQ(replay->channel[1].instrument, 0);
  EXPECT_EQ(replay->channel[1].channelVolume, 1);
}

TEST_F(MidiParser, KeysPlayNotesTwelveBelow) {
  StartWav();
  struct Case {
    uint8_t key;
    int note;  // -1: no note
  };
  int channel = 0;
  for (Case c : {Case{0, -1}, Case{11, 0}, Case{12, 0}, Case{60, 48}, Case{107, 95}, Case{127, 95}}) {
    SCOPED_TRACE(int(c.key));
    Play({0x90, c.key, 100});
    if (c.note < 0) {
      EXPECT_EQ(Voices(), 0);
      EXPECT_EQ(VoiceOf(c.key), kNoVoice);
      continue;
    }
    EXPECT_EQ(VoiceOf(c.key), channel);
    EXPECT_EQ(replay->channel[channel].note, c.note);
    ++channel;
  }
}

TEST_F(MidiParser, The33rdNoteTakesTheVoiceWithTheMostNoteOnsSinceItsOwn) {
  StartWav();
  Bytes chord = {0x90};
  for (uint8_t key = 30; key < 62; ++key) chord.insert(chord.end(), {key, 100});
  Send(chord);
  MidiPoll();
  ASSERT_EQ(Voices(), 32);
  EXPECT_EQ(midiInput->voiceAge[0], 32);
  EXPECT_EQ(midiInput->voiceAge[31], 1);
  Play({0x90, 62, 100});
  EXPECT_EQ(VoiceOf(62), 0);
  EXPECT_EQ(midiInput->voiceAge[0], 1);
  Play({0x90, 63, 100});
  EXPECT_EQ(VoiceOf(63), 1);
  Play({0x80, 30, 0});  // the displaced key: its channel plays key 62 now
  EXPECT_TRUE(Sounding(0));
  EXPECT_EQ(VoiceOf(30), kNoVoice);
  EXPECT_EQ(VoiceOf(62), 0);
}

TEST_F(MidiParser, ARingOverrunStartsTheParserAgainAtTheNextStatusByte) {
  StartWav();
  Send({0x90, 60});
  MidiPoll();
  ASSERT_EQ(midi->midiParserState, kMidiWaitVelocity);
  // 126 bytes unread: the write position comes round to the read position. Read on from where it
  // stood, the first 0x40 would be the velocity of key 60.
  Bytes flood(123, 0x40);
  flood.insert(flood.end(), {0x90, 62, 100});
  Send(flood);
  EXPECT_EQ(midi->midiWritePosition, midi->midiReadPosition);
  EXPECT_EQ(midi->midiParserState, kMidiWaitStatus);
  MidiPoll();
  EXPECT_EQ(VoiceOf(60), kNoVoice);
  EXPECT_EQ(VoiceOf(62), 0);
  EXPECT_EQ(Voices(), 1);
}

TEST_F(MidiParser, RealTimeBytesAndOtherMessagesAreSkipped) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool plays;  // key 60
  };
  const Case cases[] = {
      {"timing clock and active sensing inside a note", {0x90, 0xF8, 60, 0xFE, 100}, true},
      {"a system exclusive message before it", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x90, 60, 100}, true},
      {"a pitch bend before it", {0xE0, 0x00, 0x40, 0x90, 60, 100}, true},
      {"another controller before it", {0xB0, 1, 0x40, 0x90, 60, 100}, true},
      {"a status byte where the velocity belongs", {0x90, 60, 0x90, 62, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    StartWav();
    Send(c.bytes);
    for (int call = 0; call < 3; ++call) MidiPoll();
    EXPECT_EQ(VoiceOf(60) != kNoVoice, c.plays);
    EXPECT_EQ(Voices(), c.plays ? 1 : 0);
  }
}

// A looping XI instrument whose notes fade out after their key off.
Bytes FadingInstrument() {
  samplefix::Xi x;
  samplefix::XiSample s;
  s.data.assign(2000, 0);
  s.data[0] = 50;
  s.type = 1;
  s.loopStart = 0;
  s.loopLength = 2000;
  x.samples = {s};
  x.volumeType = 1;
  x.volumePoints = 2;
  x.volumeEnvelope = samplefix::Envelope({{0, 64}, {100, 64}});
  x.fadeout = 4096;
  return samplefix::Build(x);
}

// The voice update frees a released voice once it is silent, so that a later note can take it.
TEST_F(MidiParser, AReleasedInstrumentNoteFadesAndFreesItsVoice) {
  Start(FadingInstrument(), "fading.xi");
  Play({0x90, 60, 127});
  ASSERT_TRUE(Sounding(0));
  Play({0x80, 60, 0});
  EXPECT_TRUE(Sounding(0));
  EXPECT_EQ(replay->channel[0].keyReleased, 1);
  int ticks = 0;
  while (Sounding(0) && ticks < 100) {
    ReplayTick();  // halted: only the voice update
    ++ticks;
  }
  EXPECT_EQ(ticks, 17);  // 65536 / 4096 steps of fade, silent on the 17th tick
}

// 32 notes released together by the pedal still fade: all busy, none with a note-on since the
// release, so the next note takes the highest-numbered channel.
TEST_F(MidiParser, AmongEquallyOldVoicesTheHighestNumberedIsTaken) {
  Start(FadingInstrument(), "fading.xi");
  Bytes on = {0x90}, off = {0x80};
  for (uint8_t key = 30; key < 62; ++key) {
    on.insert(on.end(), {key, 100});
    off.insert(off.end(), {key, 0});
  }
  for (const Bytes& b : {on, Bytes{0xB0, 64, 127}, off, Bytes{0xB0, 64, 0}}) Play(b);
  ASSERT_EQ(Voices(), 32);
  for (int c = 0; c < 32; ++c) {
    EXPECT_EQ(midiInput->voiceAge[c], 0) << c;
    EXPECT_EQ(replay->channel[c].keyReleased, 1) << c;
  }
  Play({0x90, 80, 100});
  EXPECT_EQ(VoiceOf(80), 31);
  EXPECT_EQ(replay->channel[31].keyReleased, 0);
}

}  // namespace
