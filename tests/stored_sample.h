// The bytes of a loaded sample as the mixer reads them, whatever store holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "player/load/song.h"
#include "player/mem/ems_store.h"

namespace storedsample {

// The stored bytes of sample s and extra bytes after them (the tail).
inline std::vector<uint8_t> Bytes(int s, uint32_t extra = 0) {
  const zrv::SampleHeader& h = zrv::song->samples[s];
  const uint32_t n = uint32_t(h.storedLength) + extra;
  const uint8_t* p;
  if (zrv::sampleStore->xms) {
    p = platform::LinearPtr(h.address, n);
  } else {
    if (zrv::sampleStore->ems) zrv::EmsMap(h.emsBlock);
    p = platform::RealPtr(zrv::FarFromAddress(h.address));
  }
  return std::vector<uint8_t>(p, p + n);
}

}  // namespace storedsample
