#include "player/load/mod.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/machine.h"
#include "player/load/bytes.h"
#include "player/load/load_state.h"
#include "player/load/tracker_rules.h"
#include "player/load/mod_samples.h"
#include "player/load/mod_tags.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/soundtracker.h"
#include "player/load/states.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

namespace {

constexpr uint16_t kTaggedHeaderBytes = 1084;
constexpr uint16_t kUntaggedHeaderBytes = 600;
constexpr uint8_t kTaggedSamples = 31;
constexpr uint8_t kUntaggedSamples = 15;
constexpr uint8_t kUntaggedChannels = 4;
constexpr uint16_t kSongNameChars = 20;
constexpr uint16_t kSampleNameChars = 22;
constexpr uint16_t kFirstSampleHeader = 20;
constexpr uint16_t kSampleHeaderBytes = 30;
constexpr uint16_t kTagAt = 1080;
constexpr uint16_t kTagChars = 4;
constexpr uint16_t kRestartAt = 951;
constexpr uint16_t kOrdersAt = 952;
constexpr int kOrderEntries = 128;
constexpr uint32_t kRowsPerPattern = 64;
constexpr uint32_t kBytesPerCell = 4;
constexpr uint16_t kMaxVolume = 64;
constexpr uint16_t kDefaultPan = 32;

// Sample header fields, from the header's start.
constexpr uint16_t kLengthAt = 22;
constexpr uint16_t kFinetuneAt = 24;
constexpr uint16_t kVolumeAt = 25;
constexpr uint16_t kLoopStartAt = 26;
constexpr uint16_t kLoopLengthAt = 28;

// Lengths and loops are big-endian word counts.
uint32_t WordsAsBytes(const ByteReader& h, size_t at) { return 2 * (uint32_t(h.U8(at)) << 8 | h.U8(at + 1)); }

bool ByteLoopStarts() { return song->rules.tracker != Tracker::None && song->instrumentCount == kUntaggedSamples; }

int Digit(uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

// Channels the tag announces; 0 when it announces none (no known tag, no number, or 0): the file
// then has the untagged layout.
int TagChannels(const uint8_t* tag) {
  auto is = [tag](size_t at, std::string_view text) { return std::memcmp(tag + at, text.data(), text.size()) == 0; };
  for (const ModTag& known : kModTags) {
    if (is(0, known.text)) return known.channels;
  }
  for (auto prefix : kDigitModTagPrefixes) {
    if (is(0, prefix)) return std::max(Digit(tag[3]), 0);
  }
  if (is(1, "CHN")) return std::max(Digit(tag[0]), 0);
  if (is(2, "CH")) {
    int tens = Digit(tag[0]), units = Digit(tag[1]);
    return tens < 0 || units < 0 ? 0 : 10 * tens + units;
  }
  return 0;
}

// Bytes some trackers write between the tag and the first pattern.
uint16_t BytesAfterTag(const uint8_t* tag) {
  for (const ModTag& known : kModTags) {
    if (std::memcmp(tag, known.text.data(), kTagChars) == 0) return known.bytesAfterTag;
  }
  return 0;
}

// An 8-channel tracker that kept the 4-channel tag: the file is exactly as long as 8-channel
// patterns make it (which no 4-channel layout is), and its restart byte, finetunes and volumes
// are the ones that tracker writes.
bool IsEightChannelMk(const ByteReader& h, uint32_t fileSize) {
  if (std::memcmp(h.data + kTagAt, "M.K.", kTagChars) != 0 || h.U8(kRestartAt) != 0) return false;
  uint32_t sampleBytes = 0;
  for (int i = 0; i < kTaggedSamples; ++i) {
    const size_t at = kFirstSampleHeader + size_t(kSampleHeaderBytes) * size_t(i);
    const uint32_t length = WordsAsBytes(h, at + kLengthAt);
    if (length != 0 && (h.U8(at + kFinetuneAt) != 0 || h.U8(at + kVolumeAt) != kMaxVolume)) return false;
    sampleBytes += length;
  }
  uint32_t highest = 0;
  for (int o = 0; o < kOrderEntries; ++o) highest = std::max<uint32_t>(highest, h.U8(kOrdersAt + size_t(o)));
  const uint32_t patternBytes = kRowsPerPattern * kBytesPerCell * 8;
  return (fileSize & ~1u) == kTaggedHeaderBytes + (highest + 1) * patternBytes + sampleBytes;
}

struct ModLayout {
  uint16_t headerBytes;
  uint32_t bytesPerPattern;
  uint32_t patternStride;  // from one pattern number to the next in the file
  uint16_t songLengthAt;   // the order table follows two bytes later
};

// Name, tag, channels and pans; false with PlayerError set when the tag announces too many channels.
bool ReadLayout(const ByteReader& h, ModLayout& layout) {
  std::memcpy(song->name, h.data, kSongNameChars);
  int channels = TagChannels(h.data + kTagAt);
  if (IsEightChannelMk(h, uint32_t(song->fileSize))) channels = 8;
  if (channels > kMaxChannels) {
    PlayerError = kErrorChannelCount;
    return false;
  }
  song->instrumentCount = kTaggedSamples;
  layout.headerBytes = uint16_t(kTaggedHeaderBytes + BytesAfterTag(h.data + kTagAt));
  song->formatTag.length = kTagChars;
  std::memcpy(song->formatTag.chars, h.data + kTagAt, kTagChars);
  if (channels == 0) {
    song->formatTag.length = 0;
    song->instrumentCount = kUntaggedSamples;
    layout.headerBytes = kUntaggedHeaderBytes;
    channels = kUntaggedChannels;
  }
  // The song length and order table sit right after the last sample header.
  layout.songLengthAt = uint16_t(kFirstSampleHeader + kSampleHeaderBytes * song->instrumentCount);
  layout.bytesPerPattern = kRowsPerPattern * kBytesPerCell * uint32_t(channels);
  layout.patternStride = HasSplitPatterns() ? layout.bytesPerPattern / 2 : layout.bytesPerPattern;
  loadState->fileChannels = uint8_t(channels);
  song->lastChannel = uint16_t(channels - 1);
  SetAlternatingPans(kDefaultPan);
  return true;
}

void ReadSampleHeaders(const ByteReader& h) {
  song->sampleBytes = 0;
  for (int i = 0; i < song->instrumentCount; ++i) {
    const size_t at = kFirstSampleHeader + size_t(kSampleHeaderBytes) * size_t(i);
    SampleHeader& s = song->samples[i];
    s.bits = 8;
    uint8_t* name = platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars)));
    std::memcpy(name, h.data + at, kSampleNameChars);
    const uint8_t finetune = h.U8(at + kFinetuneAt);
    s.c4Speed = finetune >= 1 && finetune <= 15 ? modC4SpeedTable[finetune] : modC4SpeedTable[0];
    s.length = int32_t(WordsAsBytes(h, at + kLengthAt));  // up to 131070 bytes
    // Soundtracker's loop start counts bytes, where ProTracker's counts words.
    const uint32_t loopStartWords = WordsAsBytes(h, at + kLoopStartAt);
    s.loopStart = int32_t(ByteLoopStarts() ? loopStartWords / 2 : loopStartWords);
    s.loopLength = int32_t(WordsAsBytes(h, at + kLoopLengthAt));
    song->sampleBytes += s.length;
    s.volume = std::min<uint16_t>(h.U8(at + kVolumeAt), kMaxVolume);
  }
}

