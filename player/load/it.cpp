/*
 * Reads everything of an Impulse Tracker file but its pattern cells and sample data into the
 * shared song and load state. LoadIt sets the format's rules, then ReadIt goes through the file:
 * header, orders, offset tables, macros, sample headers, instruments and pattern headers. The
 * order matters, because instruments look at the samples already read, and pattern headers look at
 * which patterns the orders named. Errors travel in PlayerError, which is checked after the reads
 * and stops the load. Later steps use the file offsets and sizes recorded here.
 */
#include "player/load/it.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "player/load/bytes.h"
#include "player/load/it_instrument.h"
#include "player/load/it_sample.h"
#include "player/load/it_sustain_copy.h"
#include "player/load/load_state.h"
#include "player/load/patterns.h"
#include "player/load/s3m.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/states.h"
#include "player/load/tracker_rules.h"
#include "player/load/xm_instrument.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"

namespace zrv {

using platform::FarPtr;

namespace {

constexpr uint16_t kHeaderBytes = 192;
constexpr uint16_t kSampleHeaderBytes = 80;
constexpr uint16_t kPatternHeaderBytes = 8;
constexpr uint16_t kWorkBytes = kItInstrumentBytes;
constexpr int kFileChannels = 64;
constexpr uint8_t kMaxVolume = 64;
constexpr int kSongNameChars = 26;
// Header fields ("IMPM" at 0, the song name at 4).
constexpr uint16_t kOrderCountAt = 32;       // word
constexpr uint16_t kInstrumentCountAt = 34;  // word
constexpr uint16_t kSampleCountAt = 36;      // word
constexpr uint16_t kPatternCountAt = 38;     // word
constexpr uint16_t kTrackerVersionAt = 40;   // word: the version that saved the file
constexpr uint16_t kFormatVersionAt = 42;    // word: the oldest version that reads it
constexpr uint16_t kFlagsAt = 44;            // word
constexpr uint16_t kSpecialAt = 46;          // word
constexpr uint16_t kGlobalVolumeAt = 48;     // byte, 0..128
constexpr uint16_t kMixingVolumeAt = 49;     // byte, 0..128
constexpr uint16_t kSpeedAt = 50;
constexpr uint16_t kTempoAt = 51;
constexpr uint16_t kChannelPanAt = 64;       // 64 bytes: 0..64, 100 surround, bit 7 disabled
constexpr uint16_t kChannelVolumeAt = 128;   // 64 bytes: 0..64
constexpr uint8_t kMaxGlobalVolume = 128;
constexpr uint16_t kFlagStereo = 1, kFlagInstruments = 4, kFlagLinearSlides = 8, kFlagOldEffects = 16, kFlagCompatibleGxx = 32;
constexpr uint8_t kChannelDisabled = 0x80;
constexpr uint16_t kSpecialEditHistory = 2, kSpecialMacros = 8;
constexpr uint32_t kEditHistoryEntryBytes = 8;
constexpr uint32_t kGlobalMacroBytes = 9 * kMacroChars;  // start, stop, tick, note on/off, volume, pan, bank, program
// The macro block holds the global macros, then the parametered ones, then the fixed ones;
// ReadItMacros skips the first group.
constexpr uint32_t kMacroConfigBytes = kGlobalMacroBytes + (kParameteredMacros + kFixedMacros) * kMacroChars;
constexpr uint8_t kMaxPan = 64;
constexpr uint8_t kSurround = 100;
// Sample header fields ("IMPS" at 0).
constexpr uint16_t kSampleGlobalVolumeAt = 17;
constexpr uint16_t kSampleFlagsAt = 18;
constexpr uint16_t kSampleVolumeAt = 19;
constexpr uint16_t kSampleConvertAt = 46;     // bit 0 signed, bit 2 the second delta of IT 2.15
constexpr uint16_t kSamplePanAt = 47;         // bit 7: the sample pans its notes
constexpr uint16_t kSampleLengthAt = 48;      // dwords, in frames
constexpr uint16_t kSampleLoopStartAt = 52;
constexpr uint16_t kSampleLoopEndAt = 56;
constexpr uint16_t kSampleC5SpeedAt = 60;
constexpr uint16_t kSampleSustainStartAt = 64;
constexpr uint16_t kSampleSustainEndAt = 68;
constexpr uint16_t kSampleDataAt = 72;
constexpr uint8_t kSampleHasData = 1, kSample16Bit = 2, kSampleStereo = 4, kSamplePacked = 8;
constexpr uint8_t kSampleLoop = 0x10, kSampleSustain = 0x20, kSamplePingPong = 0x40, kSampleSustainPingPong = 0x80;
constexpr uint8_t kConvertSigned = 1, kConvertTwice = 4;
constexpr uint8_t kSamplePans = 0x80;
constexpr double kReferenceSpeed = 8363;
constexpr int kOctave = 12;
// Pattern header fields.
constexpr uint16_t kPatternBytesAt = 0;  // word: the packed data after the 8-byte header
constexpr uint16_t kPatternRowsAt = 2;   // word

struct ItReader {
  PlayerFile file;
  FarPtr work;
};

// Reads count bytes at position into to; what lies past the end of the file reads as zeros.
void ReadAt(ItReader& r, uint32_t position, uint8_t* to, uint16_t count) {
  // The limit is song->fileSize, so ReadIt has to set that before its first read.
  ReadAtOrZeros(r.file, r.work, uint32_t(song->fileSize), position, to, count);
}

// What ReadIt still needs after the header is read. formatVersion here is the word at 42, which
// the song keeps as compatibleVersion; the song's own formatVersion is the word at 40.
struct Header {
  uint16_t orderCount, patternCount;
  uint16_t formatVersion;
  bool instruments;
  uint16_t special;
};

bool Refuse(int16_t error) {
  PlayerError = error;
  return false;
}

// Runs before any count is stored, since the song keeps sample and instrument counts in single
// bytes and the tables read later have fixed sizes.
bool CheckCounts(const ByteReader& h) {
  if (h.U16(kOrderCountAt) == 0) return Refuse(kErrorPatternCount);
  if (h.U16(kInstrumentCountAt) > kMaxInstruments) return Refuse(kErrorInstrumentCount);
  if (h.U16(kSampleCountAt) > kMaxSamples) return Refuse(kErrorSampleCount);
  if (h.U16(kPatternCountAt) > kMaxPatterns) return Refuse(kErrorTooManyPatterns);
  return true;
}

// IT pans 0..64 from the left, the song -64..64 from the centre; surround (100) is listed apart.
void ReadChannels(const ByteReader& h, bool stereo) {
  // The loop only sets bits, so both masks have to start empty or the last song's channels would
  // remain.
  loadState->mutedChannels = 0;
  song->itSurroundChannels = 0;
  for (int c = 0; c < kFileChannels; ++c) {
    const uint8_t pan = h.U8(size_t(kChannelPanAt + c));
    if (pan & kChannelDisabled) loadState->mutedChannels |= uint64_t(1) << c;
    const uint8_t p = pan & ~kChannelDisabled;
    // Pan 16 becomes -32 and 64 becomes 64; surround, other values past 64 and every channel of a
    // mono song go to the centre. A byte of 228 is 128 + 100: the channel is muted, centred and,
    // in a stereo song, marked surround.
    song->channelPan[c] = !stereo || p > kMaxPan ? 0 : 2 * int32_t(p) - kMaxPan;
    if (stereo && p == kSurround) song->itSurroundChannels |= uint64_t(1) << c;
    song->itChannelVolume[c] = std::min(h.U8(size_t(kChannelVolumeAt + c)), kMaxVolume);
  }
}

Header ReadHeader(ItReader& r) {
  std::array<uint8_t, kHeaderBytes> bytes;
  ReadAt(r, 0, bytes.data(), kHeaderBytes);
  // The empty header returned here means nothing by itself; the caller has to test PlayerError.
  if (PlayerError) return {};
  ByteReader h{bytes.data(), bytes.size()};
  if (!CheckCounts(h)) return {};
  std::memcpy(song->name, &bytes[4], kSongNameChars);
  song->formatTag.length = 4;
  std::memcpy(song->formatTag.chars, bytes.data(), 4);
  song->formatVersion = h.U16(kTrackerVersionAt);
  song->compatibleVersion = h.U16(kFormatVersionAt);
  const uint16_t flags = h.U16(kFlagsAt);
  const bool instruments = flags & kFlagInstruments;
  song->sampleCount = uint8_t(h.U16(kSampleCountAt));
  // Without the instrument flag each sample becomes an instrument in SamplesAsInstruments, so the
  // counts have to agree.
  song->instrumentCount = instruments ? uint8_t(h.U16(kInstrumentCountAt)) : song->sampleCount;
  song->patternCount = h.U16(kPatternCountAt);
  song->globalVolume = std::min(h.U8(kGlobalVolumeAt), kMaxGlobalVolume);
  song->itMixingVolume = std::min(h.U8(kMixingVolumeAt), kMaxGlobalVolume);
  song->initialSpeed = h.U8(kSpeedAt);
  song->initialTempo = h.U8(kTempoAt);
  // The kind of slide is settled before the samples are read, because SetPitch branches on it.
  if (flags & kFlagLinearSlides) SetUpLinearFrequencies();
  // These two rules come from the file, so they are written after LoadIt has let SetFormat replace
  // the whole set.
  song->rules.itOldEffects = flags & kFlagOldEffects;
  song->rules.itCompatibleGxx = flags & kFlagCompatibleGxx;
  ReadChannels(h, flags & kFlagStereo);
  loadState->fileChannels = kFileChannels;
  song->lastChannel = 1;  // the converter raises it to the channels in use
  return {h.U16(kOrderCountAt), h.U16(kPatternCountAt), h.U16(kFormatVersionAt), instruments, h.U16(kSpecialAt)};
}

uint8_t* InstrumentName(int i) {
  return platform::RealPtr(platform::Offset(song->instrumentNames, uint16_t(i * kNameChars)));
}

// The pitch of a sample as the XM pitch model holds it: IT's middle C (note 60) at the C5 speed
// is the song's note 48 at 8363 Hz, shifted by relative note and finetune (linear slides), or
// by an octave at the C5 speed itself (Amiga slides).
void SetPitch(SampleHeader& s, uint32_t c5Speed) {
  if (c5Speed == 0) c5Speed = uint32_t(kReferenceSpeed);
  s.c4Speed = uint16_t(std::min<uint32_t>(c5Speed, UINT16_MAX));
  s.relativeNote = -kOctave;
  s.finetune = 0;
  if (!song->linearFrequencies) return;
  // At 22050 Hz this gives 4.78 semitones, so note 4 and finetune 100; at 8363 Hz it gives -12 and
  // 0. Rounding down keeps the fraction positive for negative pitches too: -0.25 is note -1 with
  // finetune 96.
  const double semitones = kOctave * std::log2(double(c5Speed) / kReferenceSpeed) - kOctave;
  int note = int(std::floor(semitones));
  int fine = int(std::lround((semitones - note) * 128));
  // A fraction just under a whole semitone can round to 128, which does not fit the signed byte,
  // so it carries into the next note.
  if (fine == 128) {
    ++note;
    fine = 0;
  }
  s.relativeNote = int8_t(std::clamp(note, -128, 127));
  s.finetune = int8_t(fine);
}

void ReadSample(ItReader& r, int j, uint32_t at) {
  std::array<uint8_t, kSampleHeaderBytes> bytes;
  ReadAt(r, at, bytes.data(), kSampleHeaderBytes);
  if (PlayerError) return;
  ByteReader h{bytes.data(), bytes.size()};
  SampleHeader& s = song->samples[j];
  ReadItSampleExtras(s, h);
  const uint8_t flags = h.U8(kSampleFlagsAt);
  s.bits = (flags & kSample16Bit) ? 16 : 8;
  // The file counts in frames and the song in bytes: 1000 frames of 16 bits make 2000. The 64-bit
  // width makes the products below 64-bit as well, so a huge length is capped and does not wrap.
  const uint64_t width = s.bits / 8;
  // A sample without data gets length 0, and that is what later keeps instruments from pointing at
  // it.
  const uint64_t length = (flags & kSampleHasData) ? h.U32(kSampleLengthAt) * width : 0;
  s.length = int32_t(std::min<uint64_t>(length, INT32_MAX));
  const bool loop = flags & kSampleLoop;
  const uint64_t loopStart = h.U32(kSampleLoopStartAt) * width, loopEnd = h.U32(kSampleLoopEndAt) * width;
  s.loopStart = int32_t(std::min<uint64_t>(loopStart, INT32_MAX));
  // A loop that ends at or before its start counts as no loop. Frames 100 to 300 of a 16-bit
  // sample give start 200 and length 400.
  s.loopLength = loop && loopEnd > loopStart ? int32_t(std::min<uint64_t>(loopEnd - loopStart, INT32_MAX)) : 0;
  s.pingPong = loop && (flags & kSamplePingPong);
  s.stereo = flags & kSampleStereo;
  s.volume = std::min(h.U8(kSampleVolumeAt), kMaxVolume);
  s.itGlobalVolume = std::min(h.U8(kSampleGlobalVolumeAt), kMaxVolume);
  const uint8_t pan = h.U8(kSamplePanAt);
  s.keepsChannelPan = !(pan & kSamplePans);
  // Pan 0..64 is scaled to a byte: 32 becomes 128, and 64 would be 256, so it is capped at 255.
  s.panning = uint8_t(std::min(4 * (pan & ~kSamplePans), 255));
  const uint8_t convert = h.U8(kSampleConvertAt);
  s.unsignedData = !(convert & kConvertSigned);
  // 0 is plain data, 1 packed, 2 packed with the second delta.
  s.itPacking = (flags & kSamplePacked) ? ((convert & kConvertTwice) ? 2 : 1) : 0;
  SetPitch(s, h.U32(kSampleC5SpeedAt));
  const uint32_t data = h.U32(kSampleDataAt);
  SetSampleFileOffset(j, data);
  AddSampleBytes(uint32_t(s.length));
  // The length counts one channel, so stereo data takes twice as much of the file. A packed sample
  // is left out, because its header gives only the unpacked length.
  if (!s.itPacking && s.length > 0) {
    const uint64_t end = uint64_t(data) + uint32_t(s.length) * (s.stereo ? 2u : 1u);
    song->fileEnd = int32_t(std::min<uint64_t>(std::max<uint64_t>(uint32_t(song->fileEnd), end), INT32_MAX));
  }
  SetUpSustainCopy(j, flags & kSampleSustain, flags & kSampleSustainPingPong, h.U32(kSampleSustainStartAt) * width,
                   h.U32(kSampleSustainEndAt) * width);
}

// Without instruments each sample is an instrument of its own, named as the sample.
void SamplesAsInstruments() {
  for (int i = 0; i < song->sampleCount; ++i) {
    Instrument& ins = song->instruments[i];
    ins = Instrument{};
    // The song refers to a sample by twice its index from 0, so the third sample is entry 4; one
    // without data is given as no sample.
    ins.firstSample = song->samples[i].length > 0 ? uint8_t(2 * i) : kNoSample;
    uint8_t* name = InstrumentName(i);
    std::memset(name, ' ', kNameChars);
    std::memcpy(name, song->samples[i].name, kItSampleNameChars);
  }
}

void ReadPatternHeader(ItReader& r, int p, uint32_t at) {
  if (at == 0) return;  // no data: 64 empty rows
  std::array<uint8_t, kPatternHeaderBytes> bytes;
  ReadAt(r, at, bytes.data(), kPatternHeaderBytes);
  if (PlayerError) return;
  ByteReader h{bytes.data(), bytes.size()};
  const uint16_t rows = h.U16(kPatternRowsAt), size = h.U16(kPatternBytesAt);
  // A row count out of range marks the song damaged but does not stop the load: the pattern keeps
  // the default length and gets no data.
  if (rows == 0 || rows > kMaxRows) {
    song->patternsDamaged = true;
    return;
  }
  // Set even when the pattern has no data or no order names it, so that its length is right
  // wherever it is used.
  song->patternLastRow[p] = uint8_t(rows - 1);
  SetPatternFileOffset(p, at + kPatternHeaderBytes);
  if (PatternState(p) != kPatternNamed || size == 0) return;
  // The state changes from named to the packed size, which the converter later takes as the end of
  // its source. Patterns no order names keep their state and do not raise maxPatternSize.
  SetPatternState(p, size);
  SetPatternSize(p, size);
  song->maxPatternSize = std::max(song->maxPatternSize, size);
}

// The song's own macros, stored after the edit history (special bit 1) when special bit 3 says so;
// IT's defaults otherwise.
void ReadItMacros(ItReader& r, uint32_t at, uint16_t special) {
  song->itMacros = DefaultItMacros();
  if (!(special & kSpecialMacros)) return;
  if (special & kSpecialEditHistory) {
    std::array<uint8_t, 2> count;
    ReadAt(r, at, count.data(), 2);
    // The history is a count word and 8 bytes an entry, so 3 entries move the position on by 26.
    at += 2 + kEditHistoryEntryBytes * uint32_t(count[0] | count[1] << 8);
  }
  if (uint64_t(at) + kMacroConfigBytes > uint64_t(song->fileSize)) return;  // a cut-off file keeps IT's
  std::array<char, kMacroChars> text;
  // Index 0 is the first macro after the global ones. The fixed macros follow the parametered ones
  // directly, hence the added kParameteredMacros below.
  auto read = [&](int index) {
    ReadAt(r, at + kGlobalMacroBytes + uint32_t(kMacroChars * index), reinterpret_cast<uint8_t*>(text.data()), kMacroChars);
    return ParseMidiMacro(std::string_view(text.data(), text.size()));
  };
  for (int i = 0; i < kParameteredMacros && !PlayerError; ++i) song->itMacros.parametered[i] = read(i);
  for (int i = 0; i < kFixedMacros && !PlayerError; ++i) song->itMacros.fixed[i] = read(kParameteredMacros + i);
}

// count file dwords at at, as far as the file has them.
void ReadOffsets(ItReader& r, uint32_t at, int count, uint32_t* to) {
  // Sized for the pattern table, so count must not exceed kMaxPatterns in any call.
  std::array<uint8_t, 4 * kMaxPatterns> bytes;
  ReadAt(r, at, bytes.data(), uint16_t(4 * count));
  ByteReader h{bytes.data(), bytes.size()};
  for (int i = 0; i < count; ++i) to[i] = h.U32(size_t(4 * i));
}

void ReadIt(ItReader& r) {
  song->fileSize = int32_t(FileSizeOf(r.file));
  if (PlayerError) return;
  const Header header = ReadHeader(r);
  if (PlayerError) return;

  std::array<uint8_t, kMaxOrders> orders;
  const int kept = std::min<int>(header.orderCount, kMaxOrders);
  ReadAt(r, kHeaderBytes, orders.data(), uint16_t(kept));
  if (PlayerError) return;
  std::array<uint32_t, kMaxInstruments> instrumentAt{}, sampleAt{};
  std::array<uint32_t, kMaxPatterns> patternAt{};
  const int instruments = header.instruments ? song->instrumentCount : 0;
  // Orders past kMaxOrders are dropped but still take room in the file, so the full count is used
  // here. With 10 orders and 5 instruments the instrument table starts at 202 and the sample table
  // at 222.
  uint32_t at = kHeaderBytes + uint32_t(header.orderCount);
  ReadOffsets(r, at, instruments, instrumentAt.data());
  at += 4 * uint32_t(instruments);
  ReadOffsets(r, at, song->sampleCount, sampleAt.data());
  at += 4 * uint32_t(song->sampleCount);
  ReadOffsets(r, at, header.patternCount, patternAt.data());
  if (PlayerError) return;
  at += 4 * uint32_t(header.patternCount);
  ReadItMacros(r, at, header.special);
  if (PlayerError) return;

  // The reset comes before the orders are read, since ReadPatternHeader takes data only for
  // patterns in the named state, and a state left from another song would mislead it.
  for (int p = 0; p < kMaxPatterns; ++p) SetPatternState(p, kPatternNotNamed);
  ReadS3mOrders(orders.data(), kept);
  if (PlayerError) return;
  song->sampleBytes = 0;
  song->fileEnd = 0;
  // Samples come before instruments in both branches below: an instrument drops any sample whose
  // length is 0, so the lengths have to be known.
  for (int j = 0; j < song->sampleCount && !PlayerError; ++j) ReadSample(r, j, sampleAt[size_t(j)]);
  if (PlayerError) return;
  if (!header.instruments) {
    SamplesAsInstruments();
  } else {
    // The word at 42 picks the instrument layout, not the version that saved the file.
    const bool oldFormat = header.formatVersion < kItNewInstrumentVersion;
    std::array<uint8_t, kItInstrumentBytes> bytes;
    for (int i = 0; i < instruments && !PlayerError; ++i) {
      ReadAt(r, instrumentAt[size_t(i)], bytes.data(), kItInstrumentBytes);
      if (!PlayerError) ReadItInstrument(song->instruments[i], InstrumentName(i), ByteReader{bytes.data(), bytes.size()}, oldFormat);
    }
    if (PlayerError) return;
  }
  song->maxPatternSize = 0;
  // The default has to be in place before the headers are read, because ReadPatternHeader returns
  // early for a pattern without an offset or with a bad row count and leaves this length standing.
  std::fill(std::begin(song->patternLastRow), std::end(song->patternLastRow), uint8_t(kEmptyPatternRows - 1));
  for (int p = 0; p < song->patternCount && !PlayerError; ++p) ReadPatternHeader(r, p, patternAt[size_t(p)]);
  // Copies the lengths once all headers are in; lastOrder is itself a valid order, so the loop
  // includes it.
  for (int o = 0; o <= song->lastOrder; ++o) {
    const uint8_t p = song->orders[o];
    song->orderLastRow[o] = song->patternLastRow[p];
  }
  // The result exceeds the file's size only when an unpacked sample's data would run past its end.
  song->fileEnd = std::max(song->fileEnd, song->fileSize);
}

}  // namespace

void LoadIt() {
  SetFormat(ModuleKind::It);
  // No faithful IT player exists: an IT song plays by its tracker's rules either way.
  if (song->rules.tracker == Tracker::None) SetTrackerRules(song->rules, ModuleKind::It);
  // True for sample-only songs as well, since those get one instrument for each sample.
  song->hasInstruments = true;
  song->deltaSamples = false;
  song->signedSamples = true;
  ItReader r;
  ReadModuleFile(r, kWorkBytes, ReadIt);
}

}  // namespace zrv
