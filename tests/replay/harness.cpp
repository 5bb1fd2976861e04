// Songs built in memory and rendered half by half for the replayer and mixer tests and benchmarks.
#include "tests/replay/harness.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "player/control/context.h"
#include "player/control/cycle.h"
#include "player/control/load_driver.h"
#include "player/mem/errors.h"
#include "player/mix/mixer.h"
#include "player/replay/tick_clock.h"

namespace zrv::testing {

namespace {

using platform::FarPtr;

// Builds songs directly in emulated memory and drives the replayer and mixer on them. BootSong
// resets the player; samples, instruments and patterns are then placed, and SetOrders copies the
// pattern addresses into the song, so it has to follow SetPattern. After StartSong, Tick, RunRows
// and PlayRows call the replayer directly, while Render, RenderSong and Timeline reach it through
// MixHalf, one half of a DMA buffer at a time. The shared harness state carries pattern addresses,
// the XMS write position and the output buffers from one call to the next.
struct HarnessState {
  uint32_t patternAddress[kMaxPatterns] = {};
  bool patternSet[kMaxPatterns] = {};
  uint32_t xmsCursor = platform::kRealMemoryBytes;
  FarPtr dma{};
  FarPtr staging{};
  uint32_t bufferFrames = 0;
  uint8_t bufferMode = 0xFF;
};
HarnessState harness;

FarPtr Allocate(uint32_t bytes) { return platform::GetMem(bytes); }

// Puts bytes where the store keeps them and returns their address in the song's form.
uint32_t Place(const std::vector<uint8_t>& bytes) {
  if (sampleStore->xms) {
    uint32_t at = harness.xmsCursor;
    std::memcpy(platform::LinearPtr(at, uint32_t(bytes.size())), bytes.data(), bytes.size());
    // The next block starts on a 16-byte boundary: 700 bytes advance the cursor by 715 & ~15 =
    // 704.
    harness.xmsCursor += uint32_t(bytes.size() + 15) & ~15u;
    return at;
  }
  FarPtr p = Allocate(uint32_t(bytes.size()));
  std::memcpy(platform::RealPtr(p), bytes.data(), bytes.size());
  return FarAddress(p);
}

}  // namespace

void BootSong(Format format, int channels, const platform::Profile& profile) {
  platform::Boot(profile, platform::TimeMode::Virtual);
  // Forgets the previous song's patterns and buffers, so SetOrders cannot pick up a pattern that
  // this song has not set.
  harness = HarnessState{};
  *song = Song{};
  *sampleStore = SampleStore{};
  sampleStore->conventional = true;
  MixReset();
  ReplayReset();
  CycleReset();
  pitchTables->linearTable = {};
  SetFormat(format == Format::Mod ? ModuleKind::Mod : format == Format::S3m ? ModuleKind::S3m : ModuleKind::Xm);
  // Xm and XmAmiga share one module kind and so both have instruments; only linearFrequencies
  // tells them apart.
  song->hasInstruments = song->format == ModuleKind::Xm;
  song->linearFrequencies = format == Format::Xm;
  // The song never has fewer than two channels: a request for 1 gives lastChannel 1, just as 2
  // does.
  song->lastChannel = uint16_t(channels < 2 ? 1 : channels - 1);
  song->globalVolume = 64;
  song->initialSpeed = 6;
  song->initialTempo = 125;
  for (int n = 0; n < kNoteCount; ++n) {
    pitchTables->noteTable[n] = song->linearFrequencies ? uint16_t(64 * n) : uint16_t(kAmigaPitchBase - periodTable[n]);
  }
  if (song->linearFrequencies) {
    pitchTables->linearTable = Allocate(4 * kLinearTableEntries);
    for (int i = 0; i < kLinearTableEntries; ++i) {
      // The frequency halves every 768 entries: entry 4608 holds 8363, entry 3840 holds 16726.
      uint32_t entry = uint32_t(std::trunc(8363.0 * std::pow(2.0, (4608.0 - i) / 768.0)));
      platform::PokeD(platform::Offset(pitchTables->linearTable, uint16_t(4 * i)), entry);
    }
  }
}

// Call this after BootSong, which selects the conventional store, and before the first AddSample
// or SetPattern: Place looks at the flag on each call, and data placed earlier keeps its far
// address.
void UseXmsStore() {
  *sampleStore = SampleStore{};
  sampleStore->xms = true;
  platform::EnableFlatAccess();
}

// Sample data past the loop end is dropped, and the stored length becomes the loop end. The loop
// must lie inside the data, because the copy reads up to its end without checking.
uint8_t AddSample(const SampleShape& shape) {
  uint8_t index = song->sampleCount++;
  SampleHeader& s = song->samples[index];
  uint32_t length = uint32_t(shape.data.size());
  bool loops = shape.loopLength != 0;
  uint32_t end = loops ? shape.loopStart + shape.loopLength : length;
  std::vector<uint8_t> bytes(end + kSampleTailBytes, 0);
  std::memcpy(bytes.data(), shape.data.data(), end);
  // The tail repeats the loop, so reading past the end yields the same bytes as wrapping round.
  // With loopStart 100 and loopLength 50 the data ends at 150, and tail byte 50 is data[100]
  // again. A one-shot sample skips this and keeps its tail of zeros.
  for (uint32_t i = 0; loops && i < kSampleTailBytes; ++i) {
    bytes[end + i] = uint8_t(shape.data[shape.loopStart + i % shape.loopLength]);
  }
  uint32_t address = Place(bytes);
  s.length = s.storedLength = int32_t(end);
  s.loopStart = int32_t(shape.loopStart);
  s.loopLength = int32_t(shape.loopLength);
  s.loopMode = loops ? 1 : 0;
  s.c4Speed = shape.c4Speed;
  s.volume = shape.volume;
  s.bits = 8;
  s.finetune = shape.finetune;
  s.relativeNote = shape.relativeNote;
  s.panning = shape.panning;
  s.address = address;
  // End and loop addresses are linear in XMS but plain segment offsets in conventional memory,
  // hence the mask that drops the segment.
  uint32_t base = sampleStore->xms ? address : (address & 0xFFFF);
  s.endAddress = base + end;
  s.loopAddress = base + shape.loopStart;
  // Without instruments each sample counts as one; in XM only AddInstrument raises the count.
  if (!song->hasInstruments && song->instrumentCount <= index) song->instrumentCount = uint8_t(index + 1);
  return index;
}

// Replaces the whole instrument, so SetEnvelope has to come afterwards or its envelope is lost.
void AddInstrument(uint8_t instrument, uint8_t sample, uint16_t fadeout) {
  Instrument& in = song->instruments[instrument];
  in = Instrument{};
  // Stored doubled, as SetPattern does with notes and instruments: sample 3 becomes 6.
  in.firstSample = uint8_t(2 * sample);
  in.sampleMap = kNoSampleMap;
  in.fadeout = fadeout;
  if (song->instrumentCount <= instrument) song->instrumentCount = uint8_t(instrument + 1);
}

void SetEnvelope(uint8_t instrument, bool panning, const std::vector<std::pair<int16_t, int16_t>>& points,
                 uint8_t flags, uint8_t sustain, uint8_t loopStart, uint8_t loopEnd) {
  Instrument& in = song->instruments[instrument];
  FarPtr block = Allocate(kEnvelopeBytes);
  // A point takes four bytes, x then y: point 2 has x at offset 8 and y at 10.
  for (size_t k = 0; k < points.size() && k < kEnvelopePoints; ++k) {
    platform::PokeW(platform::Offset(block, uint16_t(4 * k)), uint16_t(points[k].first));
    platform::PokeW(platform::Offset(block, uint16_t(4 * k + 2)), uint16_t(points[k].second));
  }
  uint8_t count = uint8_t(points.size());
  if (panning) {
    in.panningEnvelope = block;
    in.panningFlags = flags;
    in.panningPoints = count;
    in.panningSustain = sustain;
    in.panningLoopStart = loopStart;
    in.panningLoopEnd = loopEnd;
  } else {
    in.volumeEnvelope = block;
    in.volumeFlags = flags;
    in.volumePoints = count;
    in.volumeSustain = sustain;
    in.volumeLoopStart = loopStart;
    in.volumeLoopEnd = loopEnd;
  }
}

// Scanning by row and channel puts the cells in packed order however the list is sorted. A cell
// needs at least one field: on channel 0 a cell without flags would be the byte 0, which ends the
// row.
void SetPattern(uint8_t pattern, int rows, const std::vector<Cell>& cells) {
  std::vector<uint8_t> bytes;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kMaxChannels; ++c) {
      for (const Cell& cell : cells) {
        if (cell.row != r || cell.channel != c) continue;
        // Note and instrument share one flag, so if either is given both bytes are written, the
        // absent one as its "none" marker.
        bool note = cell.note != kNoNote || cell.instrument != kNoInstrument;
        bool volume = cell.volume != kNoVolume;
        bool effect = cell.effect >= 0;
        bytes.push_back(uint8_t(c | (note ? kPackedNote : 0) | (volume ? kPackedVolume : 0) |
                                (effect ? kPackedEffect : 0)));
        if (note) {
          // Only real notes are doubled (48 becomes 96); the two markers must keep their values.
          bytes.push_back(cell.note == kNoNote || cell.note == kKeyOff ? cell.note : uint8_t(2 * cell.note));
          bytes.push_back(cell.instrument == kNoInstrument ? kNoInstrument : uint8_t(2 * cell.instrument));
        }
        if (volume) bytes.push_back(uint8_t(cell.volume));
        if (effect) {
          bytes.push_back(uint8_t(cell.effect));
          bytes.push_back(cell.parameter);
        }
      }
    }
    bytes.push_back(0);
  }
  harness.patternAddress[pattern] = Place(bytes);
  harness.patternSet[pattern] = true;
  song->patternLastRow[pattern] = uint8_t(rows - 1);
}

