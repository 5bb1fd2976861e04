// The service of the card's interrupt: MIDI bytes from the MPU-401 into the ring, the refill of the
// half the card has just played, the DSP's acknowledge and the end of interrupt.
#pragma once

#include <cstdint>

#include "platform/cpu.h"

namespace zrv {

constexpr int kMidiRingBytes = 128;  // positions 1..127 are used, 0 never
constexpr uint8_t kMidiParserStart = 1;

struct MidiRing {
  uint8_t midiRing[kMidiRingBytes] = {};
  uint16_t midiWritePosition = 3;
  uint16_t midiReadPosition = 1;
  uint8_t midiParserState = kMidiParserStart;
};
extern constinit thread_local MidiRing* midi;

void MidiRingReset();  // empty but for one zero byte, as switching MIDI input on leaves it

void SoundInterrupt(platform::Registers& regs);

}  // namespace zrv
