// The tags at offset 1080 that mark a MOD of the 31-sample layout, with the channels each gives;
// detection and the MOD loader read the same table.
#pragma once

#include <cstdint>
#include <string_view>

namespace zrv {

struct ModTag {
  std::string_view text;
  uint8_t channels;
  uint8_t bytesAfterTag = 0;  // before the first pattern
};

inline constexpr ModTag kModTags[] = {
    {"M.K.", 4}, {"M!K!", 4},  // ProTracker; M!K! once a song has more than 64 patterns
    {"M&K!", 4}, {"FEST", 4}, {"N.T.", 4},  // NoiseTracker variants
    {"OCTA", 8}, {"OKTA", 8}, {"CD81", 8}, {"CD61", 6},
    {"FA04", 4, 4}, {"FA06", 6, 4}, {"FA08", 8, 4},  // Atari Falcon trackers: 00 40 00 00 follow the tag
};

// Tags at offset 1464 of the track-based layout (SoundTracker 2.6, Ice Tracker).
inline constexpr uint16_t kTrackModTagAt = 1464;
inline constexpr std::string_view kTrackModTags[] = {{"MTN\0", 4}, {"IT10", 4}};

// Tags whose fourth character is the channel count as a digit.
inline constexpr std::string_view kDigitModTagPrefixes[] = {"FLT", "TDZ", "EXO"};

}  // namespace zrv
