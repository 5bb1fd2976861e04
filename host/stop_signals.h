// SIGINT, SIGTERM and SIGHUP asking the work in hand to end, so that what it writes is finished
// rather than cut off.
#pragma once

namespace host {

void CatchStopSignals();
// The number of the stop signal received, or 0.
int StopSignal();
// The exit code of a program that a stop signal ended, as a shell shows one killed by it.
inline int StopExitCode() { return 128 + StopSignal(); }

}  // namespace host
