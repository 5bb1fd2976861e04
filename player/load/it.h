// The IT loader and converter: the header, order list, instruments, sample headers and pattern
// lengths of an Impulse Tracker module go into the Song; its packed rows, whose cells recall the
// fields of the channel's last cell, become packed pattern entries.
#pragma once

#include <cstdint>

namespace zrv {

void LoadIt();

// Converts rows rows of IT pattern data (size bytes at source) into packed rows at out and returns
// the packed size (at most kMaxItPatternBytes: the cells past it are left out and the patterns
// marked damaged). Cells of the channels the header disables are left out. Source data that ends
// early leaves the rest of the pattern empty.
uint32_t ConvertItPattern(const uint8_t* source, uint32_t size, uint8_t* out, int rows);

}  // namespace zrv
