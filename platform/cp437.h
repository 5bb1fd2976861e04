// Code page 437, the DOS machine's character set: the glyph a DOS screen draws for each byte, as
// Unicode, and its UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The glyph of a byte; 0x00 is a blank.
char16_t Cp437Glyph(uint8_t byte);

void AppendUtf8(std::string& out, char16_t c);

}  // namespace platform
