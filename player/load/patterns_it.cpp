// The IT converter: each cell names its channel and, in a mask (given or the channel's last),
// which fields follow and which repeat the channel's last ones; the fields become packed pattern
// entries with the volume column as IT writes it, the S3M commands that IT shares, and as written
// the commands whose memories the replayer keeps.
#include <algorithm>

#include "platform/machine.h"
#include "player/load/it.h"
#include "player/load/load_state.h"
#include "player/load/s3m_commands.h"
#include "player/load/song.h"
#include "player/load/states.h"

namespace zrv {

namespace {

constexpr int kFileChannels = 64;
constexpr uint8_t kMaskGiven = 0x80;  // channel byte: a new mask follows
constexpr uint8_t kNoteField = 1, kInstrumentField = 2, kVolumeField = 4, kCommandField = 8;
constexpr uint8_t kLastNote = 16, kLastInstrument = 32, kLastVolume = 64, kLastCommand = 128;
constexpr uint8_t kHighestNote = 119;
constexpr uint8_t kNoteCut = 254;  // 255 is note off, the others above 119 fade: both release the note
constexpr uint8_t kNoVolumeField = 0xFF;
enum Command : uint8_t { kC = 3, kV = 22, kZ = 26, kM = 13, kN = 14, kW = 23 };
constexpr uint8_t kHighestVolumeColumn = 212;
constexpr uint8_t kMaxBreakTens = 15;
constexpr uint32_t kLongestEntry = 7;  // the high-channel byte, flag, note, instrument, volume, effect, parameter

struct ChannelMemory {
  uint8_t mask = 0, note = 0, instrument = 0, volume = 0, command = 0, info = 0;
};

struct Cell {
  bool note = false, instrument = false, volume = false, command = false;
  uint8_t noteValue = 0, instrumentValue = 0, volumeValue = 0, commandValue = 0, info = 0;
};

// The volume column as written; the bytes 125..127 and past 212 mean nothing.
uint8_t VolumeColumn(uint8_t v) {
  const bool gap = v > 124 && v < 128;
  return gap || v > kHighestVolumeColumn ? kNoVolumeField : v;
}

// The commands whose info the replayer reads against the channel's memories.
bool KeptAsWritten(uint8_t n) {
  switch (n) {
    case 'D' - '@': case 'E' - '@': case 'F' - '@': case 'G' - '@': case 'H' - '@':
    case 'I' - '@': case 'J' - '@': case 'K' - '@': case 'L' - '@': case 'O' - '@':
    case 'Q' - '@': case 'R' - '@': case 'S' - '@': case 'T' - '@': case 'U' - '@': case 'Y' - '@': return true;
    default: return false;
  }
}

S3mEffect Translate(uint8_t n, uint8_t x) {
  if (KeptAsWritten(n)) return {uint8_t(kFxItCommand + n), x};
  switch (n) {
    case kC: {
      // IT's break row is a plain number; the replayer reads it as tens and units.
      const int tens = x / 10;
      return {kFxPatternBreak, tens > kMaxBreakTens ? uint8_t(0) : uint8_t(tens << 4 | x % 10)};
    }
    case kV: return {kFxItGlobalVolume, x};
    case kW: return {kFxItGlobalVolumeSlide, x};
    case kM: return {kFxItChannelVolume, x};
    case kN: return {kFxItChannelVolumeSlide, x};
    case kZ: return {kFxItMacro, x};
    default: return TranslateS3mCommand(n, x, 0);
  }
}

uint8_t NoteByte(uint8_t note) {
  if (note <= kHighestNote) return uint8_t(2 * note);
  return note == kNoteCut ? kItNoteCut : kKeyOff;
}

// An instrument that can sound, or none; a note of one that cannot goes with it.
uint8_t InstrumentByte(uint8_t instrument, uint8_t& noteByte) {
  const int i = instrument - 1;
  if (i >= 0 && i < song->instrumentCount && song->instruments[i].firstSample != kNoSample) {
    song->instruments[i].used = 1;
    return uint8_t(2 * i);
  }
  noteByte = kNoNote;
  return kNoInstrument;
}

uint32_t WriteEntry(uint8_t* out, int c, const Cell& cell) {
  uint8_t noteByte = cell.note ? NoteByte(cell.noteValue) : kNoNote;
  const uint8_t instrumentByte = cell.instrument ? InstrumentByte(cell.instrumentValue, noteByte) : kNoInstrument;
  const uint8_t volume = cell.volume ? VolumeColumn(cell.volumeValue) : kNoVolumeField;
  S3mEffect e = cell.command ? Translate(cell.commandValue, cell.info) : S3mEffect{kFxNone, 0};
  if (e.type == 0 && e.parameter == 0) e.type = kFxNone;  // commands the model lacks
  uint8_t flag = uint8_t(c & kPackedChannelMask);
  if (noteByte != kNoNote || instrumentByte != kNoInstrument) flag |= kPackedNote;
  if (volume != kNoVolumeField) flag |= kPackedVolume;
  if (e.type != kFxNone) flag |= kPackedEffect;
  if ((flag & (kPackedNote | kPackedVolume | kPackedEffect)) == 0) return 0;
  uint32_t n = 0;
  if (c >= kMaxChannels) out[n++] = kPackedHighChannels;
  out[n++] = flag;
  if (flag & kPackedNote) {
    out[n++] = noteByte;
    out[n++] = instrumentByte;
  }
  if (flag & kPackedVolume) out[n++] = volume;
  if (flag & kPackedEffect) {
    out[n++] = e.type;
    out[n++] = e.parameter;
  }
  return n;
}

}  // namespace

uint32_t ConvertItPattern(const uint8_t* source, uint32_t size, uint8_t* out, int rows) {
  ChannelMemory memory[kFileChannels];
  uint32_t in = 0, written = 0;
  auto next = [&]() -> uint8_t { return in < size ? source[in++] : 0; };
  for (int row = 0; row < rows; ++row) {
    uint64_t seen = 0;  // channels given an entry in this row: a second cell of one is left out
    for (uint8_t b = next(); b != 0; b = next()) {
      const int c = (b - 1) & (kFileChannels - 1);
      ChannelMemory& m = memory[c];
      if (b & kMaskGiven) m.mask = next();
      Cell cell;
      if (m.mask & kNoteField) m.note = next();
      if (m.mask & kInstrumentField) m.instrument = next();
      if (m.mask & kVolumeField) m.volume = next();
      if (m.mask & kCommandField) {
        m.command = next();
        m.info = next();
      }
      cell.note = m.mask & (kNoteField | kLastNote);
      cell.instrument = m.mask & (kInstrumentField | kLastInstrument);
      cell.volume = m.mask & (kVolumeField | kLastVolume);
      cell.command = m.mask & (kCommandField | kLastCommand);
      cell.noteValue = m.note;
      cell.instrumentValue = m.instrument;
      cell.volumeValue = m.volume;
      cell.commandValue = m.command;
      cell.info = m.info;
      if (loadState->mutedChannels >> c & 1) continue;
      if (seen >> c & 1) continue;
      // Room for the longest entry and the ends of the rows still to come, or the cell is left out.
      if (written + kLongestEntry + uint32_t(rows - row) > kMaxItPatternBytes) {
        song->patternsDamaged = true;
        continue;
      }
      const uint32_t n = WriteEntry(out + written, c, cell);
      if (n == 0) continue;
      seen |= uint64_t(1) << c;
      written += n;
      song->lastChannel = std::max<uint16_t>(song->lastChannel, uint16_t(c));
    }
    out[written++] = 0;
  }
  return written;
}

}  // namespace zrv
