// Renders into a folder: one file per module, named after it.
#include <sys/stat.h>

#include <filesystem>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {

// Decides whether an output names a folder, by a trailing '/' even before it exists or else by
// what is on disk, and builds each module's render path from that.
bool OutputIsFolder(const std::string& output) {
  if (output.empty() || output == "-") return false;
  struct stat st {};
  return output.back() == '/' || (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string OutputFor(const Options& options, const std::string& file) {
  if (!OutputIsFolder(options.output)) return options.output;
  // Only the last extension goes: a/song.mod gives song.
  const std::string name = file == "-" ? "stdin" : std::filesystem::path(file).stem().string();
  std::string folder = options.output;
  if (folder.back() != '/') folder += '/';
  return folder + name + (options.flac ? ".flac" : ".wav");
}

}  // namespace zrvplay
