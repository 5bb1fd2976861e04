#include "platform/soundblaster.h"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/dma.h"
#include "platform/machine.h"
#include "platform/mpu401.h"
#include "platform/pic.h"
#include "platform/ports.h"

namespace platform {
namespace {

constexpr uint32_t kMinRate = 5000;             // the lowest rate command 0x41 produces
constexpr uint32_t kSinkBatchFrames = 128;  // about 3 ms at 44.1 kHz: small enough for live output
constexpr uint32_t kRunSamples = 4096;      // the most samples played in one step

enum Command : uint8_t {
  kTimeConstant = 0x40, kOutputRate = 0x41, kInputRate = 0x42, kBlockSize = 0x48,
  kHighSpeedAuto8 = 0x90, kSpeakerOn = 0xD1, kSpeakerOff = 0xD3, kExitAuto16 = 0xD9,
  kVersion = 0xE1,
};

bool HasMixer() { return sb->kind == CardKind::Sb16 || sb->kind == CardKind::SbPro; }
bool IsSb16() { return sb->kind == CardKind::Sb16; }

uint8_t IrqLine() {
  if (!IsSb16()) return sb->jumperIrq;
  switch (sb->mixer[kSbMixerIrqSelect] & 0x0F) {
    case 0x1: return 2;
    case 0x2: return 5;
    case 0x4: return 7;
    case 0x8: return 10;
    default: return kNoLine;
  }
}

uint8_t Dma8Channel() {
  if (!IsSb16()) return sb->jumperDma;
  uint8_t v = sb->mixer[kSbMixerDmaSelect];
  return v & 0x08 ? 3 : v & 0x02 ? 1 : v & 0x01 ? 0 : kNoLine;
}

uint8_t Dma16Channel() {
  uint8_t v = IsSb16() ? sb->mixer[kSbMixerDmaSelect] : 0;
  return v & 0x80 ? 7 : v & 0x40 ? 6 : v & 0x20 ? 5 : kNoLine;
}

uint8_t IrqSelectBits(uint8_t irq) {
  switch (irq) {
    case 2: return 0x1;
    case 5: return 0x2;
    case 7: return 0x4;
    case 10: return 0x8;
    default: return 0;
  }
}

uint8_t DmaSelectBits(uint8_t dma, uint8_t hdma) {
  uint8_t bits = dma == 0 ? 0x01 : dma == 1 ? 0x02 : dma == 3 ? 0x08 : 0;
  if (hdma >= 5 && hdma <= 7) bits |= uint8_t(0x20 << (hdma - 5));
  return bits;
}

bool Stereo8() { return sb->kind == CardKind::SbPro && (sb->mixer[kSbMixerOutput] & 0x02); }
uint32_t Channels() { return sb->play.stereo ? 2 : 1; }

// Frame k of the current timing falls at anchor + k * num / den nanoseconds. The time constant is a
// whole number of microseconds per sample; the rate command gives frames per second.
void FramePeriod(uint64_t& num, uint64_t& den) {
  if (sb->useRate) {
    num = kNanosPerSecond;
    den = std::max<uint32_t>(sb->rate, kMinRate);
  } else {
    num = uint64_t(256 - sb->timeConstant) * 1000 * Channels();
    den = 1;
  }
}

uint32_t FrameRate() {
  uint64_t num, den;
  FramePeriod(num, den);
  return uint32_t(den * kNanosPerSecond / num);
}

Nanos FrameTime(uint64_t k) {
  uint64_t num, den;
  FramePeriod(num, den);
  return sb->play.anchor + Nanos(MulDiv(k, num, den));
}

void FlushSinks() {
  if (sb->pending.empty()) return;
  uint32_t count = uint32_t(sb->pending.size() / 2);
  uint32_t rate = FrameRate();
  for (const SoundSinkEntry& e : sb->sinks) e.sink(e.user, sb->pending.data(), count, rate);
  sb->pending.clear();
}

// A new timing starts from now: change is called after what was played under the old one has
// gone out.
template <typename Change>
void Retime(Change change) {
  FlushSinks();
  change();
  sb->play.anchor = Now();
  sb->play.frames = 0;
}

void UpdateIrqLine() {
  bool level = (sb->interruptStatus & (kSbStatus8Bit | kSbStatus16Bit)) || (IsSb16() && MpuInputPending());
  uint8_t irq = IrqLine();
  if (level && !sb->irqLevel && irq != kNoLine) PicRaise(irq);  // the ISA line is edge-triggered
  sb->irqLevel = level;
}

void StopPlayback() {
  FlushSinks();
  sb->play.running = false;
  ClockScheduleChanged();
}

void StartPlayback(bool sixteenBit, bool stereo, bool signedData, bool autoInit, uint32_t blockSamples) {
  sb->play = Playback{};
  sb->play.running = true;
  ClockScheduleChanged();
  sb->play.sixteenBit = sixteenBit;
  sb->play.stereo = stereo;
  sb->play.signedData = signedData;
  sb->play.autoInit = autoInit;
  sb->play.blockSamples = blockSamples;
  sb->play.samplesLeft = blockSamples;
  sb->play.anchor = Now();
}

// Up to count 8-bit samples from the byte channel, moved to the high half of 16-bit ones.
uint32_t FetchByteSamples(int16_t* samples, uint32_t count, uint8_t flip) {
  if (Dma8Channel() == kNoLine) return 0;
  uint8_t bytes[kRunSamples];
  uint32_t got = DmaReadBytes(Dma8Channel(), bytes, count);
  for (uint32_t i = 0; i < got; ++i) samples[i] = int16_t((bytes[i] ^ flip) << 8);
  return got;
}

// Up to count samples from the DMA controller: bytes (8-bit), or words from the 16-bit channel or,
// when the card has none, from byte pairs of the 8-bit one. Returns how many came: once the
// channel gives nothing it gives nothing more until the program touches it again.
uint32_t FetchSamples(int16_t* samples, uint32_t count) {
  if (!sb->play.sixteenBit) return FetchByteSamples(samples, count, sb->play.signedData ? 0 : 0x80);
  // Signed words are the samples as they lie in memory, a word's low byte first as on the host.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(samples);
  uint32_t got = 0;
  if (Dma16Channel() != kNoLine) {
    got = DmaReadBytes(Dma16Channel(), bytes, count);
  } else if (Dma8Channel() != kNoLine) {
    got = DmaReadBytes(Dma8Channel(), bytes, 2 * count) / 2;  // a lone low byte is lost
  }
  if (!sb->play.signedData) {
    for (uint32_t i = 0; i < got; ++i) samples[i] = int16_t(samples[i] ^ 0x8000);
  }
  return got;
}

// The frames up to the card's next event, the end of its block or, while something listens live,
// of its sink batch; at least one.
uint32_t FramesToNextEvent() {
  uint32_t toBlockEnd = (sb->play.samplesLeft + Channels() - 1) / Channels();
  if (sb->liveSinks.empty()) return toBlockEnd;
  // Frames kept for the sinks that listen at block ends may fill more than a batch.
  const uint32_t batched = uint32_t(std::min<size_t>(sb->pending.size() / 2, kSinkBatchFrames - 1));
  return std::min(toBlockEnd, kSinkBatchFrames - batched);
}

void BlockEnd() {
  ++sb->blocksPlayed;
  sb->interruptStatus |= sb->play.sixteenBit ? kSbStatus16Bit : kSbStatus8Bit;
  UpdateIrqLine();
  FlushSinks();
  if (sb->play.exitAtBlockEnd || !sb->play.autoInit) StopPlayback();
}

// Before DSP 4 the speaker gates 8-bit output.
bool Muted() { return !sb->play.sixteenBit && !sb->speakerOn && !IsSb16(); }

// Room for a run's frames at the end of those kept for the sinks, left to be written. Stereo
// samples are fetched straight into it, the others into scratch.
int16_t* RunSamples(uint32_t frames, int16_t* scratch) {
  if (sb->sinks.empty()) return scratch;
  const size_t at = sb->pending.size();
  sb->pending.resize(at + 2 * frames);
  return sb->play.stereo && !Muted() ? sb->pending.data() + at : scratch;
}

// The run's frames for the sinks from samples fetched into scratch: mono heard on both sides, or
// silence while muted.
void KeepFromScratch(const int16_t* samples, uint32_t frames) {
  int16_t* to = sb->pending.data() + sb->pending.size() - 2 * frames;
  if (Muted()) {
    std::fill(to, to + 2 * frames, 0);
    return;
  }
  for (size_t f = 0; f < frames; ++f) to[2 * f] = to[2 * f + 1] = samples[f];
}

// Plays frames that end neither a block nor a sink batch before their last one. A sample the DMA
// channel does not give is silence and does not count towards the block: the DSP waits for data.
void PlayRun(uint32_t frames) {
  int16_t scratch[kRunSamples];
  int16_t* samples = RunSamples(frames, scratch);
  const uint32_t wanted = frames * Channels();
  const uint32_t got = FetchSamples(samples, wanted);
  if (got < wanted) ClockScheduleChanged();  // the block end has moved
  std::fill(samples + got, samples + wanted, 0);
  bool blockEnded = got >= sb->play.samplesLeft;
  if (blockEnded) {
    uint32_t beyond = got - sb->play.samplesLeft;  // samples of the frame after the block's last
    sb->play.samplesLeft = sb->play.blockSamples - beyond % sb->play.blockSamples;
  } else {
    sb->play.samplesLeft -= got;
  }
  sb->play.frames += frames;
  sb->framesPlayed += frames;
  if (!sb->sinks.empty()) {
    if (samples == scratch) KeepFromScratch(samples, frames);
    if (!sb->liveSinks.empty() && sb->pending.size() >= 2 * kSinkBatchFrames) FlushSinks();
  }
  if (blockEnded) BlockEnd();
}

// The frames due by now: frame k falls at anchor + floor(k * num / den), so k is due while
// k * num < (elapsed + 1) * den.
uint64_t LastFrameDue(Nanos now) {
  if (now < sb->play.anchor) return 0;
  uint64_t num, den;
  FramePeriod(num, den);
  const uint64_t periods = uint64_t(now - sb->play.anchor) + 1;
  uint64_t product = 0;
  // The product fits 64 bits for two days of playing (den is at least 1): the wide division is rare.
  if (!__builtin_mul_overflow(periods, den, &product)) return (product - 1) / num;
  __extension__ using Wide = unsigned __int128;
  return uint64_t((Wide(periods) * den - 1) / num);
}

// The card's events are its block ends and, while something listens live, the ends of its sink batches;
// the frames between them are played whenever time passes.
Nanos Next() { return sb->play.running ? FrameTime(sb->play.frames + FramesToNextEvent()) : kNever; }

void Fire(Nanos now) {
  if (!sb->play.running) return;
  for (uint64_t last = LastFrameDue(now); sb->play.running && sb->play.frames < last;) {
    PlayRun(uint32_t(std::min<uint64_t>({last - sb->play.frames, FramesToNextEvent(), kRunSamples / 2})));
  }
}

void DspResetDone() {
  StopPlayback();
  sb->readQueue.assign(1, kSbResetAnswer);
  sb->paramsNeeded = sb->paramsHave = 0;
  sb->highSpeed = false;
  sb->speakerOn = false;
  sb->blockSize = kDefaultBlockSamples;
  sb->interruptStatus = 0;
  UpdateIrqLine();
}

uint8_t ParamCount(uint8_t command) {
  switch (command) {
    case kTimeConstant: return 1;
    case kBlockSize: return 2;
    case kOutputRate:
    case kInputRate: return sb->major >= 4 ? 2 : 0;
    default: return sb->major >= 4 && command >= 0xB0 && command <= 0xCF ? 3 : 0;
  }
}

void Execute() {
  const uint8_t* p = sb->params;
  switch (sb->command) {
    case kTimeConstant:
      Retime([&] {
        sb->timeConstant = p[0];
        sb->useRate = false;
      });
      return;
    case kOutputRate:
      Retime([&] {
        sb->rate = uint16_t(p[0] << 8 | p[1]);
        sb->useRate = true;
      });
      return;
    case kBlockSize: sb->blockSize = uint32_t(p[0] | p[1] << 8) + 1; return;
    case kHighSpeedAuto8:
      sb->highSpeed = sb->major < 4;
      StartPlayback(false, Stereo8(), false, true, sb->blockSize);
      return;
    case kSpeakerOn: sb->speakerOn = true; return;
    case kSpeakerOff: sb->speakerOn = false; return;
    case kExitAuto16:
      if (sb->play.running && sb->play.sixteenBit) sb->play.exitAtBlockEnd = true;
      return;
    case kVersion:
      sb->readQueue.push_back(sb->major);
      sb->readQueue.push_back(sb->minor);
      return;
    default: break;
  }
  // 0xB0..0xBF: 16-bit transfers; bit 3 = input, bit 2 = auto-initialise. 0xC0..0xCF (8-bit on
  // DSP 4) are taken with their parameters but not played.
  if (sb->command >= 0xB0 && sb->command <= 0xBF && !(sb->command & 0x08)) {
    StartPlayback(true, p[0] & 0x20, p[0] & 0x10, sb->command & 0x04, uint32_t(p[1] | p[2] << 8) + 1);
  }
}

void WriteDsp(uint8_t value) {
  if (sb->inReset) return;
  if (sb->paramsNeeded > 0) {
    sb->params[sb->paramsHave++] = value;
    if (sb->paramsHave == sb->paramsNeeded) {
      sb->paramsNeeded = 0;
      Execute();
    }
    return;
  }
  if (sb->highSpeed) return;
  sb->command = value;
  sb->paramsHave = 0;
  sb->paramsNeeded = ParamCount(value);
  if (sb->paramsNeeded == 0) Execute();
}

void MixerReset() {
  uint8_t irqSelect = sb->mixer[kSbMixerIrqSelect], dmaSelect = sb->mixer[kSbMixerDmaSelect];
  sb->mixer.fill(0);
  sb->mixer[kSbMixerIrqSelect] = irqSelect;  // resources survive a mixer reset
  sb->mixer[kSbMixerDmaSelect] = dmaSelect;
}

void WriteMixer(uint8_t value) {
  switch (sb->mixerIndex) {
    case 0x00: MixerReset(); break;
    case kSbMixerIrqStatus: break;  // read-only
    default: sb->mixer[sb->mixerIndex] = value; break;
  }
  if (sb->mixerIndex == kSbMixerOutput && sb->play.running && !sb->play.sixteenBit && sb->play.stereo != Stereo8()) {
    Retime([] { sb->play.stereo = Stereo8(); });
  }
}

uint8_t ReadPort(uint16_t port) {
  switch (port - sb->base) {
    case kSbMixerIndex: return sb->mixerIndex;
    case kSbMixerData:
      if (IsSb16() && sb->mixerIndex == kSbMixerIrqStatus) {
        return uint8_t((sb->interruptStatus & 3) | (MpuInputPending() ? kSbStatusMpu : 0));
      }
      return sb->mixer[sb->mixerIndex];
    case kSbReadData:
      if (!sb->readQueue.empty()) {
        sb->lastRead = sb->readQueue.front();
        sb->readQueue.pop_front();
      }
      return sb->lastRead;
    case kSbWrite: return 0x7F;  // bit 7 clear: ready for a command
    case kSbReadStatus:
      sb->interruptStatus &= ~kSbStatus8Bit;
      UpdateIrqLine();
      return sb->readQueue.empty() || sb->inReset ? 0x7F : 0xFF;
    case kSbAck16:
      sb->interruptStatus &= ~kSbStatus16Bit;
      UpdateIrqLine();
      return 0xFF;
    default: return 0xFF;
  }
}

void WritePort(uint16_t port, uint8_t value) {
  switch (port - sb->base) {
    case kSbMixerIndex: sb->mixerIndex = value; break;
    case kSbMixerData: WriteMixer(value); break;
    case kSbReset:
      if (value & 1) {
        sb->inReset = true;
        StopPlayback();
      } else if (sb->inReset) {
        sb->inReset = false;
        DspResetDone();
      }
      break;
    case kSbWrite: WriteDsp(value); break;
    default: break;
  }
}

}  // namespace

bool SoundBlasterSetAnyRate(uint32_t rate) {
  if (!sb->anyRate || rate < kMinRate || rate > kMaxAnyRate) return false;
  Retime([&] {
    sb->rate = rate;
    sb->useRate = true;
  });
  return true;
}

void SoundBlasterReset(const Profile& profile) {
  *sb = SoundBlasterBoard{};
  sb->kind = profile.card;
  sb->anyRate = profile.anyRate && profile.card == CardKind::Sb16;
  sb->base = profile.base;
  switch (profile.card) {
    case CardKind::Sb16: sb->major = 4, sb->minor = 5; break;
    case CardKind::SbPro: sb->major = 3, sb->minor = 2; break;
    case CardKind::Sb2: sb->major = 2, sb->minor = 1; break;
    case CardKind::None: return;
  }
  if (IsSb16()) {
    sb->mixer[kSbMixerIrqSelect] = IrqSelectBits(profile.irq);
    sb->mixer[kSbMixerDmaSelect] = DmaSelectBits(profile.dma, profile.hdma);
  } else {
    sb->jumperIrq = profile.irq;
    sb->jumperDma = profile.dma <= 3 ? profile.dma : kNoLine;
  }
  if (HasMixer()) ClaimPorts(uint16_t(sb->base + kSbMixerIndex), 2, ReadPort, WritePort);
  ClaimPorts(uint16_t(sb->base + kSbReset), 1, ReadPort, WritePort);
  ClaimPorts(uint16_t(sb->base + kSbReadData), 1, ReadPort, WritePort);
  ClaimPorts(uint16_t(sb->base + kSbWrite), 1, ReadPort, WritePort);
  ClaimPorts(uint16_t(sb->base + kSbReadStatus), 1, ReadPort, WritePort);
  if (IsSb16()) ClaimPorts(uint16_t(sb->base + kSbAck16), 1, ReadPort, WritePort);
  AddEventSource({Next, Fire, true});
}

void AddSoundSink(SoundSink sink, void* user, SinkPace pace) {
  const SoundSinkEntry entry{sink, user};
  if (std::find(sb->sinks.begin(), sb->sinks.end(), entry) != sb->sinks.end()) return;
  sb->sinks.push_back(entry);
  if (pace == SinkPace::Live) sb->liveSinks.push_back(entry);
  ClockScheduleChanged();
}

void RemoveSoundSink(SoundSink sink, void* user) {
  FlushSinks();
  std::erase(sb->sinks, SoundSinkEntry{sink, user});
  std::erase(sb->liveSinks, SoundSinkEntry{sink, user});
  ClockScheduleChanged();
}
void SoundBlasterFlush() { FlushSinks(); }
void SoundBlasterIrqUpdate(bool retrigger) {
  if (retrigger) sb->irqLevel = false;
  UpdateIrqLine();
}

SoundBlasterView SoundBlasterState() {
  return {sb->kind != CardKind::None, sb->play.running, sb->play.sixteenBit, sb->play.stereo, sb->speakerOn,
          FrameRate(), sb->play.blockSamples, sb->blocksPlayed, sb->framesPlayed,
          uint8_t((sb->interruptStatus & 3) | (IsSb16() && MpuInputPending() ? kSbStatusMpu : 0))};
}

}  // namespace platform
