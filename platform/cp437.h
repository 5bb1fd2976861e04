// Code page 437, the DOS machine's character set: the glyph a DOS screen draws for each byte, as
// Unicode, and its UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The glyph of a byte; 0x00 is a blank.
char16_t Cp437Glyph(uint8_t byte);

void AppendUtf8(std::string& out, char16_t c);

// A text of a DOS file in UTF-8: a NUL ends it, control bytes are blanks, and the blanks at its end go.
std::string Cp437Text(const char* chars, size_t n);

}  // namespace platform
