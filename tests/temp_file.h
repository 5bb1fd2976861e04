// Directories of the tests' own for the files they write: one for a test (ScratchDir), and one for
// the whole process for the files the loaders open (WriteTemp).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

// A new directory under the system's temporary one, removed with all it holds when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& label = "quorv-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// bytes as the file name in the process's directory; returns its path.
inline std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& name) {
  static ScratchDir dir;
  std::string path = (dir.Path() / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
  return path;
}

}  // namespace testfiles
