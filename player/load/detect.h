// Recognising a module file from its first bytes and its name, in the fixed order of the
// detection table; the load driver hands the file to the loader of the kind found.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "player/load/song.h"

namespace zrv {

constexpr uint16_t kProbeBytes = 1468;  // up to the track-based MOD's tag

struct HeaderProbe {
  std::array<uint8_t, kProbeBytes> bytes{};
  uint16_t count = 0;  // bytes the file actually gave
};

// Steps of the detection table; a failed 669 load resumes at kStepAfter669.
constexpr int kStepFirst = 1;
constexpr int kStepAfter669 = 7;

struct Detection {
  ModuleKind kind;
  int step;  // the table step that matched (10 for Unknown)
};

// Whether the probe holds text at the offset; a test that needs bytes beyond the end of a shorter
// file fails.
bool ProbeHas(const HeaderProbe& probe, uint16_t at, std::string_view text);

// The steps are the format table's (player/load/formats.h); upperName is the file name in capitals.
Detection DetectModuleKind(const HeaderProbe& probe, std::string_view upperName, int firstStep);

}  // namespace zrv
