/*
 * Serves a program's requests for extended memory through the machine's registers. Int2F reports
 * the driver as installed and hands out the far address of XmsEntry, which picks a handler by AH.
 * Handlers read their arguments from the registers and write their results back there, refusals
 * going through Fail. Only the block table is stored: Gaps works out the free space from it on
 * each query or allocation, so the two cannot disagree. XmsReset sizes the table and has to run
 * before a handle can be given out.
 */
#include "platform/xms.h"

#include <algorithm>
#include <vector>

#include "platform/cpu.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Free stretches of extended memory in KB units, between the allocated blocks in address order.
struct Gap {
  uint32_t start;
  uint32_t kb;
};
std::vector<Gap> Gaps() {
  std::vector<const XmsBlock*> used;
  for (const XmsBlock& b : xms->blocks) {
    if (b.allocated) used.push_back(&b);
  }
  std::sort(used.begin(), used.end(), [](auto* a, auto* b) { return a->start < b->start; });
  std::vector<Gap> gaps;
  uint32_t at = kXmsBase, end = kXmsBase + xms->totalKb * kKb;
  for (const XmsBlock* b : used) {
    if (b->start > at) gaps.push_back({at, (b->start - at) / kKb});
    // A block of 0 KB can share its start with a larger one and sort after it; max keeps the
    // cursor from falling back and listing the larger block's memory as free.
    at = std::max(at, b->start + b->kb * kKb);
  }
  if (end > at) gaps.push_back({at, (end - at) / kKb});
  return gaps;
}

void Fail(Registers& r, uint8_t code) {
  r.ax = 0;
  r.setBl(code);
}

XmsBlock* BlockOf(uint16_t handle) {
  if (handle == 0 || handle > xms->blocks.size() || !xms->blocks[handle - 1].allocated) return nullptr;
  return &xms->blocks[handle - 1];
}

void QueryFree(Registers& r) {
  uint32_t largest = 0, total = 0;
  for (const Gap& g : Gaps()) {
    largest = std::max(largest, g.kb);
    total += g.kb;
  }
  // Gaps of 16 and 100 KB give AX = 100 and DX = 116. Sizes are capped because 65536 KB would wrap
  // to 0 in 16 bits.
  r.ax = uint16_t(std::min<uint32_t>(largest, 0xFFFF));
  r.dx = uint16_t(std::min<uint32_t>(total, 0xFFFF));
  r.setBl(largest == 0 ? kXmsNoMemory : 0);
}

void Allocate(Registers& r) {
  auto slot = std::find_if(xms->blocks.begin(), xms->blocks.end(), [](auto& b) { return !b.allocated; });
  if (slot == xms->blocks.end()) return Fail(r, kXmsNoHandles);
  std::vector<Gap> gaps = Gaps();
  auto fit = std::find_if(gaps.begin(), gaps.end(), [&](const Gap& g) { return g.kb >= r.dx; });
  if (fit == gaps.end()) return Fail(r, kXmsNoMemory);
  *slot = XmsBlock{true, fit->start, r.dx, 0};
  r.ax = 1;
  // The first slot gives handle 1, which leaves 0 for BlockOf to refuse.
  r.dx = uint16_t(slot - xms->blocks.begin() + 1);
}

void Free(Registers& r) {
  XmsBlock* b = BlockOf(r.dx);
  if (!b) return Fail(r, kXmsInvalidHandle);
  if (b->locks) return Fail(r, kXmsLocked);
  *b = XmsBlock{};
  r.ax = 1;
}

void Lock(Registers& r) {
  XmsBlock* b = BlockOf(r.dx);
  if (!b) return Fail(r, kXmsInvalidHandle);
  ++b->locks;
  r.ax = 1;
  // The linear address is split over DX:BX: 0x110000 gives DX = 0x11 and BX = 0.
  r.dx = uint16_t(b->start >> 16);
  r.bx = uint16_t(b->start);
}

void Unlock(Registers& r) {
  XmsBlock* b = BlockOf(r.dx);
  if (!b) return Fail(r, kXmsInvalidHandle);
  if (!b->locks) return Fail(r, kXmsNotLocked);
  --b->locks;
  r.ax = 1;
}

// The driver's far entry: function number in AH.
void XmsEntry(Registers& r) {
  switch (r.ah()) {
    case 0x05: r.ax = 1; break;  // local A20 enable: the virtual bus has no A20 gate to open
    case 0x08: QueryFree(r); break;
    case 0x09: Allocate(r); break;
    case 0x0A: Free(r); break;
    case 0x0C: Lock(r); break;
    case 0x0D: Unlock(r); break;
    default: Fail(r, kXmsNotImplemented); break;
  }
}

// Other multiplex numbers are left as they came: nobody else is installed on this machine.
void Int2F(Registers& r) {
  if (!xms->present) return;
  if (r.ax == 0x4300) {
    r.setAl(0x80);
  } else if (r.ax == 0x4310) {
    FarPtr entry = CodeAddress(XmsEntry);
    r.es = entry.segment;
    r.bx = entry.offset;
  }
}

}  // namespace

void XmsReset(uint32_t xmsBytes) {
  *xms = XmsDriver{};
  xms->present = xmsBytes != 0;
  xms->totalKb = xmsBytes / kKb;
  xms->blocks.resize(kXmsHandles);
  SetVector(kMultiplexVector, CodeAddress(Int2F));
}

}  // namespace platform
