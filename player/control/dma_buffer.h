// The buffer the card plays, in two halves, allocated with the song.
#pragma once

#include <cstdint>

#include "platform/bound.h"

namespace zrv {

struct PlayerContext;

constexpr uint16_t kDefaultDmaBufferSize = 4096;
constexpr uint16_t kDmaBufferGrain = 128;  // a half must hold whole 16-frame blocks in every mode

// The host's choice of the buffer's size in bytes, set before PlayerInit and the load.
inline constexpr platform::InPlayerValue<uint16_t, PlayerContext, [](auto& s) -> auto& { return s.dmaBufferSize; }> dmaBufferSize{};

// Allocates the DMA buffer (and the staging buffer of 8-bit output) from the heap and programs the
// DMA controller for it (PlayerError 15, 16).
void AllocateDmaBuffer();

}  // namespace zrv
