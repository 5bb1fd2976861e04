// The service of the card's interrupt: MIDI bytes from the MPU-401 into the ring, the refill of the
// half the card has just played, the DSP's acknowledge and the end of interrupt.
#pragma once

#include <cstdint>

#include "platform/cpu.h"
#include "player/replay/midi.h"

namespace zrv {

void SoundInterrupt(platform::Registers& regs);

}  // namespace zrv
