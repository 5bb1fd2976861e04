// Large blocks that the machines and players gone on a thread leave to the next ones there: an
// allocator that maps and unmaps every large block, as a sanitizer's does, takes many times as
// long as handing a block on (and a fuzzer builds thousands of players a second).
#pragma once

#include <cstddef>

namespace platform {

// A block of size bytes: one kept on this thread, or a new one from malloc, zeroed if asked; one
// larger than 2 MiB is always mapped anew, as fresh zero pages. Throws std::bad_alloc.
void* TakeBlock(size_t size, bool zeroed);
// Keeps a block from TakeBlock (of 2 MiB at most; a larger one is unmapped) for the thread's next
// TakeBlock of its size, freeing the block kept longest in its place.
void KeepBlock(void* block, size_t size);

}  // namespace platform
