// Small DOS-side services of the player: the environment lookup, zero-terminated text helpers, the
// upper-case conversion and the busy-wait in units of one millisecond of machine time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/memory.h"

namespace zrv {

// The value of the environment variable whose name starts with name (letters in any case): a
// pointer past the name and any blanks or '=' that follow it.
std::optional<platform::FarPtr> EnvLookup(const std::string& name);

size_t CStrLength(platform::FarPtr text);
// The zero-terminated text at p as a length-prefixed text: at most 255 characters.
std::string CStrToText(platform::FarPtr text);
// 0 when the first n characters are equal, letters a..z taken as A..Z.
int CStrCompareNoCase(const char* a, const char* b, size_t n);
std::string UpperCaseText(std::string text);

// One unit is the time of the calibrated inner loop (24832 iterations): one millisecond here.
constexpr int64_t kDelayUnitNanos = 1'000'000;
// Waits n units; a unit ends early when the first byte of the BIOS data area changes.
void DelayUnits(uint32_t n);

}  // namespace zrv
