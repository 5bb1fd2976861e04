// The player's error reporting: the global error number every player operation clears and sets,
// the run-time message of error 99, and the text the host prints for a number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bound.h"

namespace zrv {

struct MemStates;  // the block this layer's states live in

// 0 = no error; a positive value is an error number. File steps keep the first failure.
inline constexpr platform::InPlayerValue<int16_t, MemStates, [](auto& s) -> auto& { return s.error; }> PlayerError{};
// The message of error 99, composed at run time (at most 80 characters).
inline constexpr platform::InPlayer<std::string, MemStates, [](auto& s) -> auto& { return s.message; }> PlayerMessage{};
constexpr size_t kPlayerMessageChars = 80;

// "" for code <= 0; else "Error <n>" and, when the number has a message, " : <message>".
std::string PlayerErrorText(int code);

// Error numbers the player produces (file system codes 2..5 and 100..161 come from DOS).
constexpr int16_t kErrorNoDosMemory = 15;
constexpr int16_t kErrorDmaBuffer = 16;
constexpr int16_t kErrorPatternCount = 17;
constexpr int16_t kErrorTruncatedFile = 19;
constexpr int16_t kErrorInstrumentCount = 20;
constexpr int16_t kErrorEmptyOrderList = 21;
constexpr int16_t kErrorAdlibInstruments = 22;
constexpr int16_t kErrorStereoSamples = 23;
constexpr int16_t kErrorUnknownFileType = 24;
constexpr int16_t kErrorReadingPattern = 25;
constexpr int16_t kErrorEmsHandles = 27;
constexpr int16_t kErrorEmsPageSwitch = 30;
constexpr int16_t kErrorPatternMemory = 33;
constexpr int16_t kErrorTemporaryBuffers = 34;
constexpr int16_t kErrorTooManyPatterns = 38;
constexpr int16_t kErrorChannelCount = 57;
constexpr int16_t kErrorSampleCount = 59;
constexpr int16_t kErrorXmVersion = 60;
constexpr int16_t kErrorComposed = 99;

// Words the store selection composes its error 99 message from.
constexpr int kWordEms = 29;
constexpr int kWordInsufficientBy = 31;
constexpr int kWordKb = 32;
constexpr int kWordUnavailable = 35;
// The message of a number in the table, "" when it has none (99 included).
const char* ErrorMessage(int code);

}  // namespace zrv
