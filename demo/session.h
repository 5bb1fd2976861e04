// What every run of quorv sets up around the program: the machine from its profile, the window or
// headless virtual time, the terminal, the data directory, the recorders and the sound device, and
// their orderly closing at the end.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace demo {

struct SessionOptions {
  bool headless = false;
  bool fullScreen = false;  // the window starts in full screen
  std::string machine;
  std::string dataDir;  // "": the default data directory
  std::string framesDir;
  std::vector<double> shots;
  double escAtSeconds = -1;  // >= 0: Esc is pressed at that virtual time
  std::string wavPath;
  std::string videoPath;
  bool sound = false;  // in a window, the card plays on the sound device
};

// The directory holding demomus.xm: the current directory when it holds it, else the installation's
// data directory when this quorv is installed, else the build's.
std::string DefaultDataDirectory();

// Times past the clock's range (about 292 years) never come.
platform::Nanos Seconds(double s);

// Boots the machine and attaches the hosts the options ask for. Without a display it says so in
// one line and runs headless (headless tells which). On failure it reports one line on stderr and
// returns false with the exit code in exitCode.
bool SessionOpen(const SessionOptions& options, bool& headless, int& exitCode);
// Whether the run is headless and records pictures (--video, --frames): long work, for which a
// progress line on a terminal is worth its cost. Call after SessionOpen.
bool SessionWantsProgress();
// Starts that line against the run's expected length (0: not known), or --esc-at when that comes
// first; SessionClose clears it.
void SessionShowProgress(double totalSeconds);
// Detaches the hosts; a recorder that failed turns a successful code into 2, and a run that a stop
// signal ended (host::CatchStopSignals: it presses Esc) returns 128 plus the signal's number.
int SessionClose(int code);

}  // namespace demo
