// The virtual PC's memory: the real-mode address space (1 MiB + 64 KiB, reached by segment:offset)
// and the extended memory above it, reached by 32-bit linear addresses once flat access is enabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/bound.h"

namespace platform {

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;
  friend bool operator==(FarPtr, FarPtr) = default;
};

constexpr uint32_t Linear(FarPtr p) { return (uint32_t(p.segment) << 4) + p.offset; }
// The far pointer with the smallest offset (0..15) for a real-mode linear address.
constexpr FarPtr Normalize(uint32_t linear) { return {uint16_t(linear >> 4), uint16_t(linear & 15)}; }
// A far pointer as a real-mode program keeps it in a dword: the segment in the high word.
constexpr uint32_t FarAddress(FarPtr p) { return uint32_t(p.segment) << 16 | p.offset; }
constexpr FarPtr FarFromAddress(uint32_t a) { return {uint16_t(a >> 16), uint16_t(a)}; }
// Segment:offset arithmetic as the processor does it: the offset wraps within its 64 KiB segment.
constexpr FarPtr Offset(FarPtr p, uint16_t delta) { return {p.segment, uint16_t(p.offset + delta)}; }

constexpr uint32_t kRealMemoryBytes = 0x110000;  // what segment:offset can reach
constexpr FarPtr kVideoMemory{0xA000, 0};
constexpr FarPtr kTextMemory{0xB800, 0};
constexpr FarPtr kEmsPageFrame{0xE000, 0};
constexpr FarPtr kBiosData{0x0040, 0};

// An access the processor would refuse (a general protection fault on a real machine).
struct MemoryFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Bytes that are zero when allocated: the system hands out fresh pages as zeros without their
// being written, so that a power-on does not write a megabyte of zeros (and the extended memory's).
// A block that a machine gone on the same thread left is cleared and taken over instead (see
// platform/spare_blocks.h).
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  explicit ZeroedBytes(size_t size);
  ZeroedBytes(const ZeroedBytes& other);
  ZeroedBytes& operator=(const ZeroedBytes& other);
  ZeroedBytes(ZeroedBytes&& other) noexcept
      : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {  // other takes the old block away
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~ZeroedBytes();

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

struct MemoryState {
  ZeroedBytes bytes;         // real-mode memory followed by extended memory
  bool flatAccess = false;  // segment limits of 4 GB are in force
};
inline constexpr InMachine<MemoryState, [](auto& m) -> auto& { return m.memory; }> memory{};

void MemoryReset(uint32_t extendedBytes);

// Host pointer to the byte at p; the bytes up to the end of its segment are contiguous.
inline uint8_t* RealPtr(FarPtr p) { return memory->bytes.data() + Linear(p); }

uint8_t PeekB(FarPtr p);
uint16_t PeekW(FarPtr p);
uint32_t PeekD(FarPtr p);
void PokeB(FarPtr p, uint8_t v);
void PokeW(FarPtr p, uint16_t v);
void PokeD(FarPtr p, uint32_t v);

// 32-bit linear access through a flat segment. Below 1 MiB + 64 KiB it always works; above, only
// after EnableFlatAccess, and never past the end of installed memory.
uint8_t* LinearPtr(uint32_t address, uint32_t count);
void EnableFlatAccess();

}  // namespace platform
