// The terminal's lines: the status of live play, the progress of a render, both cut to its width.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

// The fallback when neither the terminal on stderr nor COLUMNS gives a positive width.
constexpr int kDefaultColumns = 80;
constexpr int kWidestBar = 24;
// Bar widths count the cells between the brackets, so a drawn bar takes two columns more.
constexpr int kNarrowestBar = 6;
constexpr int kMaxChannelsShown = 10;  // the keys reach channels 1..10

// A byte inside a UTF-8 character, after its first.
bool IsContinuationByte(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// The result is cut at 255 bytes. The values go through C varargs, so each must match its
// conversion, and strings are passed as c_str().
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Bit 0 is channel 1: a mask of binary 101 gives " muted 1,3". With none of the shown channels
// muted the result is empty, so callers append it unconditionally.
std::string Muted(uint32_t muted) {
  std::string list;
  for (int c = 0; c < kMaxChannelsShown; ++c) {
    if (!(muted >> c & 1)) continue;
    list += list.empty() ? " muted " : ",";
    list += std::to_string(c + 1);
  }
  return list;
}

// The line and, in what room is left, a bar over the song.
std::string WithBar(std::string line, double fraction, int columns) {
  // One column stays free for FitLine and one goes to the space before the bar. With 80 columns
  // and a line of 50, room is 28 and the bar gets min(26, 24) = 24 cells.
  int room = columns - 1 - DisplayWidth(line) - 1;
  if (room >= kNarrowestBar + 2) {
    line += ' ';
    line += ProgressBar(fraction, std::min(room - 2, kWidestBar));
  }
  return FitLine(line, columns);
}

}  // namespace

std::string Clock(double seconds) {
  if (!std::isfinite(seconds)) return "--:--";
  // Rounding down keeps a second from showing before it is reached: 59.9 gives 00:59. Negative
  // times show as 00:00, and 3725 gives 1:02:05.
  long whole = std::lround(std::floor(std::max(seconds, 0.0)));
  return whole >= 3600 ? Format("%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60)
                       : Format("%02ld:%02ld", whole / 60, whole % 60);
}

std::string ProgressBar(double fraction, int width) {
  // The clamp keeps filled within 0..width, so the fill never overwrites the closing bracket. The
  // width must not be negative.
  int filled = int(std::lround(std::clamp(fraction, 0.0, 1.0) * width));
  std::string bar(size_t(width) + 2, '.');
  bar.front() = '[';
  bar.back() = ']';
  std::fill_n(bar.begin() + 1, filled, '#');
  return bar;
}

int TerminalColumns() {
  winsize size{};
  // Asks about stderr because DrawLine writes there, so the width holds even when stdout is
  // redirected.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  int n = columns ? std::atoi(columns) : 0;
  return n > 0 ? n : kDefaultColumns;
}

int DisplayWidth(std::string_view text) {
  return int(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// Text already at or over the width comes back unchanged.
std::string PaddedToWidth(std::string text, int width) {
  text.append(size_t(std::max(width - DisplayWidth(text), 0)), ' ');
  return text;
}

// One column is left free: a line that fills the last one makes some terminals wrap. The cut falls
// between characters.
std::string FitLine(std::string line, int columns) {
  int shown = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (IsContinuationByte(line[i])) continue;
    // Here i is the first byte of the character that would be one too many, so resizing to i drops
    // it whole. With 80 columns, 79 characters stay.
    if (++shown > columns - 1) {
      line.resize(i);
      break;
    }
  }
  return line;
}

void DrawLine(const std::string& line) {
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
}

std::string StatusLine(const zrv::Player& player, const LiveState& live, int columns) {
  const zrv::Info& info = player.Describe();
  const zrv::Position at = player.Where();
  // Without orders there is no position to show, so the format's name takes its place.
  std::string line = info.orders == 0
                         ? Format("%s voices %d volume %d", info.format.c_str(), player.Voices(), live.volume)
                         : Format("order %d/%d pattern %d row %d speed %d/%d voices %d/%d volume %d", at.order + 1,
                                  info.orders, at.pattern, at.row, at.speed, at.tempo, player.Voices(),
                                  info.channels, live.volume);
  line += Muted(live.muted);
  line += live.paused ? " paused " : " ";
  line += Clock(at.seconds);
  line += '/';
  line += Clock(info.seconds);
  // An unknown or zero length leaves the bar empty instead of dividing by it.
  const double fraction = std::isfinite(info.seconds) && info.seconds > 0 ? at.seconds / info.seconds : 0;
  return WithBar(line, fraction, columns);
}

// Live input has no total time here, so the line ends with the elapsed clock and goes straight to
// FitLine without a bar.
std::string MidiStatusLine(const zrv::Player& player, const MidiFeed& feed, const LiveState& live, int columns) {
  const zrv::Position at = player.Where();
  std::string line = Format("MIDI %s voices %d/%d volume %d", feed.source.c_str(), player.Voices(),
                            player.Describe().channels, live.volume);
  line += Muted(live.muted);
  line += live.paused ? " paused " : " ";
  line += Clock(at.seconds);
  return FitLine(line, columns);
}

}  // namespace zrvplay