// Trackers store every pattern up to the highest of all 128 entries; a file that holds exactly the
// patterns its played orders name (and not the next), with its samples, left the hidden ones out.
int StoredHighestPattern(const ModLayout& layout, uint8_t songLength, int highest) {
  int played = 0;
  for (int o = 0; o < songLength; ++o) played = std::max<int>(played, song->orders[o]);
  const auto sizeWith = [&](int patterns) {
    return layout.headerBytes + uint32_t(patterns) * layout.bytesPerPattern + uint32_t(song->sampleBytes);
  };
  const uint32_t size = uint32_t(song->fileSize);
  if (played < highest && !HasSplitPatterns() && size >= sizeWith(played + 1) && size < sizeWith(played + 2)) return played;
  return highest;
}

// The order list and where patterns and samples lie; every one of the 128 entries names a
// pattern of the file, those past the song length included.
void ReadOrders(const ByteReader& h, const ModLayout& layout) {
  const uint8_t songLength = h.U8(layout.songLengthAt);
  if (songLength == 0 || songLength > kOrderEntries) {
    PlayerError = kErrorPatternCount;
    return;
  }
  song->lastOrder = uint8_t(songLength - 1);
  int highest = 0;
  for (int o = 0; o < kOrderEntries; ++o) {
    const uint8_t p = h.U8(layout.songLengthAt + 2u + uint32_t(o));
    song->orders[o] = p;
    highest = std::max<int>(highest, p);
  }
  if (loadState->trackerRules) highest = StoredHighestPattern(layout, songLength, highest);
  song->patternCount = highest + 1;
  song->maxPatternSize = uint16_t(layout.bytesPerPattern);
  for (int p = 0; p < song->patternCount; ++p) SetPatternFileOffset(p, layout.headerBytes + uint32_t(p) * layout.patternStride);
  for (int o = 0; o < kOrderEntries; ++o) {
    if (song->orders[o] <= highest) SetPatternState(song->orders[o], uint16_t(layout.bytesPerPattern));
  }

  // Samples follow the end of the highest pattern (for split patterns, the end of its second half).
  const uint32_t patternsEnd = PatternFileOffset(highest) + layout.bytesPerPattern;
  song->fileEnd = int32_t(LocateModSamples(patternsEnd));
  if (PlayerError) return;
  if (uint32_t(song->fileSize) < patternsEnd) {
    PlayerError = kErrorTruncatedFile;
    return;
  }
  song->sampleCount = song->instrumentCount;
}

}  // namespace

