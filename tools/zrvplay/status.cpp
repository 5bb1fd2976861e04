// The status line of live play and the progress bar of a render, both drawn from PlayerStatus.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/control/player.h"
#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {

double SongProgress() {
  zrv::PlayerStatus s{};
  zrv::PlayerGetStatus(s);
  double rows = 64.0;  // a close enough share of the current order for a bar
  return std::clamp((s.OrderPosition + std::min<double>(s.Row, rows) / rows) / (s.LastOrder + 1.0), 0.0, 1.0);
}

std::string ProgressBar(double fraction, int width) {
  int filled = int(std::lround(std::clamp(fraction, 0.0, 1.0) * width));
  std::string bar(size_t(width) + 2, '.');
  bar.front() = '[';
  bar.back() = ']';
  std::fill_n(bar.begin() + 1, filled, '#');
  return bar;
}

std::string StatusLine(double seconds, int barWidth) {
  zrv::PlayerStatus s{};
  zrv::PlayerGetStatus(s);
  int whole = int(seconds);
  char text[128];
  std::snprintf(text, sizeof text, "order %3u/%-3u pattern %3u row %2u  speed %2u tempo %3u  %02d:%02d ",
                s.OrderPosition, s.LastOrder, s.PatternNumber, s.Row, s.Speed, s.Tempo, whole / 60, whole % 60);
  std::string line(text);
  line += ProgressBar(SongProgress(), barWidth);
  return line;
}

}  // namespace zrvplay
