#include "demo/show_runner.h"

#include "demo/show.h"
#include "platform/runtime.h"

namespace demo {

int RunShow(const RunOptions& options) {
  bool headless = false;
  int code = 0;
  RunOptions withSound = options;
  withSound.sound = true;
  if (!SessionOpen(withSound, headless, code)) return code;
  showOptions.trace = options.trace;
  code = platform::RunProgram(ShowMain);
  TraceExit(code);
  return SessionClose(code);
}

}  // namespace demo