// Expects at least one order, since lastOrder is the list size minus one in a byte.
void SetOrders(const std::vector<int>& orders) {
  int highest = -1;
  for (size_t o = 0; o < orders.size(); ++o) {
    int p = orders[o];
    song->orders[o] = uint8_t(p);
    // The test against 254 comes first so that skip and end entries never index patternSet.
    bool playable = p < 254 && harness.patternSet[p];
    song->orderPattern[o] = playable ? harness.patternAddress[p] : kNoPattern;
    song->orderLastRow[o] = playable ? song->patternLastRow[p] : 63;
    if (p < 254 && p > highest) highest = p;
  }
  song->lastOrder = uint8_t(orders.size() - 1);
  // Counts up to the highest pattern number used, gaps included: orders 0 and 5 give 6.
  song->patternCount = highest + 1;
}

void StartSong(uint32_t rate, uint8_t outputMode, uint8_t interpolation) {
  mix->outputMode = outputMode;
  mix->amplification = 31;
  mix->interpolationEnabled = interpolation;
  mix->filterPasses = 1;
  BuildVolumeTable();
  TakeSongStartValues();  // the song built in memory gives them, as a load would
  SetTickThreshold(rate);
  replay->masterVolume = 64;
  ResetReplayState();
  // Cleared last; while it is set a tick does only the voice update and reads no rows.
  replay->replayHalted = 0;
}

