// The WAV loader: a RIFF WAVE file of 8- or 16-bit mono PCM becomes a one-instrument song whose
// single sample the live MIDI input plays. Only the first 512 bytes are searched for its chunks.
#pragma once

#include <cstdint>

namespace zrv {

constexpr uint16_t kWavProbeBytes = 512;

// Parse statuses.
constexpr uint8_t kWavGood = 0;
constexpr uint8_t kWavNotWave = 1;        // not "RIFF"/"WAVE", or shorter than the probe
constexpr uint8_t kWavChunksMissing = 2;  // no "fmt " or "data" chunk within the probe
constexpr uint8_t kWavUnsupported = 3;    // not 8- or 16-bit PCM in one or two channels at 1..65535 Hz
constexpr uint8_t kWavSizeMismatch = 4;   // the RIFF size disagrees with the file: the data runs to its end

struct WavFormat {
  uint8_t status = kWavGood;
  uint16_t channels = 0;
  uint16_t rate = 0;
  uint16_t bits = 0;
  uint32_t dataPosition = 0;  // the first byte after the "data" chunk's header
  uint32_t dataLength = 0;    // never more than the file holds from dataPosition on
};

// count bytes from the start of a file of fileSize bytes.
WavFormat ParseWav(const uint8_t* probe, uint16_t count, uint32_t fileSize);

void LoadWav();

}  // namespace zrv
