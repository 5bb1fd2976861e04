// A shell command run the way the tests run other programs: everything it writes on its standard
// output, and its exit code (-1 when it did not exit normally or could not start).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testcommand {

struct CommandResult {
  int code = -1;
  std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string CommandOutput(const std::string& command) { return RunCommand(command).output; }

}  // namespace testcommand
