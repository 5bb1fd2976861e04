// The player control operations. They run in the main program and mostly set values that the card's
// interrupt picks up; the stop and the MIDI switch-over wait for that interrupt to do its part.
#include <algorithm>
#include <cmath>

#include "platform/memory.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/load/formats.h"
#include "player/control/mix_timeline.h"
#include "player/control/player.h"
#include "player/control/sound_interrupt.h"
#include "player/mem/dos_services.h"
#include "player/mix/mixer.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"

namespace zrv {

namespace {

constexpr uint8_t kMaxPan = 64;
constexpr uint8_t kFullVolume = 64;

// PlayerInit writes the marker only after the card was detected and its interrupt installed, so
// true implies that both succeeded.
bool Initialised() { return control->initialised == kInitialisedMarker; }

void RecomputeStatusRegister() {
  // This flag decides whether stop, shutdown and the MIDI switch-over touch the MPU-401 at all.
  card->statusRegisterPresent = Initialised() && Family() == CardFamily::Sb16;
}

// Lowers the master volume one step per fadeDelay ms (1 goes straight to 0, so 64 takes 63 waits)
// while the interrupt keeps mixing; true when it faded, so that the caller restores saved.
bool FadeOut(uint8_t& saved) {
  if (!PlayerIsPlaying()) return false;
  saved = replay->masterVolume;
  do {
    // A volume already at 0 stays there and costs one wait; from 3 it goes to 2, then through 1 to
    // 0, in two waits.
    if (replay->masterVolume > 0) --replay->masterVolume;
    if (replay->masterVolume == 1) replay->masterVolume = 0;
    DelayUnits(control->fadeDelay);
  } while (replay->masterVolume != 0);
  return true;
}

// The playing time of the whole DMA buffer in ms, rounded, plus 1.
uint32_t BufferMilliseconds() {
  // With 4-byte frames, 4096 bytes are 1024 frames, which at 44100 Hz last 23.2 ms and give 24.
  uint32_t frames = cycle->dmaBytes / OutputFrameBytes();
  if (mix->rate == 0) return 1;
  return uint32_t(std::floor(1000.0 * frames / mix->rate + 0.5)) + 1;
}

// The mode the card can play of the one asked for. A DSP 2 has no stereo: it always plays 8-bit mono.
uint8_t AdaptMode(uint8_t mode) {
  switch (Family()) {
    // StartOutput only issues the 16-bit command on this family, so the 8-bit modes move to their
    // 16-bit counterparts.
    case CardFamily::Sb16: return mode == 0 ? 1 : mode == 2 ? 3 : mode;
    case CardFamily::SbPro: return mode == 1 ? 0 : mode == 3 ? 2 : mode;
    case CardFamily::Sb2: return 2;
  }
  return mode;
}

}  // namespace

// After a successful PlayerInit, PlayerShutdown must come first: this clears both the marker and
// the saved vector, without which the old handler can no longer be put back.
void PlayerStateReset() {
  *control = ControlState{};
  dmaBufferSize = kDefaultDmaBufferSize;
  CardReset();
  CycleReset();
  *tickClock = TickClockState{};
  *timeline = Timeline{};
  MixReset();
  ReplayReset();
  MidiRingReset();
  MidiStateReset();
  *loadState = LoadState{};
  PlayerError = 0;
}

void PlayerInit() {
  replay->replayHalted = 1;
  // A second installation would save SoundInterrupt itself as the old vector and lose the real
  // one.
  if (Initialised()) return;
  PlayerError = 0;
  DetectCard();
  if (PlayerError) return;
  InstallInterrupt(card->irqLine, SoundInterrupt);
  control->initialised = kInitialisedMarker;
  RecomputeStatusRegister();
}

void PlayerSelectOutput(uint16_t& outputMode, uint16_t& minRate, uint16_t& maxRate) {
  // Any value above 3 is taken as 16-bit stereo before adapting, so 7 becomes 1 on a DSP 4 and 0
  // on a Pro.
  uint8_t mode = AdaptMode(outputMode > 3 ? 1 : uint8_t(outputMode));
  if (Initialised() && Family() != CardFamily::Sb16) SetOutputForm(mode);
  mix->outputMode = mode;
  outputMode = mode;
  minRate = kMinMixRate;
  maxRate = outputMode == 0 ? uint16_t(kProPlainStereoLimit) : kMaxMixRate;
}

void PlayerSetMixRate(uint32_t rate, uint16_t& limitedRate) {
  limitedRate = 0;
  if (!Initialised()) return;
  bool limited = false;
  // The rate depends on the output mode, so PlayerSelectOutput belongs before this call. On a Pro
  // in 8-bit stereo, 22050 is lowered to 21740 and the time constant really gives 21739.
  uint32_t played = SetRate(rate, mix->outputMode, limited);
  if (limited) limitedRate = uint16_t(kProPlainStereoLimit);
  SetTickThreshold(played);
  tickClock->cardRate = card->playedRate;
}

void PlayerSetInterpolation(uint16_t on) { mix->interpolationEnabled = uint8_t(on); }

void PlayerGetStatus(PlayerStatus& s) {
  // The assignment below replaces the whole record, so the caller's value of this field is carried
  // across it.
  uint16_t unwritten = s.Unwritten26;
  const FormatRow& format = SongFormat();
  s = PlayerStatus{
      replay->orderPosition, song->orders[replay->orderPosition], replay->row, replay->speed, replay->tempo,
      song->lastChannel, uint16_t(replay->songEnded ? 0 : 1), cycle->dmaHalf, song->lastOrder,
      uint16_t(song->patternCount), song->instrumentCount, uint16_t(BytesPastFileEnd() > 8), 0, unwritten,
      uint16_t(!song->samplesTruncated ? 0 : song->isSampleFile ? 1 : 2), song->patternsDamaged,
      format.s3mChannels,
      song->usedInstrumentCount, song->loadedPatternCount, song->sampleSlotCount, song->linearFrequencies,
      uint16_t(format.ownSamples ? song->sampleCount : song->usedInstrumentCount), song->isSampleFile};
}

void PlayerSetAmplification(uint16_t value) {
  // Without a song the value is dropped, not kept for the next load.
  if (!loadState->songLoaded) return;  // the volume table exists only with a song
  mix->amplification = value;
  if (!song->all16Bit) AskVolumeTable();
}

void PlayerSetSongEndMode(uint16_t mode) { replay->songEndMode = uint8_t(mode); }
void PlayerSetFilter(uint16_t on) { mix->filterEnabled = uint8_t(on); }
void PlayerSetFilterPasses(uint16_t count) { mix->filterPasses = uint8_t(count); }

// Pans beyond the range are taken to its ends.
void PlayerSetPanning(uint16_t p) { SetAlternatingPans(std::clamp<int32_t>(int8_t(p), -kMaxPan, kMaxPan)); }

void PlayerSetFadeDelay(uint16_t ms) { control->fadeDelay = ms; }
void PlayerSetMasterVolume(uint16_t volume) { replay->masterVolume = uint8_t(volume); }
void PlayerSetRules(uint16_t tracker) { control->trackerRules = tracker != 0; }

void PlayerStart() {
  // dmaBytes is 0 as long as no DMA buffer has been set up.
  if (!loadState->songLoaded || !Initialised() || cycle->dmaBytes == 0) return;
  control->replayStarted = 1;
  ResetReplayState();
  RecomputeStatusRegister();
  if (mix->outputMode != AdaptMode(mix->outputMode)) {  // the host skipped PlayerSelectOutput
    uint16_t mode = mix->outputMode, minRate, maxRate;
    PlayerSelectOutput(mode, minRate, maxRate);
  }
  bool wide = mix->outputMode == 1 || mix->outputMode == 3;
  // The card reads the buffer before the first refill, so it must hold silence: 0 for signed
  // 16-bit samples, the midpoint 0x80 for 8-bit ones.
  std::fill_n(platform::RealPtr(cycle->dmaBuffer), cycle->dmaBytes, uint8_t(wide ? 0x00 : 0x80));
  cycle->dmaHalf = 0;
  if (!replay->midiInputActive) replay->replayHalted = 0;
  // Interrupts follow from here on, so the replay state, the buffer and the current half must be
  // ready before it.
  StartOutput(mix->outputMode);
}

void PlayerStop() {
  if (card->statusRegisterPresent && replay->midiInputActive) {
    PlayerSetMidiInput(0);
    // Switching MIDI input off has just let the replay run again, so it is halted once more.
    replay->replayHalted = 1;
  }
  if (control->replayStarted) {
    uint8_t saved = 0;
    bool faded = FadeOut(saved);
    replay->replayHalted = 1;
    uint32_t d = BufferMilliseconds();
    DelayUnits(d);  // the faded-out signal reaches the card
    StopOutput();
    DelayUnits(d / 2);
    // Restored only after the output has stopped, so the jump back in volume is not heard.
    if (faded) replay->masterVolume = saved;
  }
  // The DMA buffer is one of the song's blocks, so the song may go only once the card no longer
  // reads it.
  if (loadState->songLoaded) PlayerFreeModule();
  loadState->songLoaded = false;
  control->replayStarted = 0;
}

// Neither stops the output nor frees the song; PlayerStop does that and belongs before it.
void PlayerShutdown() {
  if (!Initialised()) return;
  replay->midiInputActive = 0;
  if (card->statusRegisterPresent) MpuReset();
  RemoveInterrupt(card->irqLine);
}

// Tells only that the song has not ended, not that the card is playing.
bool PlayerIsPlaying() { return replay->songEnded == 0; }

void PlayerSetMidiInput(uint16_t on) {
  if (uint8_t(on) == 0) {
    replay->midiInputActive = 0;
    PlayerSilenceVoices();
    if (card->statusRegisterPresent) MpuReset();
    replay->replayHalted = 0;
    return;
  }
  // The replay is halted first so that the song starts no new notes during the switch-over.
  replay->replayHalted = 1;
  if (!loadState->songLoaded) {
    replay->midiInputActive = 1;
    return;
  }
  if (control->replayStarted) {
    uint8_t saved = 0;
    bool faded = FadeOut(saved);
    // Silenced while the volume is still down, so restoring it does not bring the song's old notes
    // back.
    PlayerSilenceVoices();
    if (faded) replay->masterVolume = saved;
  }
  // Input stays off while the ring and the MIDI state are cleared, and is turned on only when both
  // are fresh.
  replay->midiInputActive = 0;
  MidiRingReset();
  MidiInputReset();
  // Otherwise MIDI notes would be scaled by whatever global volume the song had last set.
  replay->globalVolume = kFullVolume;
  for (ChannelState& ch : replay->channel) ch.noteGlobalVolume = kFullVolume;
  replay->midiInputActive = 1;
  if (card->statusRegisterPresent) MpuUartMode();
}

void PlayerSilenceVoices() {
  for (Voice& v : mix->voice) {
    v.volumeMono = v.volumeLeft = v.volumeRight = 0;
    v.active = 0;
  }
}

}  // namespace zrv
