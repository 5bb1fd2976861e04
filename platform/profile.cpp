/*
 * Turns a line of machine settings into a Profile, and a Profile into a BLASTER string.
 * ParseProfile cuts the text at commas and hands each key and value to Apply, which checks the
 * range and stores the result; the number parsers report bad text as nullopt. The first pair
 * refused ends the parse, so a caller gets a complete profile or none.
 */
#include "platform/profile.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

// Decimal, or hexadecimal after 0x. The whole text must be digits and fit 32 bits: a lone 0x, a
// minus sign or a trailing space gives nullopt.
std::optional<uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "16M", "560K", "0" or a plain byte count.
std::optional<uint32_t> ParseSize(std::string_view text) {
  uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) text.remove_suffix(1);
  auto n = ParseNumber(text);
  // Multiplied in 64 bits so that an overflow shows: 4095M passes, 4096M is 2^32 and is refused.
  if (!n || uint64_t(*n) * unit > UINT32_MAX) return std::nullopt;
  return uint32_t(*n * unit);
}

// max must not exceed 255, or the cast would cut the value.
std::optional<uint8_t> ParseSmall(std::string_view text, uint32_t max) {
  auto n = ParseNumber(text);
  if (!n || *n > max) return std::nullopt;
  return uint8_t(*n);
}

// Returns false for an unknown key or a value it refuses, and then leaves p as it was.
bool Apply(Profile& p, std::string_view key, std::string_view value) {
  if (key == "card") {
    if (value == "sb16") p.card = CardKind::Sb16;
    else if (value == "sbpro") p.card = CardKind::SbPro;
    else if (value == "sb2") p.card = CardKind::Sb2;
    else if (value == "none") p.card = CardKind::None;
    else return false;
    return true;
  }
  if (key == "v86") {
    if (value != "on" && value != "off") return false;
    p.v86 = value == "on";
    return true;
  }
  if (key == "base" || key == "mpu") {
    auto n = ParseNumber(value);
    if (!n || *n > 0xFFFF) return false;
    (key == "base" ? p.base : p.mpu) = uint16_t(*n);
    return true;
  }
  if (key == "irq" || key == "dma" || key == "hdma") {
    auto n = ParseSmall(value, key == "irq" ? 15 : 7);
    if (!n) return false;
    (key == "irq" ? p.irq : key == "dma" ? p.dma : p.hdma) = *n;
    return true;
  }
  if (key == "xms" || key == "ems") {
    auto n = ParseSize(value);
    if (!n || *n > kMaxExtendedBytes) return false;
    (key == "xms" ? p.xmsBytes : p.emsBytes) = *n;
    return true;
  }
  if (key == "heap") {
    auto n = ParseSize(value);
    if (!n || *n > kMaxHeapBytes) return false;
    p.heapBytes = *n;
    return true;
  }
  return false;
}

}  // namespace

std::optional<Profile> ParseProfile(const std::string& text, std::string& error) {
  // Keys not named keep these defaults; a key given twice keeps the later value.
  Profile profile;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Lets a trailing or doubled comma pass.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos || !Apply(profile, pair.substr(0, eq), pair.substr(eq + 1))) {
      error = "invalid machine setting \"" + std::string(pair) +
              "\" (keys: card=sb16|sbpro|sb2|none, base, irq, dma, hdma, mpu, xms, ems, v86=on|off, heap)";
      return std::nullopt;
    }
  }
  return profile;
}

std::string DefaultBlaster(const Profile& p) {
  // Room for the widest values: AFFFF I255 D255 H255 PFFFF T6 takes 29 characters and the closing
  // zero.
  char text[64];
  switch (p.card) {
    case CardKind::Sb16:
      std::snprintf(text, sizeof text, "A%X I%u D%u H%u P%X T6", p.base, p.irq, p.dma, p.hdma, p.mpu);
      return text;
    case CardKind::SbPro:
      std::snprintf(text, sizeof text, "A%X I%u D%u T4", p.base, p.irq, p.dma);
      return text;
    case CardKind::Sb2:
      std::snprintf(text, sizeof text, "A%X I%u D%u T3", p.base, p.irq, p.dma);
      return text;
    case CardKind::None:
      break;
  }
  return "";
}

}  // namespace platform