void Tick(int count) {
  for (int i = 0; i < count; ++i) ReplayTick();
}

std::vector<RowRead> RunRows(int ticks) {
  std::vector<RowRead> rows;
  for (int t = 1; t <= ticks; ++t) {
    // The place is noted before the tick because the tick may move on from it. The change in
    // rowsRead, not in position, shows that a row was read, so a row that repeats is listed again.
    RowRead next{t, replay->orderPosition, replay->row};
    uint32_t before = replay->rowsRead;
    ReplayTick();
    if (replay->rowsRead != before) rows.push_back(next);
  }
  return rows;
}

// Needs a started song: ticks before the first row do not count towards the limit, so the loop
// would not end if no row were ever read.
std::vector<PlayedRow> PlayRows(int ticks) {
  std::vector<PlayedRow> rows;
  int first = -1;
  for (int t = 0; first < 0 || t - first < ticks; ++t) {
    const int order = replay->orderPosition, row = replay->row;
    const uint32_t before = replay->rowsRead;
    ReplayTick();
    if (replay->rowsRead == before) continue;
    if (first < 0) first = t;
    // Until the next row arrives, ticks holds the row's start offset; here it turns into a
    // duration. For rows read at offsets 0 and 6 with a limit of 10, the first becomes 6 - 0 = 6
    // and the last, after the loop, 10 - 6 = 4.
    if (!rows.empty()) rows.back().ticks = t - first - rows.back().ticks;
    rows.push_back({order, row, t - first});
  }
  if (!rows.empty()) rows.back().ticks = ticks - rows.back().ticks;
  return rows;
}

std::string RowList(const std::vector<RowRead>& rows) {
  std::string text;
  for (const RowRead& r : rows) {
    if (!text.empty()) text += ' ';
    text += std::to_string(r.order) + ":" + std::to_string(r.row);
  }
  return text;
}

