// The ROM BIOS services the programs rely on: the timer interrupt (08h) with its tick count in the
// BIOS data area and its call of the user tick interrupt (1Ch), and the video mode set (INT 10h).
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace platform {

constexpr FarPtr kBiosTickCount{0x0040, 0x006C};  // dword, ticks since midnight
constexpr FarPtr kBiosMidnightFlag{0x0040, 0x0070};
constexpr FarPtr kBiosVideoMode{0x0040, 0x0049};
constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kUserTickVector = 0x1C;
constexpr uint8_t kVideoVector = 0x10;

void BiosReset();
FarPtr BiosUserTickStub();  // the handler INT 1Ch holds at boot: an IRET

// INT 10h function 00h.
void BiosSetVideoMode(uint8_t mode);

}  // namespace platform
