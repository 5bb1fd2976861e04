#include "player/mem/xms_store.h"

#include <algorithm>
#include <cstring>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "player/mem/states.h"

namespace zrv {

namespace {

constexpr uint8_t kMultiplexVector = 0x2F;

platform::Registers XmsCall(uint8_t function, uint16_t dx) {
  platform::Registers r;
  r.setAh(function);
  r.dx = dx;
  // The driver is entered by a far call; the virtual processor enters native code one way only.
  platform::CallInterruptCode(xms->entry, r);
  return r;
}

bool XmsOk(const platform::Registers& r) {
  if (r.ax != 0) return true;
  xms->error = r.bl();
  return false;
}

}  // namespace

bool XmsDetect() {
  *xms = XmsStore{};
  platform::Registers r;
  r.ax = 0x4300;
  platform::Intr(kMultiplexVector, r);
  if (r.al() != 0x80) return false;
  r = {};
  r.ax = 0x4310;
  platform::Intr(kMultiplexVector, r);
  xms->entry = {r.es, r.bx};
  xms->present = true;
  return true;
}

uint16_t XmsQueryFree() {
  platform::Registers r = XmsCall(0x08, 0);
  if (r.bl() != 0) xms->error = r.bl();
  return r.ax;
}

uint16_t XmsAllocate(uint16_t kb) {
  platform::Registers r = XmsCall(0x09, kb);
  return XmsOk(r) ? r.dx : 0;
}

uint32_t XmsLock(uint16_t handle) {
  platform::Registers r = XmsCall(0x0C, handle);
  return XmsOk(r) ? uint32_t(r.dx) << 16 | r.bx : 0;
}

void XmsUnlock(uint16_t handle) { XmsOk(XmsCall(0x0D, handle)); }
void XmsFree(uint16_t handle) { XmsOk(XmsCall(0x0A, handle)); }
void XmsEnableA20() { XmsCall(0x05, 0); }

bool InV86Mode() { return platform::VirtualMode(); }

// Protected mode is entered only for the moment the segment registers take the 4 GB descriptor.
void EnableFlatAccess() {
  platform::Cli();
  platform::EnableFlatAccess();
  platform::Sti();
}

void CopyToLinear(platform::FarPtr source, uint32_t destination, uint32_t count) {
  XmsEnableA20();
  uint8_t* to = platform::LinearPtr(destination, count);
  // The source offset wraps inside its segment, as a 16-bit offset register does.
  uint32_t first = std::min<uint32_t>(count, 0x10000 - source.offset);
  std::memcpy(to, platform::RealPtr(source), first);
  if (first < count) std::memcpy(to + first, platform::RealPtr({source.segment, 0}), count - first);
}

}  // namespace zrv