namespace {

uint32_t OutputFrameBytes() { return (StereoOutput() ? 2u : 1u) * (WideOutput() ? 2u : 1u); }

void PrepareBuffers(uint32_t halfFrames) {
  // With unchanged size and mode the buffers and dmaHalf stay as they are, so successive renders
  // continue with the half that is due.
  if (harness.bufferFrames == halfFrames && harness.bufferMode == mix->outputMode) return;
  // Covers both halves: 1024 frames of 16-bit stereo take 2 * 1024 * 4 = 8192 bytes. The total has
  // to fit the 16-bit dmaBytes.
  uint32_t d = 2 * halfFrames * OutputFrameBytes();
  harness.dma = Allocate(d);
  // Eight-bit output gets a mix buffer with two bytes for each output byte; 16-bit output has
  // none.
  harness.staging = WideOutput() ? FarPtr{} : Allocate(2 * d);
  harness.bufferFrames = halfFrames;
  harness.bufferMode = mix->outputMode;
  cycle->dmaBuffer = harness.dma;
  cycle->dmaBytes = uint16_t(d);
  cycle->mixBuffer = harness.staging;
  cycle->dmaHalf = 0;
}

// One refill as the sound interrupt does it; appends the half in left, right order.
void RefillInto(std::vector<int16_t>& out) {
  SetHalfPointers();
  MixHalf();
  int channels = StereoOutput() ? 2 : 1;
  uint32_t samples = harness.bufferFrames * uint32_t(channels);
  FarPtr half{cycle->dmaBuffer.segment, cycle->halfStart};
  if (WideOutput()) {
    size_t at = out.size();
    out.resize(at + samples);
    std::memcpy(&out[at], platform::RealPtr(half), 2 * samples);
    return;
  }
  for (uint32_t i = 0; i < samples; ++i) {
    // 8-bit stereo carries the right channel first.
    uint32_t at = channels == 2 ? (i ^ 1) : i;
    // Unsigned bytes are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    out.push_back(int16_t((int(platform::PeekB(platform::Offset(half, uint16_t(at)))) - 128) * 256));
  }
}

}  // namespace

// Frames beyond the request are mixed and then cut off, so the song has moved past them. Asking
// for 1500 with halves of 1024 mixes 2048, and the next call goes on from there.
std::vector<int16_t> Render(uint32_t frames, uint32_t halfFrames) {
  PrepareBuffers(halfFrames);
  std::vector<int16_t> out;
  int channels = StereoOutput() ? 2 : 1;
  while (out.size() < size_t(frames) * channels) RefillInto(out);
  out.resize(size_t(frames) * channels);
  return out;
}

// The limits are checked between halves only, so the result is a multiple of 2000 and can exceed
// maxFrames: 5000 gives 6000.
uint32_t RenderSong(uint32_t maxFrames) {
  PrepareBuffers(2000);
  uint32_t done = 0;
  while (done < maxFrames && !replay->songEnded) {
    SetHalfPointers();
    MixHalf();
    done += 2000;
  }
  return done;
}

std::vector<RowTime> Timeline(uint32_t maxFrames, uint32_t* frames, std::vector<int16_t>* audio) {
  PrepareBuffers(kBlockFrames);
  std::vector<RowTime> rows;
  std::vector<int16_t> scratch;
  uint32_t done = 0;
  while (done < maxFrames && !replay->songEnded) {
    // Taken before the refill, so a row carries the frame at which its block starts.
    RowTime next{done, replay->orderPosition, song->orders[replay->orderPosition], replay->row};
    uint32_t before = replay->rowsRead;
    scratch.clear();
    RefillInto(audio ? *audio : scratch);
    done += kBlockFrames;
    if (replay->rowsRead != before) rows.push_back(next);
  }
  if (frames) *frames = done;
  return rows;
}

int LoadModule(const std::string& directory, const std::string& fileName) {
  platform::DosSetCurrentDirectory(directory);
  MixReset();
  ReplayReset();
  CycleReset();
  harness = HarnessState{};
  PlayerLoadModule(fileName);
  return PlayerError;
}

void StartLoadedSong(uint32_t rate, uint8_t songEndMode) {
  mix->outputMode = 1;
  mix->interpolationEnabled = 1;
  // The volume table is skipped when all samples are 16-bit.
  if (!song->all16Bit) BuildVolumeTable();
  SetTickThreshold(rate);
  replay->masterVolume = 64;
  replay->songEndMode = songEndMode;
  ResetReplayState();
  replay->replayHalted = 0;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate, int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t data = uint32_t(samples.size() * 2);
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(uint16_t(channels));
  u32(rate);
  u32(rate * 2 * uint32_t(channels));
  u16(uint16_t(2 * channels));
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  bool ok = std::fwrite(samples.data(), 2, samples.size(), f) == samples.size();
  // fclose stands first so that the file is closed even after a failed write; its result counts
  // because buffered data may only be written then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zrv::testing
