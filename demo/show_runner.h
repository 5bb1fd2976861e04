// quorv without --scene: the whole show, in a window with sound or headless in virtual time, with
// its recorders and the trace of its timeline.
#pragma once

#include "demo/session.h"

namespace demo {

struct RunOptions : SessionOptions {
  bool trace = false;
};

// Returns the show's exit code, or 2 when the set-up failed.
int RunShow(const RunOptions& options);

}  // namespace demo
