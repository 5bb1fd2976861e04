// Pattern loading: every pattern the order list uses is read from the file, converted by its
// format's converter into the one packed form, and given a heap block of its own; the instruments
// the cells name are marked used, and orderPattern points each order entry at its pattern.
#pragma once

#include <cstdint>

namespace zrv {

constexpr uint8_t kEmptyPatternRows = 64;

void LoadPatterns();

// Pattern slots pattern loading visits: up to patternCount + extraPatterns, and in any case up to
// the highest pattern the order list names.
int PatternSlotsVisited();

// XM converter: rows x channels source cells (packed or unpacked) → packed rows at out; returns the
// packed size. Source data that ends early leaves the rest of the pattern empty.
uint32_t ConvertXmPattern(const uint8_t* source, uint32_t size, uint8_t* out, int rows, int channels);
// Room the XM converter needs for rows x channels cells: one byte per row, six per cell.
constexpr uint32_t XmPackedBytes(int rows, int channels) { return uint32_t(rows) * (1 + 6 * uint32_t(channels)); }

}  // namespace zrv
