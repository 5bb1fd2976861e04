// Samples in extended memory: the XMS driver calls, the processor-mode test, flat access and the
// copy from conventional memory to a 32-bit linear address.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"

namespace zrv {

struct MemStates;  // the block this layer's states live in

struct XmsStore {
  bool present = false;
  platform::FarPtr entry{};  // XmsEntry: the driver's far entry point
  uint8_t error = 0;         // XmsError: code of the last failed allocate, free or query
  uint16_t handle = 0;       // XmsHandle: the song's single block
  uint32_t base = 0;         // XmsBase: its linear address once locked
  uint32_t cursor = 0;       // XmsCursor: running write address for samples, then patterns
};
inline constexpr platform::InPlayer<XmsStore, MemStates, [](auto& s) -> auto& { return s.xms; }> xms{};

bool XmsDetect();
uint16_t XmsQueryFree();  // largest free block in KB
uint16_t XmsAllocate(uint16_t kb);
uint32_t XmsLock(uint16_t handle);
void XmsUnlock(uint16_t handle);
void XmsFree(uint16_t handle);
void XmsEnableA20();

// A protected-mode memory manager runs the program in virtual-8086 mode.
bool InV86Mode();
// Gives the data segments 4 GB limits, so 32-bit offsets reach extended memory.
void EnableFlatAccess();
void CopyToLinear(platform::FarPtr source, uint32_t destination, uint32_t count);

}  // namespace zrv
