// The 669 loader: Composer 669's header (order list, per-pattern speed and break row) and sample
// headers go into the Song; its eight-channel patterns of 3-byte cells go through the 669 converter.
#pragma once

#include <cstdint>

namespace zrv {

constexpr int k669Channels = 8;
constexpr uint32_t k669PatternBytes = 1536;  // 64 rows x 8 channels x 3 bytes
// Room the 669 converter needs: one byte per row, six per cell.
constexpr uint32_t k669PackedBytes = 64 * (1 + 6 * k669Channels);

void Load669();
// 64 rows of the file's cells (8 per row) → packed rows of channels 0..lastChannel at out; returns
// the packed size.
uint32_t Convert669Pattern(const uint8_t* source, uint8_t* out);

}  // namespace zrv
