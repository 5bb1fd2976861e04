// Loading a file with the options' settings, and the messages every way of playing shares.
#include <csignal>
#include <iostream>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr std::string_view kSettingsPrefix = "zrv::Settings: ";

// Written in the signal handler and read by ordinary code, hence volatile sig_atomic_t. 0 means no
// signal has come; otherwise it holds the signal's number, which RunRender adds to kExitSignal.
volatile std::sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

}  // namespace

// On failure the message is already printed, `code` holds the exit code and the result is empty;
// on success `code` is left untouched. Exceptions of other types pass through to the caller.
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

void CatchStopSignals() {
  // The empty braces zero sa_flags: without SA_RESTART a blocking call can end early with EINTR,
  // and the handler stays installed after the first signal.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return stopSignal; }

}  // namespace zrvplay
