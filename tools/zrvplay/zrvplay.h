// zrvplay: a command-line player on the zrv library. The pieces share the options, the loading of
// a file with its messages and the MIDI feed; each way of playing is one function.
#pragma once

#include <zrv/zrv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/midi_file.h"
#include "host/stop_signals.h"

namespace zrvplay {

struct Options {
  std::vector<std::string> files;
  std::string output;  // -o / --wav: render to this file ("-" for stdout), or into this folder
  bool flac = false;         // renders into a folder are FLAC files
  bool floatSamples = false; // 32-bit float WAV
  bool replayGain = false;   // FLAC with ReplayGain tags
  double start = 0;          // song seconds where the output begins
  double end = 0;            // song seconds where it stops; 0: where the song does
  bool info = false;
  bool trace = false;
  bool quiet = false;
  double maxSeconds = 1200;
  zrv::Settings settings;
  std::optional<std::string> midiPort;  // --midi: "" for the first port
  std::string midiFile;
};

// Exit codes besides the player's error numbers (which take 2..161 and 203), as sysexits.h has them.
constexpr int kExitUsage = 64;
constexpr int kExitUnavailable = 69;  // no sound device or MIDI port
constexpr int kExitSoftware = 70;
constexpr int kExitOutput = 73;       // the sound file could not be made
constexpr int kExitIoError = 74;      // writing the output failed
constexpr int kExitSignal = 128;      // plus the signal's number

// Whether the output is a folder of renders: an existing directory, or a path ending in '/'.
bool OutputIsFolder(const std::string& output);
// Where the file's render goes: the output itself, or FOLDER/NAME.wav (.flac with --flac), NAME
// the file's name without its extension, "stdin" for "-".
std::string OutputFor(const Options& options, const std::string& file);

// Each returns the process exit code; messages go to stderr, results to stdout.
int RunInfo(const Options& options);
int RunRender(const Options& options);
int RunLive(const Options& options);

// The file loaded with the options' settings; on failure the message is printed (naming the
// file) and code holds the exit code.
std::optional<zrv::Player> LoadPlayer(const std::string& file, const Options& options, int& code);
// The bytes of the file, or of the module read from standard input for "-"; 0 when unknown.
uintmax_t FileBytes(const std::string& file);
// 0 when all that was printed on stdout reached it; else the cause on stderr and kExitIoError.
int StdoutWritten();
// A note on stderr unless quiet.
void Notice(const Options& options, const std::string& text);
// The player brought to --start by rendering up to it; the frames up to --end from there (none: UINT64_MAX).
void SkipToStart(zrv::Player& player, const Options& options);
uint64_t FramesToEnd(const Options& options, uint32_t rate);
uint64_t StartFrame(const Options& options, uint32_t rate);
// Where the card's rate differs from the one asked for, the rate that plays.
void NoteRate(const Options& options, const zrv::Player& player);

// MIDI input to the player: the events of a file, sent when the output reaches their time, and the
// bytes of a port as they arrive.
struct MidiFeed {
  bool active = false;
  std::vector<host::MidiEvent> events;
  size_t next = 0;         // the first event not sent yet
  uint64_t lastFrame = 0;  // the frame of the last event
  bool fromPort = false;
  std::string source;      // for the status line
};
// Opens what the options name and switches the player to MIDI input; false with the message
// printed and code set.
bool MidiFeedStart(MidiFeed& feed, zrv::Player& player, const Options& options, int& code);
void MidiFeedStop(MidiFeed& feed);
// Sends what is due by output frame; returns the frames that may be rendered before the next event.
uint64_t MidiFeedSend(MidiFeed& feed, zrv::Player& player, uint64_t frame);
// Every event sent and nothing left sounding.
bool MidiFeedDone(const MidiFeed& feed, const zrv::Player& player, uint64_t frame);

// SIGINT, SIGTERM and SIGHUP end the work in hand.
using host::CatchStopSignals;
using host::StopSignal;

// The terminal in single-key mode while playing live; given back as it was on every way out.
void KeysStart();
void KeysStop();
enum class Action { Pause, Quit, NextOrder, PreviousOrder, Louder, Softer, Mute, NextFile, PreviousFile, Help };
struct Key {
  Action action;
  int channel = 0;  // for Mute: 0..9
};
// The keys pressed since the last call; escape sequences (the arrow keys) are read whole.
std::vector<Key> ReadKeys();
std::vector<Key> DecodeKeys(const uint8_t* bytes, size_t count);
extern const char* const kKeyHelp;

// Text for the terminal: "mm:ss", a bar, the terminal's width, and a line cut to a width; widths
// count the characters of UTF-8 text, not its bytes.
std::string Clock(double seconds);
std::string ProgressBar(double fraction, int width);
int TerminalColumns();
std::string FitLine(std::string line, int columns);
int DisplayWidth(std::string_view text);
std::string PaddedToWidth(std::string text, int width);  // spaces added up to the width
// Redraws the line in place on stderr: carriage return, the text, and the rest of the line cleared.
void DrawLine(const std::string& line);

struct LiveState {
  int volume = 64;
  uint32_t muted = 0;  // channel bits
  bool paused = false;
  int soughtOrder = -1;  // the last order sought with the keys, and where the song stood then
  double soughtSeconds = 0;
};
std::string StatusLine(const zrv::Player& player, const LiveState& live, int columns);
std::string MidiStatusLine(const zrv::Player& player, const MidiFeed& feed, const LiveState& live, int columns);

}  // namespace zrvplay