void ReadModSampleHeaders(const ByteReader& h) { ReadSampleHeaders(h); }

bool HasSplitPatterns() { return song->format == ModuleKind::Mod && song->formatTag.view() == "FLT8"; }

void LoadMod() {
  SetFormat(ModuleKind::Mod);
  song->globalVolume = 64;
  song->initialSpeed = 6;
  song->initialTempo = 125;
  song->signedSamples = true;
  song->deltaSamples = false;

  std::array<uint8_t, kTaggedHeaderBytes> bytes{};  // a shorter file leaves the rest zero
  PlayerFile file;
  FileOpen(file, loadState->moduleFileName);
  if (PlayerError) return;
  song->fileSize = int32_t(FileSizeOf(file));
  FarPtr work = PlayerError ? FarPtr{} : SongTryGetMem(kTaggedHeaderBytes);
  if (!PlayerError) FileReadThrough(file, work, bytes.data(), kTaggedHeaderBytes);
  if (work != FarPtr{}) SongFreeMem(work, kTaggedHeaderBytes);
  FileClose(file);
  if (PlayerError) return;

  const ByteReader h{bytes.data(), bytes.size()};
  ModLayout layout{};
  if (!ReadLayout(h, layout)) return;
  loadState->noteOutsideAmiga = false;
  if (song->rules.tracker != Tracker::None) SetModTracker(ModTrackerOfTag(song->formatTag.view(), song->lastChannel + 1));
  ReadSampleHeaders(h);
  ReadOrders(h, layout);
  if (!PlayerError && loadState->trackerRules && song->formatTag.length == 0) {
    SetSoundtrackerRules(h.U8(layout.songLengthAt + 1u), layout.headerBytes, layout.bytesPerPattern);
  }
}

}  // namespace zrv
