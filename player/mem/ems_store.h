// Samples in expanded memory: detection of the EMS driver, and the sub-allocation of 64 KB handles
// (4 logical pages each, page k always mapped to frame slot k) into one block per sample, with the
// handle and sub-block records kept as small blocks on the heap.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "platform/memory.h"

namespace zrv {

struct MemStates;  // the block this layer's states live in

constexpr uint32_t kEmsHandleBytes = 65536;  // 4 pages of 16 KB
constexpr uint16_t kEmsPagesPerHandle = 4;
constexpr uint8_t kEmsPageShift = 14;

struct EmsStore {
  bool present = false;          // EmsPresent
  uint16_t frame = 0;            // EmsFrame: segment of the page frame
  uint32_t freeKb = 0;           // EmsFreeKb (a word would wrap for 64 MB)
  platform::FarPtr mapSave{};    // EmsMapSave
  uint16_t mapSaveBytes = 0;
  platform::FarPtr firstHandle{};  // list of EmsHandleRecord, {0, 0} = empty
  uint8_t error = 0;             // status of the last failed driver call
};
inline constexpr platform::InPlayer<EmsStore, MemStates, [](auto& s) -> auto& { return s.ems; }> ems{};

// EmsHandleRecord and EmsSubBlock fields, read and written in their heap records.
namespace emsrec {
constexpr uint16_t kHandleBytes = 14;  // handle, first sub-block, next, previous
constexpr uint16_t kSubBlockBytes = 18;  // offset, size, next, previous, used, owner
uint16_t Handle(platform::FarPtr record);
platform::FarPtr FirstSub(platform::FarPtr record);
platform::FarPtr NextHandle(platform::FarPtr record);
uint16_t SubOffset(platform::FarPtr sub);
uint16_t SubSize(platform::FarPtr sub);
platform::FarPtr NextSub(platform::FarPtr sub);
bool SubUsed(platform::FarPtr sub);
platform::FarPtr SubOwner(platform::FarPtr sub);
}  // namespace emsrec

// A small heap block with its 2-byte size prefix; {0, 0} when the heap cannot give it.
platform::FarPtr SmallAlloc(uint16_t size);
void SmallFree(platform::FarPtr record);

// Finds the driver by its device name and reads its status, page frame and save-area size.
bool EmsDetect();
struct EmsPages {
  uint16_t free;
  uint16_t total;
};
EmsPages EmsPageCounts();

// A used sub-block of size bytes (first fit over the handles, else a new handle); {0, 0} on failure.
platform::FarPtr EmsAllocate(uint32_t size);
// Maps the pages the sub-block covers; returns frame:offset, or {0, 0} when the driver refuses.
platform::FarPtr EmsMap(platform::FarPtr sub);
void EmsRelease(platform::FarPtr sub);
// Releases every sub-block and handle, then the page-map save area.
void EmsReleaseAll();
// First and last page (0..3) of the handle that the sub-block occupies.
uint8_t EmsFirstPage(platform::FarPtr sub);
uint8_t EmsLastPage(platform::FarPtr sub);

}  // namespace zrv
