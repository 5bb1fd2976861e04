// The audio quality menu on the terminal and its one-line numeric answer.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

// Reads an integer the way the run time's line input does: blanks, control characters and line
// ends are skipped, the next token of up to 32 non-blank characters is converted as a signed
// integer and the rest of its line is dropped. End of input before any token gives 0; a token that
// is no integer is the fatal run-time error 106.
int32_t ReadInteger();

// Clears the screen through the text-mode set, writes the menu and returns the answer modulo 256.
uint8_t QualityMenu();

void WriteLine(const std::string& text);

}  // namespace demo
