// The MTM loader: MultiTracker's header, sample headers and order table go into the Song; its
// patterns are assembled from shared 64-row tracks by MTM pattern loading.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "player/mem/files.h"

namespace zrv {

struct LoadStates;  // the block this layer's states live in

// Where the tracks and the sequence table lie, noted by the loader for pattern loading.
struct MtmLayout {
  uint16_t tracks = 0;
  uint32_t trackOffset = 0;
  uint32_t sequenceOffset = 0;
};
inline constexpr platform::InPlayer<MtmLayout, LoadStates, [](auto& s) -> auto& { return s.mtmLayout; }> mtmLayout{};

constexpr uint32_t kMtmTrackBytes = 192;  // 64 rows of 3 bytes
constexpr uint32_t kMtmSequenceBytes = 64;  // per pattern: 32 track words, one per channel
constexpr uint32_t kMtmCellBytes = 4;       // note, instrument, effect, parameter

void LoadMtm();
// Builds every pattern the order list names from its tracks, into packed patterns; the file is open.
void LoadMtmPatterns(PlayerFile& file);
// The MTM cell normaliser, in place over 64 rows x channels 4-byte cells.
void NormaliseMtmCells(uint8_t* cells, int channels);

}  // namespace zrv
