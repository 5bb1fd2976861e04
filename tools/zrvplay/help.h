// zrvplay's --help: options under their headings with a word for their value and nothing of the
// parser's own notes, then the keys, examples and exit codes.
#pragma once

#include <CLI/CLI.hpp>

namespace zrvplay {

inline constexpr const char* kPlaying = "Playing";
inline constexpr const char* kRendering = "Rendering";
inline constexpr const char* kSound = "Sound";
inline constexpr const char* kMachine = "Machine";

// The option in a heading, shown with its value's word ("" for a flag).
CLI::Option* Shown(CLI::Option* option, const char* group, const char* value = "");
void SetUpHelp(CLI::App& app);

}  // namespace zrvplay
