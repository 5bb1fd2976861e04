// Pattern loading: every pattern the order list uses is read from the file, converted by its
// format's converter into the one packed form, and given a heap block of its own; the instruments
// the cells name are marked used, and orderPattern points each order entry at its pattern.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "player/mem/files.h"

namespace zrv {

constexpr uint8_t kEmptyPatternRows = 64;

void LoadPatterns();
// The pattern-by-pattern reader: each pattern the order list uses goes through the format's
// converter into a block of its own (the track-based formats assemble theirs from tracks instead).
void LoadEachPattern(PlayerFile& file);

// Pattern slots pattern loading visits: up to patternCount + extraPatterns, and in any case up to
// the highest pattern the order list names.
int PatternSlotsVisited();
// Gives pattern p a heap block of its own holding the packed bytes at result, with the accounting;
// false with error 33 when the heap has no room for it.
bool StorePackedPattern(int p, platform::FarPtr result, uint32_t packed);

// XM converter: rows x channels source cells (packed or unpacked) → packed rows at out; returns the
// packed size. Source data that ends early leaves the rest of the pattern empty.
uint32_t ConvertXmPattern(const uint8_t* source, uint32_t size, uint8_t* out, int rows, int channels);
// Room the XM converter needs for rows x channels cells: one byte per row, six per cell.
constexpr uint32_t XmPackedBytes(int rows, int channels) { return uint32_t(rows) * (1 + 6 * uint32_t(channels)); }

// MOD cell normaliser, in place over 64 rows x channels 4-byte cells: sample, period, effect and
// parameter become note, instrument, effect and parameter in the internal numbering.
void NormaliseModCells(uint8_t* cells, int channels);
// The note (0..119) whose table period is nearest to a MOD period, or kNoNote outside 28..27392.
uint8_t ModPeriodNote(uint16_t period);
// Cell packer (MOD, MTM): 64 rows x channels normalised cells → packed rows at out; returns the size.
uint32_t PackCells(const uint8_t* cells, uint8_t* out, int channels);
// Room the cell packer needs for 64 rows of channels cells: one byte per row, five per cell.
constexpr uint32_t CellPackedBytes(int channels) { return 64 * (1 + 5 * uint32_t(channels)); }
// MOD converter: the normaliser in place, then the packer into out; returns the packed size.
uint32_t ConvertModPattern(uint8_t* cells, uint8_t* out, int channels);

}  // namespace zrv
