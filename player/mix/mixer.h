// The software mixer: the voice table the replayer drives, the volume and step derivation, and the
// block renderer that runs one specialised routine per voice and block, chosen by the mode bits.
#pragma once

#include <cstdint>

#include "platform/bound.h"
#include "player/load/song.h"
#include "player/mix/it_filter.h"

namespace zrv {

struct MixStates;  // the block this layer's states live in

constexpr int kBlockFrames = 16;
constexpr int kBlockValues = 2 * kBlockFrames;  // a block's sums: left, right, ... (mono uses half)
constexpr int kRunBlocks = 16;  // the most blocks rendered voice by voice between two ticks
// Frame ticks: longer runs, which win back the part-block each tick ends with.
constexpr int kLongRunBlocks = 2 * kRunBlocks;
constexpr int kVolumeRows = 65;  // volumes 0..64

// A volume row as one product: its entry for the sample s is s × multiplier / 2^shift, truncated
// toward zero, exactly; shift -1 where no such product (in 32 bits) gives every entry.
struct RowProduct {
  int32_t multiplier = 0;
  int32_t shift = -1;
};

// Mode bits of a voice; bits 0..4 index the routine tables.
constexpr uint16_t kModeStereo = 1 << 0;
constexpr uint16_t kModeFlat = 1 << 1;
constexpr uint16_t kModeInterpolate = 1 << 2;
constexpr uint16_t kModeSurround = 1 << 3;
constexpr uint16_t kMode16Bit = 1 << 4;
constexpr uint16_t kModeIndexMask = 31;

// The surround value of a channel pan.
constexpr int32_t kSurroundPan = 164;

// 64 bytes, so that a voice's address is its channel shifted: the routines compute it often.
struct Voice {
  uint8_t active = 0;
  uint8_t loopMode = 0;
  uint16_t mode = 0;
  // Flat: linear address. Segmented: offset in the low word, position fraction in the high word.
  uint32_t position = 0;
  uint32_t fraction = 0;           // flat only: fraction in the high word
  uint32_t step = 0;               // whole samples in the low word, fraction in the high word
  uint32_t interpolationStep = 0;  // 20.12 fixed point
  uint32_t endAddress = 0;
  uint16_t sampleSegment = 0;
  uint16_t sampleIndex = 0xFF;
  int32_t volumeMono = 0;  // 8-bit samples: volume table row; 16-bit samples: signed multiplier
  int32_t volumeLeft = 0;
  int32_t volumeRight = 0;
  int32_t rampLeft = 0, rampRight = 0;
  int32_t lastLeft = 0, lastRight = 0;
  int32_t deltaLeft = 0, deltaRight = 0;
};
static_assert(sizeof(Voice) == 64);

struct MixState {
  Voice voice[kMaxVoices];
  uint8_t voiceVolume[kMaxVoices] = {};  // 0..64 as each was last set, muting included: for level meters
  uint8_t outputMode = 0;  // OutputMode: 0 8-bit stereo, 1 16-bit stereo, 2 8-bit mono, 3 16-bit mono
  uint32_t rate = 0;  // the mixing rate actually played, Hz
  uint16_t amplification = 0;
  uint8_t interpolationEnabled = 0;
  uint8_t filterEnabled = 0;
  uint16_t filterPasses = 0;
  int32_t mixBlock[kLongRunBlocks * kBlockValues] = {};  // the sums of the blocks of a run
  int16_t volumeTable[kVolumeRows * 256] = {};  // row × 256 + sample byte
  RowProduct rowProduct[kVolumeRows];  // the table's rows as products, for the vector routines
  // A table asked for is built with the first mixing after, with the values of the moment it was
  // asked for: a load asks for one, and the amplification set after it for another.
  bool volumeTableDue = false;
  int32_t dueAmplification = 0;  // a and d of the entries' formula (see BuildVolumeTable)
  int32_t dueDivisor = 0;
  // EMS: the sample and page of the last first mapping, so that following voices can skip it.
  uint16_t emsMappedSample = 0xFFFF;
  uint16_t emsMappedPage = 0xFFFF;
  uint64_t mutedChannels = 0;  // bit c: the host has muted channel c (its voices mix at volume 0)
  // Background voices (IT): the channel each plays for.
  uint8_t voiceOwner[kMaxVoices] = {};

