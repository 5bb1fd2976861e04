// Files the tests write for the loaders to open: one directory per test process, removed when
// the process ends.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

// bytes as the file name in the process's directory; returns its path.
inline std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  struct TempDir {
    std::string path;
    TempDir() {
      char pattern[] = "/tmp/quorv-test-XXXXXX";
      path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
  };
  static TempDir dir;
  std::string path = dir.path + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
  return path;
}

}  // namespace testfiles
