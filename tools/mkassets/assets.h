// The list of data files the show loads, generated in memory; the build writes them to disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkassets {

struct AssetFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<AssetFile> MakeAllAssets();

}  // namespace mkassets
