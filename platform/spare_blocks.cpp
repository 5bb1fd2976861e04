#include "platform/spare_blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <utility>

namespace platform {

namespace {

// The largest block kept: a machine with little extended memory fits, so the thread's spares stay
// a few megabytes, and a large block (whose clearing would cost more than fresh zero pages) is freed.
constexpr size_t kLargestSpare = size_t(2) << 20;

// Once the thread's spares are gone, blocks that outlive them (a machine that ends after them) are
// freed at once.
constinit thread_local bool sparesGone = false;

// Room for the blocks of a few players: each holds its machine's memory, its EMS board's and its own.
class Spares {
 public:
  Spares() = default;
  Spares(const Spares&) = delete;
  Spares& operator=(const Spares&) = delete;
  ~Spares() {
    for (Block& b : blocks_) std::free(b.bytes);
    sparesGone = true;
  }

  // The block of that size kept last, still warm.
  void* Take(size_t size) {
    Block* last = nullptr;
    for (Block& b : blocks_) {
      if (b.bytes && b.size == size && (!last || b.kept > last->kept)) last = &b;
    }
    return last ? std::exchange(last->bytes, nullptr) : nullptr;
  }
  // Into a free place, else in place of the block kept longest.
  void Keep(void* bytes, size_t size) {
    Block* place = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.bytes; });
    if (place == blocks_.end()) {
      auto earlier = [](const Block& a, const Block& b) { return a.kept < b.kept; };
      place = &*std::min_element(blocks_.begin(), blocks_.end(), earlier);
      std::free(place->bytes);
    }
    *place = {bytes, size, ++keeps_};
  }

 private:
  struct Block {
    void* bytes = nullptr;
    size_t size = 0;
    uint64_t kept = 0;  // when, in keeps
  };
  std::array<Block, 8> blocks_{};
  uint64_t keeps_ = 0;
};

thread_local Spares spares;

// A block too large to keep is mapped on its own: malloc may hand out a freed one from its heap
// instead, which calloc then clears page by page, a cost on every player that fresh zero pages
// never touched avoid.
void* MapBlock(size_t size) {
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return block;
}

}  // namespace

void* TakeBlock(size_t size, bool zeroed) {
  if (size > kLargestSpare) return MapBlock(size);
  void* block = sparesGone ? nullptr : spares.Take(size);
  if (block && zeroed) std::memset(block, 0, size);
  if (!block) block = zeroed ? std::calloc(size, 1) : std::malloc(size);
  if (!block && size) throw std::bad_alloc();
  return block;
}

void KeepBlock(void* block, size_t size) {
  if (!block) return;
  if (size > kLargestSpare) {
    munmap(block, size);
  } else if (sparesGone) {
    std::free(block);
  } else {
    spares.Keep(block, size);
  }
}

}  // namespace platform
