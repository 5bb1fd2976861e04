// The whole virtual PC: Boot puts every piece in its power-on state for a profile, as a test or a
// program needs it before it starts.
#pragma once

#include <string>

#include "platform/bound.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/dma.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mpu401.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/profile.h"
#include "platform/runtime.h"
#include "platform/soundblaster.h"
#include "platform/vga.h"
#include "platform/xms.h"

namespace platform {

inline constexpr InMachine<Profile, [](auto& m) -> auto& { return m.profile; }> machineProfile{};

// Every piece's state of one virtual PC, as it powers on; the one bound to the calling thread is the
// one its pieces work on.
struct Machine {
  Profile profile;
  MemoryState memory;
  CpuState cpu;
  ClockState virtualClock;
  PortsState ports;
  PicState pic;
  PitState pit;
  KeyboardState keyboard;
  VgaState vga;
  DmaState dma;
  SoundBlasterBoard soundBlaster;
  MpuState mpu;
  DosState dos;
  EmsBoard ems;
  XmsDriver xms;
  HeapState heap;
  RuntimeState runtime;
};

void Boot(const Profile& profile, TimeMode mode);

// The profile from --machine if given, else from QUORV_MACHINE, else the defaults; false with a
// one-line error when the text cannot be parsed.
bool ChooseProfile(const std::string& option, Profile& profile, std::string& error);

}  // namespace platform
