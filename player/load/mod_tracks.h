// The track-based 4-channel MOD (SoundTracker 2.6 "MTN\0", Ice Tracker "IT10"): MOD sample headers,
// then an order list of four track numbers per order, the tag at 1464, and 64-row tracks of MOD
// cells that the orders share. Each distinct set of four tracks becomes one pattern of the song.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bound.h"
#include "player/mem/files.h"

namespace zrv {

struct LoadStates;  // the block this layer's states live in

constexpr int kModTrackChannels = 4;
constexpr uint32_t kModTrackBytes = 64 * 4;  // 64 rows of MOD cells
constexpr uint32_t kModTracksAt = 1468;

// What the loader notes for pattern loading.
struct ModTrackLayout {
  uint8_t tracks = 0;  // in the file
  std::array<std::array<uint8_t, kModTrackChannels>, 128> patternTracks{};  // per pattern, per channel
};
inline constexpr platform::InPlayer<ModTrackLayout, LoadStates, [](auto& s) -> auto& { return s.modTrackLayout; }> modTrackLayout{};

void LoadModTracks();
// Builds every pattern from its tracks into packed patterns; the file is open.
void LoadModTrackPatterns(PlayerFile& file);

}  // namespace zrv
