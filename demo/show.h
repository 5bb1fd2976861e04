// The show from the DOS prompt back to it: the clock, the menu, the player set-up, the tables, the
// timeline, the shut-down and the credits, with the exit codes of every way out.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct ShowOptions {
  bool trace = false;  // a line on stderr at each timeline row and at the end
};
extern ShowOptions showOptions;

// The whole program; returns the exit code (0, the player's error number, 106 or 203). Every global
// of the show and the player is first set as it is when the program starts.
int ShowMain();

// What the trace printed: the start of each timeline row with the song's order position then.
struct RowStart {
  int row;
  uint16_t orderPosition;
};
extern std::vector<RowStart> showTrace;

// The amplification the show derives from the song's channel count.
uint16_t ShowAmplification(uint16_t lastChannel);

void TraceRow(int row, const char* scene);
void TraceExit(int code);

}  // namespace demo
