// The mixer's per-voice set-up: step from frequency, mixing volumes from volume and pan, and the
// table of volume × sample byte products that spares the 8-bit routines every multiplication.
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"

namespace zrv {

namespace {

inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

int32_t ChannelCount() { return int32_t(song->lastChannel) + 1; }

// The divisor of every voice's volume. An IT song plays at its mixing volume, of 128 (a song of
// mixing volume 0 is silenced by the replayer).
int32_t MixDivisor() {
  constexpr int32_t kFullItMixingVolume = 128;
  const int32_t d = ChannelCount() * 31;
  if (song->format != ModuleKind::It || song->itMixingVolume == 0) return d;
  return d * kFullItMixingVolume / song->itMixingVolume;
}

}  // namespace

void MixReset() { *mix = MixState{}; }

void SetVoiceStep(int channel, uint32_t frequency) {
  Voice& v = mix->voice[channel];
  mix->voiceFrequency[channel] = frequency;
  uint32_t rate = mix->rate;
  if (rate == 0) {  // no rate chosen yet: nothing can play
    v.step = 0;
    return;
  }
  uint32_t whole = frequency / rate;
  if (mix->interpolationEnabled) {
    v.mode &= uint16_t(~kModeInterpolate);
    if (whole == 0 || song->rules.interpolateAll) v.mode |= kModeInterpolate;
  }
  uint32_t fraction = uint32_t(uint64_t(frequency % rate) * 65536 / rate);
  v.step = (fraction << 16) | uint16_t(whole);
  if (mix->interpolationEnabled) v.interpolationStep = uint32_t(frequency * 4096u) / rate;
}

void SetVoiceMix(int channel, uint8_t volume, int32_t pan) {
  Voice& v = mix->voice[channel];
  bool wide = (v.mode & kMode16Bit) != 0;
  bool surround = (v.mode & kModeSurround) != 0;
  uint8_t vol = mix->mutedChannels >> VoiceChannel(channel) & 1 ? 0 : volume;  // a host may mute a channel
  // Surround plays the mirrored signal on both sides, each at half the volume; a 16-bit voice
  // does the same through its multipliers (left negated, right as is).
  mix->voiceVolume[channel] = vol;
  if (surround) vol = uint8_t(vol / 2);
  int32_t mono = vol, left, right;
  if (surround && wide) {
    left = right = vol;
  } else {
    int16_t c = int16_t(int16_t(pan) + 64);
    uint8_t weightLeft = uint8_t(uint16_t(128 - c) >> 1);  // 8-bit by 8-bit products, kept as bytes
    uint8_t weightRight = uint8_t(c / 2);
    left = uint8_t(uint16_t(vol * weightLeft) / 64);
    right = uint8_t(uint16_t(vol * weightRight) / 64);
  }
  if (wide) {
    int32_t d = MixDivisor();
    int32_t amp = mix->amplification;
    mono = Wrap32(int64_t(mono) * 32 * amp) / d;
    left = Wrap32(int64_t(left) * 32 * 2 * amp) / d;
    right = Wrap32(int64_t(right) * 32 * 2 * amp) / d;
    if (surround) left = -left;
  }
  v.volumeMono = mono;
  v.volumeLeft = left;
  v.volumeRight = right;
  if (mix->interpolationEnabled != 1) v.mode &= uint16_t(~kModeInterpolate);
}

namespace {

// Entry (r, b) is Wrap32(s x r x a) / d for the sample byte s = int8(b). Down a column the product
// grows by the same step at each row, so the quotient and remainder are carried from row to row
// instead of dividing 65 times; a product past the 32-bit range wraps and is divided as it stands.
void FillVolumeTable(int32_t a, int32_t d) {
  for (int b = 0; b < 256; ++b) {
    const int64_t s = int8_t(uint8_t(b));
    const int64_t step = (s < 0 ? -s : s) * a;  // of the product's size; division truncates it
    const int64_t stepQuotient = step / d, stepRemainder = step % d;
    int64_t quotient = 0, remainder = 0;
    for (int r = 0; r < kVolumeRows; ++r) {
      const int64_t product = s * r * a;
      const bool fits = product >= INT32_MIN && product <= INT32_MAX;
      const int32_t entry = fits ? int32_t(s < 0 ? -quotient : quotient) : Wrap32(product) / d;
      mix->volumeTable[r * 256 + b] = int16_t(uint16_t(entry));
      quotient += stepQuotient;
      remainder += stepRemainder;
      if (remainder >= d) {
        ++quotient;
        remainder -= d;
      }
    }
  }
}

// Whether s × m / 2^shift, truncated toward zero, gives every entry of a row, and s × m fits in 32 bits.
bool ProductGivesRow(const int16_t* row, int64_t m, int shift) {
  for (int b = 0; b < 256; ++b) {
    const int64_t product = int8_t(uint8_t(b)) * m;
    if (product < INT32_MIN || product > INT32_MAX || product / (int64_t(1) << shift) != row[b]) return false;
  }
  return true;
}

// Each row's entries are s × r × a / d truncated: a multiplier of r × a × 2^shift / d rounded up
// gives them all once 2^shift reaches 128 × d; the least shift that does (if the products fit) is
// taken, and the table itself is the proof, so wrapped or clipped entries never match by chance.
void FitRowProducts(int32_t a, int32_t d) {
  for (int r = 0; r < kVolumeRows; ++r) {
    RowProduct& fit = mix->rowProduct[r];
    fit = RowProduct{};
    const int64_t scale = int64_t(r) * a;
    for (int shift = 0; shift < 31; ++shift) {
      const int64_t m = ((scale << shift) + d - 1) / d;
      if (m * 128 > INT32_MAX) break;
      if (ProductGivesRow(mix->volumeTable + r * 256, m, shift)) {
        fit = RowProduct{int32_t(m), shift};
        break;
      }
    }
  }
}

void FillAndFit(int32_t a, int32_t d) {
  FillVolumeTable(a, d);
  FitRowProducts(a, d);
}

// A stereo row carries half the volume of a centred voice.
int32_t TableAmplification() { return int32_t(mix->amplification) * (StereoOutput() ? 8 : 4); }
int32_t TableDivisor() { return MixDivisor(); }

}  // namespace

void BuildVolumeTable() { FillAndFit(TableAmplification(), TableDivisor()); }

void AskVolumeTable() {
  mix->volumeTableDue = true;
  mix->dueAmplification = TableAmplification();
  mix->dueDivisor = TableDivisor();
}

void BuildDueVolumeTable() {
  if (!mix->volumeTableDue) return;
  mix->volumeTableDue = false;
  FillAndFit(mix->dueAmplification, mix->dueDivisor);
}

}  // namespace zrv
