/*
 * Makes a stdio stream with fopencookie whose callbacks share one heap-allocated MemoryStream:
 * Read and Seek move its position, and Close deletes it, but not the caller's bytes.
 */
#include "platform/memory_stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

struct MemoryStream {
  const uint8_t* data;
  size_t size;
  off64_t position = 0;
};

ssize_t Read(void* cookie, char* to, size_t count) {
  auto* s = static_cast<MemoryStream*>(cookie);
  // A seek may have gone past the end; without this test the subtraction below would wrap to a
  // huge count.
  if (uint64_t(s->position) >= s->size) return 0;
  const size_t n = std::min(count, s->size - size_t(s->position));
  std::memcpy(to, s->data + s->position, n);
  s->position += off64_t(n);
  return ssize_t(n);
}

int Seek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<MemoryStream*>(cookie);
  const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : off64_t(s->size);
  // From position 5, an offset of -5 reaches the start and -6 fails, leaving the position as it
  // was.
  if (*offset < -base) {
    errno = EINVAL;
    return -1;
  }
  s->position = base + *offset;
  *offset = s->position;
  return 0;
}

int Close(void* cookie) {
  delete static_cast<MemoryStream*>(cookie);
  return 0;
}

}  // namespace

std::FILE* OpenMemoryStream(const void* data, size_t size) {
  auto* stream = new MemoryStream{static_cast<const uint8_t*>(data), size};
  std::FILE* f = fopencookie(stream, "rb", cookie_io_functions_t{Read, nullptr, Seek, Close});
  // Without a stream Close will never run, so the cookie is deleted here.
  if (!f) delete stream;
  return f;
}

}  // namespace platform
