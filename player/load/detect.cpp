/*
 * Tries the detection table's tests from a given step on and reports the first match with its step
 * number, so a load that was refused can resume further down.
 */
#include "player/load/detect.h"

#include <algorithm>

#include "platform/machine.h"
#include "player/load/formats.h"
#include "player/load/states.h"

namespace zrv {

bool ProbeHas(const HeaderProbe& p, uint16_t at, std::string_view text) {
  if (uint32_t(at) + text.size() > p.count) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (p.bytes[at + i] != uint8_t(text[i])) return false;
  }
  return true;
}

Detection DetectModuleKind(const HeaderProbe& probe, std::string_view upperName, int firstStep) {
  const auto steps = DetectionSteps();
  const int lastStep = int(steps.size());
  for (int step = std::max(firstStep, kStepFirst); step <= lastStep; ++step) {
    if (steps[size_t(step - 1)].matches(probe, upperName)) return {steps[size_t(step - 1)].kind, step};
  }
  // With the table's ten steps, a file that matches none gets step 11.
  return {ModuleKind::Unknown, lastStep + 1};
}

}  // namespace zrv
