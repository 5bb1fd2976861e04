// Loading a file with the options' settings, and the messages every way of playing shares.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <vector>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr std::string_view kSettingsPrefix = "zrv::Settings: ";
constexpr size_t kSkipFrames = 4096;


// Standard input can be read once: its module is kept for every load of "-".
std::vector<char> stdinBytes;
bool stdinRead = false;

const std::vector<char>* StdinModule(int& code) {
  std::vector<char>& bytes = stdinBytes;
  static bool failed = false;
  if (!stdinRead) {
    stdinRead = true;
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    failed = std::cin.bad();
  }
  if (!failed) return &bytes;
  std::cerr << "zrvplay: -: standard input cannot be read\n";
  code = kExitIoError;
  return nullptr;
}

zrv::Player Load(const std::string& file, const std::vector<char>* module, const Options& options) {
  if (module) return zrv::Player::FromMemory(module->data(), module->size(), options.settings);
  return zrv::Player::FromFile(file, options.settings);
}

}  // namespace

std::optional<zrv::Player> LoadPlayer(const std::string& file, const Options& options, int& code) {
  const std::vector<char>* module = nullptr;
  if (file == "-" && !(module = StdinModule(code))) return std::nullopt;
  try {
    return Load(file, module, options);
  } catch (const zrv::Error& e) {
    std::cerr << "zrvplay: " << file << ": " << e.what() << "\n";
    code = e.Code();
  } catch (const std::invalid_argument& e) {  // the settings, the same for every file
    std::string_view text = e.what();
    if (text.starts_with(kSettingsPrefix)) text.remove_prefix(kSettingsPrefix.size());
    std::cerr << "zrvplay: " << text << "\n";
    code = kExitUsage;
  }
  return std::nullopt;
}

uintmax_t FileBytes(const std::string& file) {
  if (file == "-") return stdinRead ? stdinBytes.size() : 0;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

void Notice(const Options& options, const std::string& text) {
  if (!options.quiet) std::cerr << "zrvplay: " << text << "\n";
}

void NoteRate(const Options& options, const zrv::Player& player) {
  if (player.Rate() == options.settings.rate) return;
  Notice(options, std::to_string(options.settings.rate) + " Hz is not what the card plays in this mode, playing " +
                      std::to_string(player.Rate()) + " Hz");
}

// Rendered through rather than sought: a seek lands on a row and starts its notes afresh, where
// the song at --start has its earlier notes still sounding, from that very frame.
void SkipToStart(zrv::Player& player, const Options& options) {
  std::vector<int16_t> scratch(kSkipFrames * size_t(player.Channels()));
  for (uint64_t left = StartFrame(options, player.Rate()); left > 0;) {
    const size_t wanted = size_t(std::min<uint64_t>(left, kSkipFrames));
    const size_t got = player.Render(scratch.data(), wanted);
    left -= got;
    if (got < wanted) break;
  }
}

uint64_t FramesToEnd(const Options& options, uint32_t rate) {
  if (options.end <= 0) return std::numeric_limits<uint64_t>::max();
  return uint64_t(std::llround(options.end * rate)) - StartFrame(options, rate);
}

uint64_t StartFrame(const Options& options, uint32_t rate) { return uint64_t(std::llround(options.start * rate)); }

int StdoutWritten() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return 0;
  const int cause = !flushed && errno != 0 ? errno : EIO;
  std::cerr << "zrvplay: stdout: " << std::strerror(cause) << "\n";
  return kExitIoError;
}

}  // namespace zrvplay
