// mkassets OUTPUT_DIR: writes the show's pictures and song into OUTPUT_DIR (created if missing).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "assets.h"

// Creates the output directory, then writes each generated asset into it, replacing files of the
// same name. Wrong usage returns 2; a failed write or an exception returns 1 and leaves the files
// already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkassets OUTPUT_DIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const mkassets::AssetFile& file : mkassets::MakeAllAssets()) {
      const std::filesystem::path path = dir / file.name;
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
      // Closing flushes buffered bytes, so a late write error shows in the test below.
      out.close();
      if (!out) {
        std::fprintf(stderr, "mkassets: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkassets: %s\n", e.what());
    return 1;
  }
  return 0;
}
