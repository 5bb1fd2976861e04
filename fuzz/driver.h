// The shared body of the fuzz targets: the input is loaded from memory through the library on a
// machine its last byte picks, described, rendered for a bounded stretch and sought once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Runs one input. With a format word ("XM", "MOD", ...), a song whose format name lacks that word
// is dropped once loaded (returns -1, so libFuzzer keeps it out of the corpus); an empty word takes
// songs of every kind. A refused file is an answer like any other (returns 0).
int RunModule(const uint8_t* data, size_t size, std::string_view formatWord);

}  // namespace fuzz
