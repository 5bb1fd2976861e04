// zrvplay: a command-line player on the zrv library. The pieces share the options and the steps
// that every mode takes (machine, player set-up) and each mode is one function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/profile.h"

namespace zrvplay {

struct Options {
  std::string file;
  std::string output;  // -o / --wav: render to this file
  bool info = false;
  bool trace = false;
  uint16_t rate = 44100;
  uint8_t mode = 1;
  bool interpolate = true;
  uint16_t filterPasses = 0;  // 0 = off
  std::optional<uint16_t> amplification;
  std::optional<int> pan;
  uint8_t master = 64;
  uint8_t songEnd = 0;
  double maxSeconds = 1200;
  platform::Profile profile;
  // The file's instruments are played from MIDI input: from a port (--midi, "" for the first one),
  // from a file of timed bytes (--midi-file), or, for a sample file without either, one held key.
  bool midiInput = false;
  std::optional<std::string> midiPort;
  std::string midiFile;
};

// Exit codes besides the player's error numbers (which take 2..161 and 203), as sysexits.h has them.
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;  // no MIDI input port could be opened
constexpr int kExitOutput = 73;  // the sound file or device could not be used

// Each returns the process exit code; messages go to stderr, results to stdout.
int RunInfo(const Options& options);
int RunRender(const Options& options);
int RunLive(const Options& options);
int RunMidi(const Options& options);

// A WAV or XI file, by the player's own detection of its first bytes.
bool IsSampleFile(const std::string& path);

// Initialises the card (unless cardless), loads the module and sets every option in the player's
// calling order, up to but not including the start. Returns 0 or the player's error number, which
// has been printed.
int SetUpPlayer(const Options& options, bool withCard);

// The terminal in single-key mode while playing live; given back as it was on every way out.
void KeysStart();
void KeysStop();
// 'q', a lone Esc or Ctrl+C: quit; space: pause. Escape sequences (arrow keys) are skipped whole.
enum class Key { None, Quit, Pause };
Key ReadKey();

// The row trace: chained onto the card's interrupt, one line per row read on stdout.
void TraceAttach();
void TraceDetach();

// One line of status for the terminal: position, speed and tempo, time and a bar over the orders.
std::string StatusLine(double seconds, int barWidth);
std::string ProgressBar(double fraction, int width);
double SongProgress();

}  // namespace zrvplay
