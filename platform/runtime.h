// The program's run time: ending the process through the normal exit path (with the exit procedures
// that undo interrupt hooks) and the fatal run-time errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bound.h"

namespace platform {

constexpr int kHeapOverflow = 203;
constexpr int kInvalidNumericFormat = 106;

// Thrown to unwind to RunProgram, which runs the exit procedures and returns the code.
struct ProgramExit {
  int code;
};

[[noreturn]] void Halt(int code);
// A fatal run-time error: one line on the console naming it (and what caused it, when given),
// then Halt(code).
[[noreturn]] void RunError(int code, const std::string& cause = {});

// Procedures run (last added first) when the program ends by any way, each at most once.
using ExitProc = void (*)();
void AddExitProc(ExitProc proc);

// Runs a program's main and its exit procedures; returns the process exit code.
int RunProgram(int (*programMain)());

void RuntimeReset();

struct RuntimeState {
  std::vector<ExitProc> exitProcs;
};
inline constexpr InMachine<RuntimeState, [](auto& m) -> auto& { return m.runtime; }> runtime{};

}  // namespace platform
