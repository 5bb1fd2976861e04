/*
 * Serves INT 67h from a register set: Int67 chooses the call by AH, and the result goes back in
 * AH, BX and DX. A page in use belongs to one handle, whose list gives the storage page for each
 * logical page. While a page is mapped, the program works on the copy in the frame, and storage
 * catches up when Unmap copies it back. EmsReset writes to the frame in real-mode memory, so that
 * memory must be set up first.
 */
#include "platform/ems.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cpu.h"
#include "platform/machine.h"

namespace platform {
namespace {

// Slot 3 starts at offset 3 * 16384 = 0xC000 and fills the segment to its end; slot 4 would wrap
// round to slot 0, so callers keep slot below kEmsFrameSlots.
uint8_t* SlotBytes(uint8_t slot) {
  return RealPtr(Offset(kEmsPageFrame, uint16_t(slot * kEmsPageBytes)));
}

uint16_t FreePages() { return uint16_t(std::count(ems->pageUsed.begin(), ems->pageUsed.end(), false)); }

// What the frame holds goes back to the board before another page takes the slot.
void Unmap(uint8_t slot) {
  if (ems->slotPage[slot] != kUnmapped) {
    std::memcpy(&ems->storage[size_t(ems->slotPage[slot]) * kEmsPageBytes], SlotBytes(slot), kEmsPageBytes);
  }
  ems->slotPage[slot] = kUnmapped;
  std::memset(SlotBytes(slot), 0xFF, kEmsPageBytes);  // an empty slot reads as open bus
}

void Map(uint8_t slot, uint32_t page) {
  if (ems->slotPage[slot] == int32_t(page)) return;
  // This must come before the copy: it saves the page that was in the slot and then overwrites the
  // slot with 0xFF.
  Unmap(slot);
  std::memcpy(SlotBytes(slot), &ems->storage[size_t(page) * kEmsPageBytes], kEmsPageBytes);
  ems->slotPage[slot] = int32_t(page);
}

// Handle 0 is marked allocated to keep it from being given out, yet it is refused here, so no call
// can map or free through it.
EmsHandle* HandleOf(uint16_t handle) {
  if (handle == 0 || handle >= ems->handles.size() || !ems->handles[handle].allocated) return nullptr;
  return &ems->handles[handle];
}

void Allocate(Registers& r) {
  uint16_t count = r.bx;
  if (count == 0) return r.setAh(kEmsZeroPages);
  // The total is tested before the free count, so the two shortages stay distinct: with 64 pages
  // and 10 free, asking for 70 gives 0x87 and asking for 20 gives 0x88.
  if (count > ems->pageUsed.size()) return r.setAh(kEmsNotEnoughPagesTotal);
  if (count > FreePages()) return r.setAh(kEmsNotEnoughPagesFree);
  auto free = std::find_if(ems->handles.begin() + 1, ems->handles.end(),
                           [](const EmsHandle& h) { return !h.allocated; });
  if (free == ems->handles.end()) return r.setAh(kEmsNoHandles);
  free->allocated = true;
  free->pages.clear();
  // The free count was checked above, so p cannot run off the end. The lowest free pages are taken
  // and need not be contiguous: with 0 and 2 in use, two pages come out as 1 and 3.
  for (uint32_t p = 0; free->pages.size() < count; ++p) {
    if (!ems->pageUsed[p]) {
      ems->pageUsed[p] = true;
      free->pages.push_back(p);
    }
  }
  r.dx = uint16_t(free - ems->handles.begin());
  r.setAh(kEmsOk);
}

void MapPage(Registers& r) {
  EmsHandle* h = HandleOf(r.dx);
  if (!h) return r.setAh(kEmsInvalidHandle);
  if (r.al() >= kEmsFrameSlots) return r.setAh(kEmsPhysicalPageRange);
  // BX = 0xFFFF empties the slot instead of naming a logical page; DX must still hold a valid
  // handle.
  if (r.bx == 0xFFFF) {
    Unmap(r.al());
  } else {
    if (r.bx >= h->pages.size()) return r.setAh(kEmsLogicalPageRange);
    Map(r.al(), h->pages[r.bx]);
  }
  r.setAh(kEmsOk);
}

void Deallocate(Registers& r) {
  EmsHandle* h = HandleOf(r.dx);
  if (!h) return r.setAh(kEmsInvalidHandle);
  for (uint32_t p : h->pages) {
    ems->pageUsed[p] = false;
    for (uint8_t slot = 0; slot < kEmsFrameSlots; ++slot) {
      if (ems->slotPage[slot] == int32_t(p)) {
        ems->slotPage[slot] = kUnmapped;  // the page is gone; nothing to write back
        Unmap(slot);
      }
    }
  }
  *h = EmsHandle{};
  r.setAh(kEmsOk);
}

void Int67(Registers& r) {
  switch (r.ah()) {
    case 0x40: r.setAh(kEmsOk); break;  // status
    case 0x41:                          // page frame segment
      r.bx = kEmsPageFrame.segment;
      r.setAh(kEmsOk);
      break;
    case 0x42:  // page counts
      r.bx = FreePages();
      r.dx = uint16_t(ems->pageUsed.size());
      r.setAh(kEmsOk);
      break;
    case 0x43: Allocate(r); break;
    case 0x44: MapPage(r); break;
    case 0x45: Deallocate(r); break;
    case 0x4E:
      if (r.al() != 0x03) return r.setAh(kEmsUnknownFunction);
      r.ax = kMapSaveBytes;  // AH = 0, AL = size of the page-map save area
      break;
    default: r.setAh(kEmsUnknownFunction); break;
  }
}

}  // namespace

void EmsReset(uint32_t emsBytes) {
  // A partial page is dropped: 1,000,000 bytes give 61 pages. The cap keeps page counts within the
  // 16-bit registers that report them.
  uint32_t pages = std::min<uint32_t>(emsBytes / kEmsPageBytes, 0xFFFF);
  *ems = EmsBoard{};
  if (pages == 0) return;
  ems->storage = ZeroedBytes(size_t(pages) * kEmsPageBytes);
  ems->pageUsed.assign(pages, false);
  ems->handles.resize(kEmsHandles);
  ems->handles[0].allocated = true;  // the system handle, with no pages
  // The slots are already marked unmapped, so nothing is copied to storage; this only fills the
  // frame with 0xFF.
  for (uint8_t slot = 0; slot < kEmsFrameSlots; ++slot) Unmap(slot);
  FarPtr entry = CodeAddress(Int67);
  SetVector(kEmsVector, entry);
  // The driver's device header lies at the start of its segment; programs find it by the name.
  for (uint16_t i = 0; i < 8; ++i) {
    PokeB({entry.segment, uint16_t(kEmsDeviceNameOffset + i)}, uint8_t(kEmsDeviceName[i]));
  }
}

}  // namespace platform
