// What an XM module and an XI instrument file share: the body of an instrument (note map,
// envelopes, fadeout) and the 40-byte sample header.
#pragma once

#include <cstdint>

#include "player/load/bytes.h"
#include "player/load/song.h"

namespace zrv {

constexpr uint16_t kXmSampleHeaderBytes = 40;
// Sample header fields.
constexpr uint16_t kXmSampleLengthAt = 0;     // dword, in bytes
constexpr uint16_t kXmSampleLoopStartAt = 4;  // dword
constexpr uint16_t kXmSampleLoopLengthAt = 8;  // dword
constexpr uint16_t kXmSampleVolumeAt = 12;    // byte
constexpr uint16_t kXmSampleFinetuneAt = 13;  // signed byte
constexpr uint16_t kXmSampleTypeAt = 14;      // byte: loop kind in bits 0..1, 16-bit, stereo
constexpr uint16_t kXmSamplePanningAt = 15;   // byte
constexpr uint16_t kXmSampleRelativeNoteAt = 16;  // signed byte
constexpr uint16_t kXmSampleReservedAt = 17;  // byte
constexpr uint16_t kXmSampleNameAt = 18;      // 22 chars
constexpr uint8_t kXmSample16BitType = 0x10;
constexpr uint8_t kXmSampleStereoType = 0x20;
// The instrument body's size from its note map on (the envelope types and the fadeout included).
constexpr uint16_t kXmInstrumentBodyBytes = 208;

// body reads from the note map on (an XM instrument header's offset 33, an XI file's offset 66).
// Sets the envelopes and the fadeout, and the note map of samples firstSample.. firstSample +
// samples - 1 (none when every note plays the first); returns the highest map entry.
// PlayerError on a heap shortage.
int ReadInstrumentBody(Instrument& ins, const ByteReader& body, int samples, int firstSample);

// Length, bits, loop, volume, finetune, pan, relative note and C4 speed of one sample header.
void ReadSampleHeader(SampleHeader& s, const ByteReader& h, bool linearFrequencies);

// The running sum of sample lengths the files give, kept from wrapping.
void AddSampleBytes(uint32_t length);

}  // namespace zrv
