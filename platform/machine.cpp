/*
 * Brings the virtual PC bound to the calling thread to its power-on state and chooses the profile
 * for it. Boot sets up memory, clock sources and ports before the devices, because device resets
 * claim ports, add event sources and write into memory.
 */
#include "platform/machine.h"

#include <cstdlib>

#include "platform/bios.h"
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
#include "platform/runtime.h"
#include "platform/soundblaster.h"
#include "platform/vga.h"
#include "platform/xms.h"

namespace platform {
constinit thread_local Bound bound;

void Boot(const Profile& profile, TimeMode mode) {
  *machineProfile = profile;
  // This replaces the whole memory buffer, so anything a piece wrote there earlier would be lost.
  MemoryReset(profile.xmsBytes);
  CpuReset(profile.v86);
  ClockSourcesReset(mode);
  PortsReset();
  PicReset();
  PitReset();
  KeyboardReset();
  VgaReset();
  DmaReset();
  SoundBlasterReset(profile);
  Mpu401Reset(profile);
  BiosReset();
  const char* blaster = std::getenv("BLASTER");
  // The setting derived from the profile is passed on only when the host environment has no
  // BLASTER variable.
  DosReset(blaster ? "" : DefaultBlaster(profile));
  EmsReset(profile.emsBytes);
  XmsReset(profile.xmsBytes);
  HeapReset(profile.heapBytes);
  RuntimeReset();
}

bool ChooseProfile(const std::string& option, Profile& profile, std::string& error) {
  std::string text = option;
  if (text.empty()) {
    const char* env = std::getenv("QUORV_MACHINE");
    text = env ? env : "";
  }
  auto parsed = ParseProfile(text, error);
  if (!parsed) return false;
  // Assigned only after a successful parse, so on failure the caller's profile is unchanged.
  profile = *parsed;
  return true;
}

}  // namespace platform
