// The progress line follows the virtual clock at the retrace, which headless runs reach at the
// show's own pace; whole seconds keep the redraws few.
#include "host/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/vga.h"

namespace host {
namespace {

struct ProgressLineState {
  bool active = false;
  double totalSeconds = 0;
  int64_t lastSecond = -1;
  size_t shownChars = 0;
};
ProgressLineState progress;

bool Known(double total) { return std::isfinite(total) && total > 0; }

// Padded to the width drawn before, so that no end of a longer line stays behind.
void Draw(std::string text) {
  text.resize(std::max(text.size(), progress.shownChars), ' ');
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  progress.shownChars = text.size();
}

void OnRetrace(void* /*one line*/, platform::Nanos now) {
  if (!progress.active) return;
  int64_t second = now / platform::kNanosPerSecond;
  if (second == progress.lastSecond) return;
  progress.lastSecond = second;
  Draw(ProgressLineText(double(second), progress.totalSeconds));
}

}  // namespace

std::string ProgressLineText(double doneSeconds, double totalSeconds) {
  char line[96];
  if (!Known(totalSeconds)) {
    std::snprintf(line, sizeof line, "quorv: recording %.0f s", std::floor(std::max(doneSeconds, 0.0)));
    return line;
  }
  double done = std::clamp(doneSeconds, 0.0, totalSeconds);
  double shownTotal = std::round(totalSeconds);
  double shownDone = done == totalSeconds ? shownTotal : std::min(std::floor(done), shownTotal);
  std::snprintf(line, sizeof line, "quorv: recording %.0f s of about %.0f s (%.0f %%)", shownDone, shownTotal,
                std::floor(done * 100 / totalSeconds));
  return line;
}

void ProgressLineStart(double totalSeconds) {
  progress = ProgressLineState{};
  if (!isatty(STDERR_FILENO)) return;
  progress.active = true;
  progress.totalSeconds = totalSeconds;
  platform::AddRetraceListener(OnRetrace, nullptr);
}

void ProgressLineStop() {
  ProgressLineMakeRoom();
  progress = ProgressLineState{};
}

void ProgressLineMakeRoom() {
  if (!progress.active || progress.shownChars == 0) return;
  std::fprintf(stderr, "\r%s\r", std::string(progress.shownChars, ' ').c_str());
  std::fflush(stderr);
  progress.shownChars = 0;
  progress.lastSecond = -1;
}

}  // namespace host
