// Runs with interrupts disabled from entry to return (the processor enters it so and it never
// enables them), so the whole refill and every replayer tick in it happen before the card's
// interrupt is ended at the controller.
#include "player/control/sound_interrupt.h"

#include "platform/ports.h"
#include "player/card/card.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/control/player.h"
#include "player/replay/replay.h"

namespace zrv {

namespace {

constexpr uint8_t kMixerIrqStatus = 0x82;
constexpr uint8_t kStatusDma8 = 0x01;
constexpr uint8_t kStatusDma16 = 0x02;
constexpr uint8_t kStatusMpu = 0x04;
constexpr uint8_t kLastMidiByte = 0xF7;  // 0xF8..0xFF are real-time messages: dropped

uint16_t NextRingPosition(uint16_t position) { return position == kMidiRingBytes - 1 ? 1 : uint16_t(position + 1); }

void CaptureMidiByte() {
  uint8_t byte = platform::inb(card->mpuPort);
  if (!replay->midiInputActive || byte > kLastMidiByte) return;
  midi->midiRing[midi->midiWritePosition] = byte;
  midi->midiWritePosition = NextRingPosition(midi->midiWritePosition);
  if (midi->midiWritePosition == midi->midiReadPosition) midi->midiParserState = kMidiParserStart;  // overrun
}

}  // namespace

void SoundInterrupt(platform::Registers&) {
  bool dspInterrupt = true;  // without the status register every interrupt is the DSP's
  if (card->statusRegisterPresent) {
    platform::outb(uint16_t(card->cardBase + kMixerIndexPort), kMixerIrqStatus);
    uint8_t status = platform::inb(uint16_t(card->cardBase + kMixerDataPort));
    if (status & kStatusMpu) CaptureMidiByte();
    dspInterrupt = status & (kStatusDma8 | kStatusDma16);
  }
  if (dspInterrupt) {
    if (control->replayStarted) {
      SetHalfPointers();
      MixHalf();
    }
    platform::inb(card->ackPort);
  }
  SendEndOfInterrupt(card->irqLine);
}

}  // namespace zrv
