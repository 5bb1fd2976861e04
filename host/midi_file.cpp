/*
 * Turns the text of a take into a list of timed events. MidiFileRead checks the size, loads the
 * whole file and hands its text to MidiFileParse, which goes through it line by line and stops at
 * the first word it cannot accept. The parser puts the line number in the error and the reader
 * puts the path before it.
 */
#include "host/midi_file.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace host {

namespace {

constexpr std::streamoff kMaxFileBytes = 16 << 20;  // far more than any hand-written or generated take

// The whole word has to be consumed, so "25x" fails, and so does 4294967296, which is out of range
// for 32 bits.
bool ParseTime(const std::string& word, uint32_t& ms) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), ms);
  return ec == std::errc{} && end == word.data() + word.size();
}

bool ParseByte(const std::string& word, uint8_t& byte) {
  // Two digits cannot exceed FF, and "0x" fails because the x is left over.
  if (word.empty() || word.size() > 2) return false;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), byte, 16);
  return ec == std::errc{} && end == word.data() + word.size();
}

}  // namespace

bool MidiFileParse(const std::string& text, std::vector<MidiEvent>& events, std::string& error) {
  events.clear();
  std::istringstream lines(text);
  std::string line;
  uint32_t previous = 0;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    MidiEvent event;
    if (!ParseTime(word, event.milliseconds)) {
      error = where + "\"" + word + "\" is not a time in milliseconds";
      return false;
    }
    // Equal times pass, so several lines may share a millisecond.
    if (event.milliseconds < previous) {
      error = where + "the time goes back from " + std::to_string(previous) + " to " + word + " ms";
      return false;
    }
    previous = event.milliseconds;
    while (words >> word) {
      uint8_t byte = 0;
      if (!ParseByte(word, byte)) {
        error = where + "\"" + word + "\" is not a byte in hexadecimal";
        return false;
      }
      event.bytes.push_back(byte);
    }
    events.push_back(std::move(event));
  }
  return true;
}

bool MidiFileRead(const std::string& path, std::vector<MidiEvent>& events, std::string& error) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  // The file was opened at its end, so the position is its size.
  if (file.tellg() > kMaxFileBytes) {
    error = path + ": larger than 16 MB, which no take of MIDI bytes needs";
    return false;
  }
  file.seekg(0);
  std::ostringstream text;
  text << file.rdbuf();
  if (!MidiFileParse(text.str(), events, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace host
