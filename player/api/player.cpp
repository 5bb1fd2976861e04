// The library's Player: every method binds the player's own machine and song to the calling thread
// for its duration, so that the player control operations below it work on this player alone.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/mpu401.h"
#include "platform/runtime.h"
#include "player/api/instance.h"
#include "player/control/cycle.h"
#include "player/load/detect.h"
#include "player/load/formats.h"
#include "player/mem/errors.h"
#include "player/replay/replay.h"

namespace zrv {

namespace {

constexpr size_t kMaxFileNameChars = 80;  // what the loader's name field holds
constexpr const char* kMemoryModuleName = "MODULE";
constexpr const char* kUntaggedModExtension = ".MOD";
constexpr uint32_t kMinRenderFrames = 128;  // a step of the card's clock hands over at least this
constexpr int kIdleSteps = 64;             // steps without a frame: the card plays no more

// Runs a step of the player, turning the run time's fatal errors into the library's.
template <typename Step>
void Guarded(Step step) {
  try {
    step();
  } catch (const platform::ProgramExit& exit) {
    throw Error(exit.code, PlayerErrorText(exit.code));
  }
}

std::unique_ptr<Instance> LoadMemory(const void* data, size_t size, const Settings& settings, std::string name) {
  auto instance = std::make_unique<Instance>();
  instance->settings = settings;
  platform::Binding binding(BoundTo(*instance));
  SetUp(*instance, name, MemoryImage{data, size});
  const HeaderProbe probe = ProbeOf(data, size);
  instance->info.tracker = TrackerOf(song->format, probe);
  instance->info.message = MessageOf(song->format, probe, [&](uint32_t at, uint32_t count) {
    return at < size ? std::string(static_cast<const char*>(data) + at, std::min<size_t>(count, size - at)) : "";
  });
  return instance;
}

constexpr int kAnyRow = -1;

// Runs the tick clock alone until the replayer has read the row of order (any row of it for
// kAnyRow), or the song ends; false when it never gets there (a song that repeats for ever has
// played all its orders by the time its cycle is known).
bool TickClockTo(uint8_t order, int row, uint64_t longest) {
  while (timeline->songEnd == kNoSongEnd && timeline->framesMixed < longest && !SongNeverEnds()) {
    RunTickClock(1, false);
    if (timeline->rows.empty()) continue;
    const RowStart& last = timeline->rows.back();
    if (last.order == order && (row == kAnyRow || last.row == row)) return true;
  }
  return false;
}

void Require(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("zrv::Player: ") + what);
}

}  // namespace

uint64_t TickClockFrames(double seconds) {
  constexpr double kMostFrames = 1e15;
  return std::isfinite(seconds) ? uint64_t(std::clamp(seconds * mix->rate, 0.0, kMostFrames)) : 0;
}

Player::Player(std::unique_ptr<Instance> instance) : instance_(std::move(instance)) {}
Player::Player(Player&&) noexcept = default;
Player& Player::operator=(Player&&) noexcept = default;
Player::~Player() = default;

Instance& Player::Self() const {
  if (!instance_) throw std::logic_error("zrv::Player: used after it was moved from");
  return *instance_;
}

Player Player::FromFile(const std::string& path, const Settings& settings) {
  std::filesystem::path file(path);
  std::string name = file.filename().string();
  if (name.size() > kMaxFileNameChars) {  // read from memory under a short name with its extension
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw Error(platform::kDosFileNotFound, PlayerErrorText(platform::kDosFileNotFound));
    return Player(LoadMemory(bytes.data(), bytes.size(), settings, kMemoryModuleName + file.extension().string()));
  }
  auto instance = std::make_unique<Instance>();
  instance->settings = settings;
  platform::Binding binding(BoundTo(*instance));
  platform::DosSetCurrentDirectory(file.has_parent_path() ? file.parent_path().string() : ".");
  SetUp(*instance, name);
  std::ifstream header(file, std::ios::binary);
  char head[kProbeBytes];
  header.read(head, sizeof head);
  const HeaderProbe probe = ProbeOf(head, size_t(header.gcount()));
  instance->info.tracker = TrackerOf(song->format, probe);
  instance->info.message = MessageOf(song->format, probe, [&](uint32_t at, uint32_t count) {
    std::string bytes(count, '\0');
    header.clear();
    header.seekg(at);
    header.read(bytes.data(), count);
    bytes.resize(size_t(header.gcount()));
    return bytes;
  });
  return Player(std::move(instance));
}

