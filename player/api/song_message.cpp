// The message a module keeps for its readers (IT): found through the header, read where the file
// has it, and turned into UTF-8 lines.
#include <string_view>

#include "platform/cp437.h"
#include "player/api/instance.h"

namespace zrv {

namespace {

// IT's header: the special word's bit 0 says a message is there, of length bytes at offset.
constexpr size_t kItSpecialAt = 0x2E, kItMessageLengthAt = 0x36, kItMessageOffsetAt = 0x38;
constexpr uint16_t kItSpecialMessage = 1;
constexpr char kCarriageReturn = '\r', kLineFeed = '\n';

uint32_t Word(const HeaderProbe& probe, size_t at) {
  return at + 1 < probe.count ? uint32_t(probe.bytes[at] | probe.bytes[at + 1] << 8) : 0;
}

// The lines of a DOS text, ended by CR (IT's way), LF or CR LF, up to a NUL; each line as the
// other texts are (code page 437, its blanks at the end dropped), and the blank lines at the end go.
std::string MessageLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::string text;
  size_t kept = 0;
  while (!bytes.empty()) {
    const size_t end = std::min(bytes.find(kCarriageReturn), bytes.find(kLineFeed));
    const std::string_view line = bytes.substr(0, end);
    text += platform::Cp437Text(line.data(), line.size());
    if (!text.empty() && text.back() != kLineFeed) kept = text.size() + 1;
    text += kLineFeed;
    if (end == std::string_view::npos) break;
    const bool pair = bytes[end] == kCarriageReturn && end + 1 < bytes.size() && bytes[end + 1] == kLineFeed;
    bytes.remove_prefix(end + (pair ? 2 : 1));
  }
  text.resize(kept);
  return text;
}

}  // namespace

std::string MessageOf(ModuleKind kind, const HeaderProbe& probe, const ModuleBytes& read) {
  if (kind != ModuleKind::It || !(Word(probe, kItSpecialAt) & kItSpecialMessage)) return "";
  const uint32_t length = Word(probe, kItMessageLengthAt);
  const uint32_t offset = Word(probe, kItMessageOffsetAt) | Word(probe, kItMessageOffsetAt + 2) << 16;
  return length == 0 ? "" : MessageLines(read(offset, length));
}

}  // namespace zrv
