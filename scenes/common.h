// What every scene shares: buffers taken from the run-time heap and given back, typed access to
// them, the byte fill, and the end of a frame (retrace wait, then the copy to the screen).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "gfx/screen.h"
#include "platform/heap.h"
#include "platform/memory.h"

namespace scenes {

using platform::FarPtr;

// A heap block; a null pointer means "not allocated" (the heap never starts at 0000:0000).
inline bool Allocated(FarPtr p) { return p != FarPtr{}; }

inline FarPtr Allocate(uint32_t bytes) { return platform::GetMem(bytes); }

inline void Release(FarPtr& p, uint32_t bytes) {
  if (!Allocated(p)) return;
  platform::FreeMem(p, bytes);
  p = {};
}

// Buffers of one size, taken from the heap and given back in the order listed (the heap's layout
// follows that order).
inline void AllocateEach(std::initializer_list<FarPtr*> buffers, uint32_t bytes) {
  for (FarPtr* b : buffers) *b = Allocate(bytes);
}
inline void ReleaseEach(std::initializer_list<FarPtr*> buffers, uint32_t bytes) {
  for (FarPtr* b : buffers) Release(*b, bytes);
}

template <typename T>
T* As(FarPtr p) {
  return reinterpret_cast<T*>(platform::RealPtr(p));
}

inline void FillBuffer(FarPtr buf, uint8_t value, uint32_t bytes = gfx::kPixelBufferBytes) {
  std::memset(gfx::Pixels(buf), value, bytes);
}

inline void PresentFrame(FarPtr buf, uint16_t bytes = gfx::kPixelBufferBytes) {
  gfx::WaitRetrace();
  gfx::BlockCopy(buf, gfx::Screen, bytes);
}

// The end of a frame drawn afresh each time: shown, then cleared for the next.
inline void PresentAndClear(FarPtr buf) {
  PresentFrame(buf);
  FillBuffer(buf, 0);
}

}  // namespace scenes
