/*
 * Divides 64 KB expanded-memory handles into sub-blocks, keeping the bookkeeping in heap records.
 * Handles form a doubly linked list from ems->firstHandle, and each owns a list of sub-blocks in
 * offset order that starts at 0 and has no gaps. EmsDetect resets the store, so it has to run
 * before anything is allocated. After that a block goes through EmsAllocate, EmsMap whenever its
 * bytes are needed, and EmsRelease; EmsReleaseAll takes down whatever is left.
 */
#include "player/mem/ems_store.h"

#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "player/mem/song_heap.h"
#include "player/mem/states.h"

namespace zrv {

using platform::FarAddress;
using platform::FarFromAddress;
using platform::FarPtr;
using platform::Offset;
using platform::PeekD;
using platform::PeekW;
using platform::PokeD;
using platform::PokeW;

namespace {

constexpr uint8_t kEmsVector = 0x67;
constexpr uint16_t kDeviceNameOffset = 10;
constexpr char kDeviceName[9] = "EMMXXXX0";
constexpr uint32_t kMaxSmallRequest = 65529;
constexpr FarPtr kNil{};

// Record layouts (offsets past the size prefix).
constexpr uint16_t kHandleNumber = 0, kHandleFirst = 2, kHandleNext = 6, kHandlePrev = 10;
constexpr uint16_t kSubOffset = 0, kSubSize = 2, kSubNext = 4, kSubPrev = 8, kSubUsed = 12, kSubOwner = 14;

FarPtr GetPtr(FarPtr record, uint16_t field) { return FarFromAddress(PeekD(Offset(record, field))); }
void SetPtr(FarPtr record, uint16_t field, FarPtr value) { PokeD(Offset(record, field), FarAddress(value)); }

platform::Registers EmsCall(platform::Registers r) {
  platform::Intr(kEmsVector, r);
  return r;
}

// The driver returns its status in AH, zero for success; a failure is kept in ems->error and a
// later success does not clear it.
bool EmsOk(const platform::Registers& r) {
  if (r.ah() == 0) return true;
  ems->error = r.ah();
  return false;
}

// The record starts out with nil links, and the caller puts it into a list. Nil means the heap
// could not supply the record.
FarPtr NewSub(FarPtr owner, uint16_t offset, uint32_t size, bool used) {
  FarPtr sub = SmallAlloc(emsrec::kSubBlockBytes);
  if (sub == kNil) return kNil;
  PokeW(Offset(sub, kSubOffset), offset);
  PokeW(Offset(sub, kSubSize), uint16_t(size));
  SetPtr(sub, kSubNext, kNil);
  SetPtr(sub, kSubPrev, kNil);
  PokeW(Offset(sub, kSubUsed), used ? 1 : 0);
  SetPtr(sub, kSubOwner, owner);
  return sub;
}

void LinkAfter(FarPtr sub, FarPtr added) {
  FarPtr next = emsrec::NextSub(sub);
  SetPtr(added, kSubPrev, sub);
  SetPtr(added, kSubNext, next);
  SetPtr(sub, kSubNext, added);
  if (next != kNil) SetPtr(next, kSubPrev, added);
}

// Also frees the record, so anything still needed from sub has to be read before the call.
void Unlink(FarPtr sub) {
  FarPtr prev = GetPtr(sub, kSubPrev), next = emsrec::NextSub(sub);
  if (prev != kNil) SetPtr(prev, kSubNext, next);
  else SetPtr(emsrec::SubOwner(sub), kHandleFirst, next);
  if (next != kNil) SetPtr(next, kSubPrev, prev);
  SmallFree(sub);
}

// The handle goes back to the driver and its record (with a lone free sub-block) is freed.
void ReturnHandle(FarPtr record) {
  platform::Registers r;
  r.setAh(0x45);
  r.dx = emsrec::Handle(record);
  // The record is dropped even if the driver refuses, which lets EmsReleaseAll always reach the
  // end of the list.
  EmsOk(EmsCall(r));
  FarPtr first = emsrec::FirstSub(record);
  if (first != kNil) SmallFree(first);
  FarPtr prev = GetPtr(record, kHandlePrev), next = emsrec::NextHandle(record);
  if (prev != kNil) SetPtr(prev, kHandleNext, next);
  else ems->firstHandle = next;
  if (next != kNil) SetPtr(next, kHandlePrev, prev);
  SmallFree(record);
}

// First fit within one handle: a free sub-block that is large enough, or else the unclaimed space
// behind the last one. A last sub-block at 40000 with 20000 bytes leaves 65536 - 60000 = 5536 for
// a new one.
FarPtr AllocateInHandle(FarPtr record, uint32_t size) {
  for (FarPtr sub = emsrec::FirstSub(record); sub != kNil; sub = emsrec::NextSub(sub)) {
    uint32_t offset = emsrec::SubOffset(sub), have = emsrec::SubSize(sub);
    if (!emsrec::SubUsed(sub) && have >= size) {
      if (have > size) {
        // The record for the remainder is made before sub is changed, so a heap shortage leaves
        // the list as it was. Taking 1000 bytes from a free 3000 at offset 0 leaves 2000 free at
        // offset 1000.
        FarPtr rest = NewSub(record, uint16_t(offset + size), have - size, false);
        if (rest == kNil) return kNil;
        LinkAfter(sub, rest);
        PokeW(Offset(sub, kSubSize), uint16_t(size));
      }
      PokeW(Offset(sub, kSubUsed), 1);
      return sub;
    }
    if (emsrec::NextSub(sub) == kNil && kEmsHandleBytes - (offset + have) >= size) {
      FarPtr added = NewSub(record, uint16_t(offset + have), size, true);
      if (added != kNil) LinkAfter(sub, added);
      return added;
    }
  }
  return kNil;
}

}  // namespace

namespace emsrec {
uint16_t Handle(FarPtr record) { return PeekW(Offset(record, kHandleNumber)); }
FarPtr FirstSub(FarPtr record) { return GetPtr(record, kHandleFirst); }
FarPtr NextHandle(FarPtr record) { return GetPtr(record, kHandleNext); }
uint16_t SubOffset(FarPtr sub) { return PeekW(Offset(sub, kSubOffset)); }
uint16_t SubSize(FarPtr sub) { return PeekW(Offset(sub, kSubSize)); }
FarPtr NextSub(FarPtr sub) { return GetPtr(sub, kSubNext); }
bool SubUsed(FarPtr sub) { return PeekW(Offset(sub, kSubUsed)) != 0; }
FarPtr SubOwner(FarPtr sub) { return GetPtr(sub, kSubOwner); }
}  // namespace emsrec

FarPtr SmallAlloc(uint16_t size) {
  uint32_t request = uint32_t(size) + 2;
  if (request > kMaxSmallRequest || platform::MaxAvail() < request) return kNil;
  FarPtr block = SongGetMem(request);
  // The stored size includes the prefix itself, because SmallFree must hand back exactly the
  // number of bytes taken here.
  PokeW(block, uint16_t(request));
  return Offset(block, 2);
}

void SmallFree(FarPtr record) {
  // The 16-bit offset wraps, so adding 65534 steps back 2 bytes to the size prefix.
  FarPtr block = Offset(record, uint16_t(-2));
  SongFreeMem(block, PeekW(block));
}

bool EmsDetect() {
  *ems = EmsStore{};
  FarPtr vector = platform::DosGetVector(kEmsVector);
  // The name in the handler's segment is compared before the first interrupt call, since without a
  // driver the vector need not lead to an EMS handler.
  for (uint16_t i = 0; i < 8; ++i) {
    if (platform::PeekB({vector.segment, uint16_t(kDeviceNameOffset + i)}) != uint8_t(kDeviceName[i])) {
      return false;
    }
  }
  platform::Registers r;
  r.setAh(0x40);
  if (!EmsOk(EmsCall(r))) return false;
  r = {};
  r.setAh(0x41);
  r = EmsCall(r);
  if (!EmsOk(r)) return false;
  ems->frame = r.bx;
  r = {};
  r.ax = 0x4E03;
  r = EmsCall(r);
  if (!EmsOk(r)) return false;
  ems->mapSaveBytes = r.al();
  if (platform::MaxAvail() < ems->mapSaveBytes) return false;
  ems->mapSave = SongGetMem(ems->mapSaveBytes);
  // Set last, so a failure at any earlier step leaves present false.
  ems->present = true;
  return true;
}

EmsPages EmsPageCounts() {
  platform::Registers r;
  r.setAh(0x42);
  r = EmsCall(r);
  if (!EmsOk(r)) return {0, 0};
  return {r.bx, r.dx};
}

FarPtr EmsAllocate(uint32_t size) {
  if (size == 0 || size > 0xFFFF) return kNil;  // the size field is a word
  FarPtr last = kNil;
  for (FarPtr record = ems->firstHandle; record != kNil; record = emsrec::NextHandle(record)) {
    FarPtr sub = AllocateInHandle(record, size);
    if (sub != kNil) return sub;
    // Remembers the tail, to which a new handle's record is linked below.
    last = record;
  }
  FarPtr record = SmallAlloc(emsrec::kHandleBytes);
  if (record == kNil) return kNil;
  // Both heap records are obtained before the driver is asked, so a heap shortage never leaves a
  // driver handle to give back.
  FarPtr sub = NewSub(record, 0, size, true);
  if (sub == kNil) {
    SmallFree(record);
    return kNil;
  }
  platform::Registers r;
  r.setAh(0x43);
  r.bx = kEmsPagesPerHandle;
  r = EmsCall(r);
  if (!EmsOk(r)) {
    SmallFree(sub);
    SmallFree(record);
    return kNil;
  }
  PokeW(Offset(record, kHandleNumber), r.dx);
  SetPtr(record, kHandleFirst, sub);
  SetPtr(record, kHandleNext, kNil);
  SetPtr(record, kHandlePrev, last);
  if (last != kNil) SetPtr(last, kHandleNext, record);
  else ems->firstHandle = record;
  return sub;
}

uint8_t EmsFirstPage(FarPtr sub) { return uint8_t(emsrec::SubOffset(sub) >> kEmsPageShift); }
// The last byte, not the end: a sub-block that ends at 64 KB lies in page 3, not in a page 4.
uint8_t EmsLastPage(FarPtr sub) {
  return uint8_t((uint32_t(emsrec::SubOffset(sub)) + emsrec::SubSize(sub) - 1) >> kEmsPageShift);
}

FarPtr EmsMap(FarPtr sub) {
  uint16_t handle = emsrec::Handle(emsrec::SubOwner(sub));
  // Offset 20000 with size 20000 ends at byte 39999 and so maps pages 1 and 2.
  for (uint8_t page = EmsFirstPage(sub); page <= EmsLastPage(sub); ++page) {
    platform::Registers r;
    r.setAh(0x44);
    r.setAl(page);
    r.bx = page;
    r.dx = handle;
    if (!EmsOk(EmsCall(r))) return kNil;
  }
  // Page k sits in slot k, so the offset within the handle is also the offset within the frame.
  // The pointer holds only until another call maps different pages into those slots.
  return {ems->frame, emsrec::SubOffset(sub)};
}

void EmsRelease(FarPtr sub) {
  // Read first, because Unlink below may free sub.
  FarPtr record = emsrec::SubOwner(sub);
  // The last sub-block is removed outright, so its space joins the unclaimed end of the handle.
  // One in the middle has to stay as a free entry to keep the offsets gapless.
  if (emsrec::NextSub(sub) == kNil) {
    Unlink(sub);
  } else {
    PokeW(Offset(sub, kSubUsed), 0);
    for (FarPtr s = emsrec::FirstSub(record); s != kNil; s = emsrec::NextSub(s)) {
      // Repeats on the same s, so a run of free neighbours collapses into one entry that can serve
      // a larger request.
      while (!emsrec::SubUsed(s) && emsrec::NextSub(s) != kNil && !emsrec::SubUsed(emsrec::NextSub(s))) {
        FarPtr next = emsrec::NextSub(s);
        PokeW(Offset(s, kSubSize), uint16_t(emsrec::SubSize(s) + emsrec::SubSize(next)));
        Unlink(next);
      }
    }
  }
  FarPtr first = emsrec::FirstSub(record);
  if (first == kNil || (emsrec::NextSub(first) == kNil && !emsrec::SubUsed(first))) ReturnHandle(record);
}

void EmsReleaseAll() {
  // Starts again from the list head each time, since EmsRelease may have freed the handle record
  // along with its last used sub-block.
  while (ems->firstHandle != kNil) {
    FarPtr used = emsrec::FirstSub(ems->firstHandle);
    while (used != kNil && !emsrec::SubUsed(used)) used = emsrec::NextSub(used);
    if (used == kNil) ReturnHandle(ems->firstHandle);
    else EmsRelease(used);
  }
  if (ems->mapSave != kNil) SongFreeMem(ems->mapSave, ems->mapSaveBytes);
  // Cleared so that a second call does not free the area twice.
  ems->mapSave = kNil;
}

}  // namespace zrv
