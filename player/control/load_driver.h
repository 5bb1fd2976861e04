// The load driver: PlayerLoadModule runs the whole road from a file name to a complete Song (reset,
// tables, detection and the format loader, pattern packing, store selection, samples, final set-up),
// and PlayerFreeModule gives back everything one load took.
#pragma once

#include <cstdint>
#include <string>

#include "player/load/load_state.h"

namespace zrv {

constexpr uint32_t kLoadHeadroomBytes = 33032;  // free heap a load needs besides the DMA buffer
constexpr uint32_t kMixWorkBytes = 256;
constexpr uint32_t kVolumeTableBytes = 33280;
constexpr uint32_t kVolumeTableHeadroom = 33284;
constexpr uint16_t kLoadAmplification = 31;

// Success is PlayerError = 0 afterwards; on failure the song has been freed (except error 15 for
// the volume table at the very end, which leaves the loaded song in place).
void PlayerLoadModule(const std::string& fileName);
// Releases every heap block of the current load, the EMS pages and the XMS block.
void PlayerFreeModule();

// Detection and the format loader (the table's order, with the 669 fall-through).
void DetectAndLoad();

}  // namespace zrv
