/*
 * Reads zero-terminated text byte by byte from machine memory, searches the DOS environment with
 * it, and waits in machine time. EnvLookup measures each entry with CStrLength and matches its
 * start with CStrCompareNoCase; it returns a pointer into the environment itself, which CStrToText
 * can turn into a string. DelayUnits stands apart and depends only on the clock and one BIOS byte.
 */
#include "player/mem/dos_services.h"

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kMaxTextChars = 255;
constexpr int kDelaySlices = 16;  // the BIOS byte is looked at this often per unit

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

// The limit of 65535 ends the scan when a segment holds no zero byte.
size_t CStrLength(FarPtr text) {
  size_t n = 0;
  while (n < 0xFFFF && platform::PeekB(platform::Offset(text, uint16_t(n))) != 0) ++n;
  return n;
}

std::string CStrToText(FarPtr text) {
  std::string s;
  for (uint16_t i = 0; i < kMaxTextChars; ++i) {
    char c = char(platform::PeekB(platform::Offset(text, i)));
    if (c == 0) break;
    s += c;
  }
  return s;
}

int CStrCompareNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

std::string UpperCaseText(std::string text) {
  for (char& c : text) c = Upper(c);
  return text;
}

std::optional<FarPtr> EnvLookup(const std::string& name) {
  FarPtr entry = platform::DosEnvironment();
  const FarPtr end = platform::Offset(entry, platform::kEnvironmentBytes);
  // An empty entry closes the list; the offset test also ends the search if that entry is absent.
  while (entry.offset < end.offset && platform::PeekB(entry) != 0) {
    size_t length = CStrLength(entry);
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = char(platform::PeekB(platform::Offset(entry, uint16_t(i))));
    if (length >= name.size() && CStrCompareNoCase(text.c_str(), name.c_str(), name.size()) == 0) {
      // For "BLASTER=A220" and the name "BLASTER", at starts at 7, skips the '=' and gives offset
      // 8, the 'A'.
      size_t at = name.size();
      while (at < length && at < kMaxTextChars && (text[at] == ' ' || text[at] == '=')) ++at;
      return platform::Offset(entry, uint16_t(at));
    }
    entry = platform::Offset(entry, uint16_t(length + 1));
  }
  return std::nullopt;
}

void DelayUnits(uint32_t n) {
  for (uint32_t unit = 0; unit < n; ++unit) {
    const uint8_t first = platform::PeekB(platform::kBiosData);
    const platform::Nanos start = platform::Now();
    for (int slice = 1; slice <= kDelaySlices; ++slice) {
      // Each target is counted from start, so rounding does not add up: slice 8 of 16 ends at
      // 500,000 ns.
      platform::RunUntil(start + kDelayUnitNanos * slice / kDelaySlices);
      // This ends the current unit only; the next one samples the byte and the clock afresh.
      if (platform::PeekB(platform::kBiosData) != first) break;
    }
  }
}

}  // namespace zrv
