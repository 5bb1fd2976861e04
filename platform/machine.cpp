/*
 * Brings up the virtual PC by resetting its pieces in a fixed order, and points the calling
 * thread's state pointers at another Machine on request. Boot works through those thread-local
 * pointers, so a MachineBinding made beforehand decides which machine is reset.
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
namespace {
Profile programProfile;  // the program's own machine; a library player binds its own
}  // namespace
constinit thread_local Profile* machineProfile = &programProfile;

void Boot(const Profile& profile, TimeMode mode) {
  *machineProfile = profile;
  // Memory comes first because later resets write into it: EmsReset fills the page frame and pokes
  // the device name. Clock and ports precede KeyboardReset, which claims ports and adds an event
  // source.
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
  DosReset(blaster ? "" : DefaultBlaster(profile));
  EmsReset(profile.emsBytes);
  XmsReset(profile.xmsBytes);
  HeapReset(profile.heapBytes);
  RuntimeReset();
}

// Pairs each thread-local pointer with its member of m, which must outlive the binding. A piece
// left out here would keep using the previously bound state.
MachineBinding::MachineBinding(Machine& m)
    : profile_(machineProfile, m.profile), memory_(memory, m.memory), cpu_(cpu, m.cpu), clock_(clock, m.clock),
      ports_(ports, m.ports), pic_(pic, m.pic), pit_(pit, m.pit), keyboard_(keyboard, m.keyboard), vga_(vga, m.vga),
      dma_(dma, m.dma), soundBlaster_(sb, m.soundBlaster), mpu_(mpu, m.mpu), dos_(dos, m.dos), ems_(ems, m.ems),
      xms_(xms, m.xms), heap_(heap, m.heap), runtime_(runtime, m.runtime) {}

const Profile& MachineProfile() { return *machineProfile; }

bool ChooseProfile(const std::string& option, Profile& profile, std::string& error) {
  std::string text = option;
  if (text.empty()) {
    const char* env = std::getenv("QUORV_MACHINE");
    text = env ? env : "";
  }
  auto parsed = ParseProfile(text, error);
  // The caller's profile is left untouched when parsing fails.
  if (!parsed) return false;
  profile = *parsed;
  return true;
}

}  // namespace platform