// A buffer has no name: it is taken for what its bytes say, and else for an untagged MOD, which only
// a file's extension tells. Bytes of no kind go to the MOD loader at once (a load under the bare
// name would refuse them as of unknown type, after the machine's start). Bytes that start as a 669
// does may be a MOD's song name: when they are no 669 they are tried as a MOD, and when they are
// neither, the error is the one their file would give.
Player Player::FromMemory(const void* data, size_t size, const Settings& settings) {
  const ModuleKind kind = KindByTheirBytes(ProbeOf(data, size));
  const std::string asMod = std::string(kMemoryModuleName) + kUntaggedModExtension;
  if (kind == ModuleKind::Unknown) return Player(LoadMemory(data, size, settings, asMod));
  if (!FormatOf(kind).refusalFallsThrough) return Player(LoadMemory(data, size, settings, kMemoryModuleName));
  try {
    return Player(LoadMemory(data, size, settings, kMemoryModuleName));
  } catch (const Error& asSix69) {
    if (asSix69.Code() != kErrorUnknownFileType) throw;
    try {
      return Player(LoadMemory(data, size, settings, asMod));
    } catch (const Error&) {
      throw asSix69;
    }
  }
}

const Info& Player::Describe() const {
  Instance& in = Self();
  if (!in.durationKnown) {
    in.info.seconds = SongSeconds(in);
    in.durationKnown = true;
  }
  return in.info;
}

uint32_t Player::Rate() const { return Self().rate; }

int Player::Channels() const {
  platform::Binding binding(BoundTo(Self()));
  return StereoOutput() ? 2 : 1;
}

int Player::Bits() const {
  platform::Binding binding(BoundTo(Self()));
  return WideOutput() ? 16 : 8;
}

size_t Player::Render(int16_t* out, size_t frames) {
  Instance& in = Self();
  platform::Binding binding(BoundTo(in));
  const int channels = Channels();
  std::fill(in.levels.begin(), in.levels.end(), 0);
  NoteLevels(in);
  size_t done = TakeHeard(in, out, frames);
  Guarded([&] {
    for (int idle = 0; done < frames && !SongOver(in) && idle < kIdleSteps;) {
      uint64_t wanted = std::max<uint64_t>(frames - done, kMinRenderFrames);
      size_t got = RenderInto(in, out + done * size_t(channels), frames - done, wanted);
      got += TakeHeard(in, out + (done + got) * size_t(channels), frames - done - got);
      done += got;
      idle = got ? 0 : idle + 1;
    }
  });
  return done;
}

size_t Player::Render(float* out, size_t frames) {
  constexpr size_t kChunkValues = 4096;
  constexpr float kFullScale = 32768.0f;
  int16_t chunk[kChunkValues];
  const size_t channels = size_t(Channels());
  size_t done = 0;
  while (done < frames) {
    const size_t got = Render(chunk, std::min(frames - done, kChunkValues / channels));
    std::transform(chunk, chunk + got * channels, out + done * channels, [](int16_t v) { return v / kFullScale; });
    done += got;
    if (got == 0 || Ended()) break;
  }
  return done;
}

bool Player::Ended() const { return SongOver(Self()); }

Position Player::Where() const { return Self().position; }

