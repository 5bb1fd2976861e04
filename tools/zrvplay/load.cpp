// Loading a file with the options' settings, and the messages every way of playing shares.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr std::string_view kSettingsPrefix = "zrv::Settings: ";

}  // namespace

std::optional<zrv::Player> LoadPlayer(const std::string& file, const Options& options, int& code) {
  try {
    return zrv::Player::FromFile(file, options.settings);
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

void Notice(const Options& options, const std::string& text) {
  if (!options.quiet) std::cerr << "zrvplay: " << text << "\n";
}

void NoteRate(const Options& options, const zrv::Player& player) {
  if (player.Rate() == options.settings.rate) return;
  Notice(options, std::to_string(options.settings.rate) + " Hz is not what the card plays in this mode, playing " +
                      std::to_string(player.Rate()) + " Hz");
}

int StdoutWritten() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return 0;
  const int cause = !flushed && errno != 0 ? errno : EIO;
  std::cerr << "zrvplay: stdout: " << std::strerror(cause) << "\n";
  return kExitIoError;
}

}  // namespace zrvplay
