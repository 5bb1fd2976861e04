/*
 * Ends a program by exception: Halt and RunError unwind to RunProgram, which then runs the
 * registered exit procedures, newest first, whether main returned or halted.
 */
#include "platform/runtime.h"

#include <vector>

#include "platform/dos.h"
#include "platform/machine.h"

namespace platform {
namespace {

void RunExitProcs() {
  while (!runtime->exitProcs.empty()) {
    ExitProc proc = runtime->exitProcs.back();
    // Removed before the call, so a procedure that halts is not run again when the list is
    // resumed.
    runtime->exitProcs.pop_back();
    proc();
  }
}

const char* RunErrorName(int code) {
  switch (code) {
    case kHeapOverflow: return "heap overflow";
    case kInvalidNumericFormat: return "invalid numeric format";
    default: return "run-time error";
  }
}

}  // namespace

void Halt(int code) { throw ProgramExit{code}; }

void RunError(int code, const std::string& cause) {
  std::string line = "Runtime error " + std::to_string(code) + ": " + RunErrorName(code);
  if (!cause.empty()) line += " (" + cause + ")";
  line += ".\r\n";
  ConsoleWrite(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  Halt(code);
}

void AddExitProc(ExitProc proc) { runtime->exitProcs.push_back(proc); }

int RunProgram(int (*programMain)()) {
  int code;
  try {
    code = programMain();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  try {
    RunExitProcs();
  } catch (const ProgramExit&) {
    RunExitProcs();  // an exit procedure that halts again does not stop the others
  }
  // A Halt inside an exit procedure leaves the code the program ended with unchanged.
  return code;
}

// Drops the procedures without running them.
void RuntimeReset() { runtime->exitProcs.clear(); }

}  // namespace platform