namespace {

// A sample file has no orders to run to. A song that never plays the order (or its row) starts
// there, entered as a pattern break enters a row; the tick clock's run mixed nothing that the card
// still has to play.
void SeekTo(Instance& in, uint8_t order, int row) {
  Guarded([&] {
    Rewind(in);
    if (song->isSampleFile || TickClockTo(order, row, TickClockFrames(in.settings.longestSongSeconds))) return;
    in.epochStart = timeline->framesMixed;
    Rewind(in);
    int playable = FindPlayableOrder(order);
    if (playable < 0) return;
    EnterOrder(uint8_t(playable));
    if (row <= 0 || playable != order) return;
    replay->row = uint8_t(row);
    SkipRows(uint8_t(row));
  });
  ContinueFromTickClock(in);
}

}  // namespace

void Player::SeekOrder(int order) {
  Instance& in = Self();
  platform::Binding binding(BoundTo(in));
  SeekTo(in, uint8_t(std::clamp<int>(order, 0, song->lastOrder)), kAnyRow);
}

void Player::SeekOrderRow(int order, int row) {
  Instance& in = Self();
  platform::Binding binding(BoundTo(in));
  Require(!song->isSampleFile && order >= 0 && order <= song->lastOrder, "SeekOrderRow: no such order");
  Require(row >= 0 && row <= LastRowOf(uint8_t(order)), "SeekOrderRow: no such row in the order's pattern");
  SeekTo(in, uint8_t(order), row);
}

void Player::SeekSeconds(double seconds) {
  Instance& in = Self();
  platform::Binding binding(BoundTo(in));
  Guarded([&] {
    Rewind(in);
    const uint64_t target = TickClockFrames(seconds);
    RunTickClock(target, song->isSampleFile);
    const SongCycle& cycle = replay->repeat.cycle;
    if (SongNeverEnds() && cycle.frames > 0 && timeline->framesMixed < target) {
      // Whole cycles that also fill whole blocks: the tick clock stands as it would after them.
      const uint64_t step = std::lcm(cycle.frames, uint64_t(kBlockFrames));
      const uint64_t skipped = (target - timeline->framesMixed) / step * step;
      timeline->framesMixed += skipped;
      in.rowsPlayed += skipped / cycle.frames * cycle.rows;
      RunTickClock(target - timeline->framesMixed, song->isSampleFile);
    }
  });
  ContinueFromTickClock(in);
}

uint64_t Player::RowsPlayed() const { return Self().rowsPlayed; }

int Player::Voices() const {
  platform::Binding binding(BoundTo(Self()));
  return ActiveVoices();
}

std::vector<float> Player::ChannelLevels() const {
  constexpr float kFullVolume = 64.0f;
  std::vector<float> levels;
  for (uint8_t level : Self().levels) levels.push_back(level / kFullVolume);
  return levels;
}

void Player::SetMasterVolume(int volume) {
  platform::Binding binding(BoundTo(Self()));
  Require(volume >= 0 && volume <= 64, "SetMasterVolume: volume is 0..64");
  PlayerSetMasterVolume(uint16_t(volume));
}

void Player::SetChannelMuted(int channel, bool muted) {
  Instance& in = Self();
  platform::Binding binding(BoundTo(in));
  Require(channel >= 0 && channel < in.info.channels, "SetChannelMuted: no such channel");
  uint64_t& mask = mix->mutedChannels;
  const uint64_t bit = uint64_t(1) << channel;
  mask = muted ? mask | bit : mask & ~bit;
}

void Player::SetMidiInput(bool on) {
  platform::Binding binding(BoundTo(Self()));
  Guarded([&] { PlayerSetMidiInput(on ? 1 : 0); });
}

void Player::SendMidi(const uint8_t* bytes, size_t count) {
  platform::Binding binding(BoundTo(Self()));
  for (size_t i = 0; i < count; ++i) platform::MpuReceive(bytes[i]);
}

}  // namespace zrv