  // The frequency each voice was last given (Hz), which a vibrato of the voice's own swings round.
  uint32_t voiceFrequency[kMaxVoices] = {};
  // IT's resonant filter of each voice, and the blocks a filtered voice is rendered into first.
  ItVoiceFilter itFilter[kMaxVoices];
  int32_t itFilterBlock[kLongRunBlocks * kBlockValues] = {};
};
inline constexpr platform::InPlayer<MixState, MixStates, [](auto& s) -> auto& { return s.mix; }> mix{};

inline bool StereoOutput() { return mix->outputMode == 0 || mix->outputMode == 1; }
inline bool WideOutput() { return mix->outputMode == 1 || mix->outputMode == 3; }
// Bytes of a frame in the buffer the card plays, and in the 16-bit form the mixer stores it first.
inline uint16_t OutputFrameBytes() { return uint16_t((StereoOutput() ? 2 : 1) * (WideOutput() ? 2 : 1)); }
inline uint16_t MixedFrameBytes() { return uint16_t((StereoOutput() ? 2 : 1) * 2); }

// The voice's interpolation ramp back to rest, so that what it plays next starts from silence.
inline void ClearRamp(Voice& v) { v.rampLeft = v.rampRight = v.lastLeft = v.lastRight = v.deltaLeft = v.deltaRight = 0; }

void MixReset();  // every field back to its program-start value

// The voices that play, from the top down: IT's background voices, then channels last..0.
int FirstVoiceDown(int last);
int NextVoiceDown(int voice, int last);
// The channel a voice plays for.
int VoiceChannel(int voice);
// Voices that play: the channels' and the background ones.
int ActiveVoices();

void SetVoiceStep(int channel, uint32_t frequency);
void SetVoiceMix(int channel, uint8_t volume, int32_t pan);
// The 65 x 256 table of volume x sample byte products, for the amplification, output and channel
// count of the moment: at once, or with the next BuildDueVolumeTable, which mixing calls first.
void BuildVolumeTable();
void AskVolumeTable();
void BuildDueVolumeTable();

// Renders count (1..kLongRunBlocks) consecutive blocks into mix->mixBlock, voice by voice, with the
// family of the output mode and the sample store; no tick may fall between them.
void RenderBlocks(int count);
// The first frames (1..15) of one block into mix->mixBlock, the voices advanced by them alone:
// the part of a block's time before a tick that falls inside it.
void RenderPartBlock(int frames);
// Clips block (of mix->mixBlock) to 16 bits and writes it, or its first frames, at dest; returns
// dest advanced by it.
platform::FarPtr StoreBlock(platform::FarPtr dest, int block, int frames = kBlockFrames);
// 16-bit staging half → unsigned 8-bit half (stereo: right byte first).
void NarrowHalf(platform::FarPtr staging, platform::FarPtr dest, uint16_t frames);
// In-place one-pole low-pass over a 16-bit half; before is the frame just before the half.
void SmoothHalf(platform::FarPtr half, uint16_t frames, platform::FarPtr before);

// One rendering routine: renders channel's voice for blocks consecutive blocks from out on,
// storing (voice 0) or adding; an adding voice that ends adds nothing to the blocks after.
using RenderRoutine = void (*)(int channel, int32_t* out, int blocks);
// The routine for a family (bits 0 and 1 of the index) and a mode; first = the storing table.
RenderRoutine RoutineFor(uint16_t familyBits, uint16_t mode, bool first);

}  // namespace zrv
