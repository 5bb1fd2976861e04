// <zrv/zrv_c.h>: the C++ Player behind a handle, every exception caught at the border and turned
// into an error number.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/mem/errors.h"
#include "zrv/zrv.h"
#include "zrv/zrv_c.h"

// Holds the Player by value, so deleting the handle destroys the player with it. C callers pass
// only the pointer around.
struct zrv_player {
  zrv::Player player;
};

namespace {

// Two decimal digits each for minor and patch: 1.2.3 becomes 10203, so versions compare as plain
// numbers while both stay below 100.
constexpr int kVersion = ZRV_VERSION_MAJOR * 10000 + ZRV_VERSION_MINOR * 100 + ZRV_VERSION_PATCH;
// The settings of the first version of the interface: the least a caller's size may cover. A later
// version reads the fields it adds only when the size covers them.
constexpr size_t kFirstSettingsSize = offsetof(zrv_settings, rules) + sizeof(int);

// Runs a call into the C++ interface; returns 0, or the number of what it threw.
template <typename Call>
int Caught(Call call) noexcept {
  // The catch-all comes last and leaves nothing to escape: an exception that got past it would end
  // the program, as the function is noexcept.
  try {
    call();
    return 0;
  } catch (const zrv::Error& e) {
    return e.Code();
  } catch (const std::invalid_argument&) {
    return ZRV_ERROR_INVALID_ARGUMENT;
  } catch (const std::bad_alloc&) {
    return ZRV_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return ZRV_ERROR_INTERNAL;
  }
}

// Callers may pass null when they do not want the number. Otherwise it is written on success too,
// as 0, so an earlier error does not linger.
void Report(int* error, int code) {
  if (error) *error = code;
}

// The C settings as the C++ ones. A size this library does not know (too small, or of a later
// version whose fields it cannot honour) is refused.
zrv::Settings SettingsOf(const zrv_settings* c) {
  zrv::Settings s;
  if (!c) return s;
  // Checked before any other field is read, since a caller's smaller struct may end before them.
  // The size itself has to be readable in any case.
  if (c->size < kFirstSettingsSize || c->size > sizeof(zrv_settings)) {
    throw std::invalid_argument("zrv_settings: not set by zrv_settings_init");
  }
  s.rate = c->rate;
  s.mode = zrv::OutputMode(c->mode);
  s.interpolate = c->interpolate != 0;
  s.filterPasses = c->filter_passes;
  s.amplification = c->amplification;
  s.panning = c->panning;
  s.masterVolume = c->master_volume;
  s.songEnd = zrv::SongEnd(c->song_end);
  s.repeat = c->repeat;
  s.longestSongSeconds = c->longest_song_seconds;
  s.bufferBytes = c->buffer_bytes;
  s.machine = c->machine ? c->machine : "";
  // Refused here because the choice below would quietly turn any unknown number into Faithful.
  if (c->rules != ZRV_RULES_FAITHFUL && c->rules != ZRV_RULES_TRACKER) throw std::invalid_argument("zrv_settings: rules");
  s.rules = c->rules == ZRV_RULES_TRACKER ? zrv::Rules::Tracker : zrv::Rules::Faithful;
  return s;
}

template <typename Open>
zrv_player* OpenWith(int* error, Open open) noexcept {
  // Stays null if opening or the allocation throws, so the caller gets either a handle and 0, or
  // null and an error number.
  zrv_player* player = nullptr;
  Report(error, Caught([&] { player = new zrv_player{open()}; }));
  return player;
}

// A lasting copy of a text for the caller: the texts are few (error messages, format names), and
// each is kept once for the life of the program.
const char* Kept(const std::string& text) {
  // A std::set never moves its elements, so the pointer handed out survives later insertions, and
  // a repeated text gives the same pointer again. The lock is needed because all threads share the
  // one set.
  static std::mutex guard;
  static std::set<std::string> kept;
  std::lock_guard<std::mutex> lock(guard);
  return kept.insert(text).first->c_str();
}

const std::vector<std::string>& Extensions() {
  // Built once and never changed, which keeps the pointers that zrv_extension returns valid. If
  // building throws, the next call tries again.
  static const std::vector<std::string> extensions = zrv::SupportedExtensions();
  return extensions;
}

template <typename Sample>
size_t RenderOrReport(zrv_player* p, Sample* out, size_t frames, int* error) noexcept {
  size_t done = 0;
  const int code = Caught([&] {
    // A null buffer is accepted with 0 frames, as nothing would be written to it.
    if (!p || (!out && frames)) throw std::invalid_argument("zrv_render: no player or no buffer");
    done = p->player.Render(out, frames);
  });
  Report(error, code);
  return code ? 0 : done;
}

}  // namespace

extern "C" {

int zrv_version(void) { return kVersion; }

const char* zrv_error_text(int error) {
  switch (error) {
    case 0: return "No error";
    case ZRV_ERROR_INVALID_ARGUMENT: return "Invalid argument";
    case ZRV_ERROR_OUT_OF_MEMORY: return "Out of memory";
    case ZRV_ERROR_INTERNAL: return "Internal error";
    default: {
      // Remains the answer when the player has no text for the number, or when fetching or keeping
      // the text throws; the result of Caught is therefore ignored. The fetched string is local,
      // so only its kept copy may be returned.
      const char* text = "Unknown error";
      Caught([&] {
        const std::string said = zrv::PlayerErrorText(error);
        if (!said.empty()) text = Kept(said);
      });
      return text;
    }
  }
}

void zrv_settings_init(zrv_settings* settings) {
  if (!settings) return;
  // The defaults are read from the C++ settings, so a change there reaches C callers without an
  // edit here.
  const zrv::Settings s;
  *settings = zrv_settings{};
  // SettingsOf refuses a struct whose size was left at 0, so callers start with this function and
  // then change single fields.
  settings->size = sizeof(zrv_settings);
  settings->rate = s.rate;
  settings->mode = int(s.mode);
  settings->interpolate = s.interpolate;
  settings->filter_passes = s.filterPasses;
  settings->amplification = s.amplification;
  settings->panning = s.panning;
  settings->master_volume = s.masterVolume;
  settings->song_end = int(s.songEnd);
  settings->repeat = s.repeat;
  settings->longest_song_seconds = s.longestSongSeconds;
  settings->buffer_bytes = s.bufferBytes;
  settings->machine = nullptr;
  settings->rules = ZRV_RULES_FAITHFUL;
}

zrv_player* zrv_open_file(const char* path, const zrv_settings* settings, int* error) {
  // The settings are converted inside the lambda, so a refused struct ends up as an error number
  // like any failure to open.
  return OpenWith(error, [&] {
    if (!path) throw std::invalid_argument("zrv_open_file: no path");
    return zrv::Player::FromFile(path, SettingsOf(settings));
  });
}

zrv_player* zrv_open_memory(const void* data, size_t size, const zrv_settings* settings, int* error) {
  return OpenWith(error, [&] {
    // Null data with size 0 passes on to FromMemory, which decides about the empty input.
    if (!data && size) throw std::invalid_argument("zrv_open_memory: no data");
    return zrv::Player::FromMemory(data, size, SettingsOf(settings));
  });
}

void zrv_close(zrv_player* player) { delete player; }

const char* zrv_probe(const void* data, size_t size) {
  // What the caller gets if probing or keeping the name throws.
  const char* name = "";
  Caught([&] { name = Kept(zrv::Probe(data, size)); });
  return name;
}

size_t zrv_extension_count(void) {
  size_t n = 0;
  Caught([&] { n = Extensions().size(); });
  return n;
}

// If the list cannot be built the count is 0, so Extensions is not called again here, outside
// Caught, where it could throw.
const char* zrv_extension(size_t i) { return i < zrv_extension_count() ? Extensions()[i].c_str() : nullptr; }

uint32_t zrv_rate(const zrv_player* p) { return p ? p->player.Rate() : 0; }
int zrv_channels(const zrv_player* p) { return p ? p->player.Channels() : 0; }
int zrv_bits(const zrv_player* p) { return p ? p->player.Bits() : 0; }

size_t zrv_render(zrv_player* p, int16_t* out, size_t frames, int* error) {
  return RenderOrReport(p, out, frames, error);
}

size_t zrv_render_float(zrv_player* p, float* out, size_t frames, int* error) {
  return RenderOrReport(p, out, frames, error);
}

int zrv_ended(const zrv_player* p) { return p && p->player.Ended(); }

double zrv_duration(zrv_player* p) {
  // Not a number marks a null player or a failure, as 0 could be taken for a length. Test it with
  // isnan, since it equals nothing, itself included.
  double seconds = NAN;
  if (p) Caught([&] { seconds = p->player.Describe().seconds; });
  return seconds;
}

int zrv_seek_seconds(zrv_player* p, double seconds) {
  // A null player gives the same number that an invalid_argument thrown inside would.
  return p ? Caught([&] { p->player.SeekSeconds(seconds); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

int zrv_seek_order(zrv_player* p, int order) {
  return p ? Caught([&] { p->player.SeekOrder(order); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

int zrv_seek_order_row(zrv_player* p, int order, int row) {
  return p ? Caught([&] { p->player.SeekOrderRow(order, row); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

zrv_song_position zrv_position(const zrv_player* p) {
  zrv_song_position at{};
  if (!p) return at;
  const zrv::Position w = p->player.Where();
  // Filled by position, so the order has to follow the fields of zrv_song_position.
  return {w.order, w.pattern, w.row, w.speed, w.tempo, w.seconds};
}

uint64_t zrv_rows_played(const zrv_player* p) { return p ? p->player.RowsPlayed() : 0; }
int zrv_voices(const zrv_player* p) { return p ? p->player.Voices() : 0; }

int zrv_get_info(const zrv_player* p, zrv_info* info) {
  if (!p || !info) return ZRV_ERROR_INVALID_ARGUMENT;
  return Caught([&] {
    // The texts are not copied through Kept: the pointers lead into what Describe returns and last
    // no longer than that.
    const zrv::Info& i = p->player.Describe();
    *info = {i.format.c_str(),       i.title.c_str(),   i.rules.c_str(),          i.tracker.c_str(),
             i.message.c_str(),      i.sampleStore.c_str(), i.channels,          i.orders,
             i.patterns,             int(i.instruments.size()), int(i.samples.size()), i.fileTruncated,
             i.samplesTruncated,     i.patternsDamaged};
  });
}

const char* zrv_instrument_name(const zrv_player* p, int i) {
  const char* name = nullptr;
  if (p) {
    Caught([&] {
      const std::vector<std::string>& names = p->player.Describe().instruments;
      // With three instruments, 0 to 2 give a name, while -1 and 3 leave null.
      if (i >= 0 && size_t(i) < names.size()) name = names[size_t(i)].c_str();
    });
  }
  return name;
}

int zrv_get_sample(const zrv_player* p, int i, zrv_sample* sample) {
  if (!p || !sample) return ZRV_ERROR_INVALID_ARGUMENT;
  return Caught([&] {
    const std::vector<zrv::Sample>& samples = p->player.Describe().samples;
    // Throwing lets Caught turn a bad index into an error number; the caller's struct is then left
    // as it was.
    if (i < 0 || size_t(i) >= samples.size()) throw std::invalid_argument("zrv_get_sample: no such sample");
    const zrv::Sample& s = samples[size_t(i)];
    *sample = {s.name.c_str(), s.length, s.loopStart, s.loopLength, s.bits, s.c4Speed, s.volume, s.fileName.c_str()};
  });
}

int zrv_channel_levels(const zrv_player* p, float* levels, int count) {
  if (!p) return 0;
  int channels = 0;
  Caught([&] {
    const std::vector<float> all = p->player.ChannelLevels();
    channels = int(all.size());
    // Writes at most count levels but reports the full number of channels: with 32 channels and a
    // count of 4, four are written and 32 returned. A null array thus serves to ask for the size
    // needed.
    for (int c = 0; c < channels && c < count && levels; ++c) levels[c] = all[size_t(c)];
  });
  return channels;
}

int zrv_set_master_volume(zrv_player* p, int volume) {
  return p ? Caught([&] { p->player.SetMasterVolume(volume); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

int zrv_set_channel_muted(zrv_player* p, int channel, int muted) {
  return p ? Caught([&] { p->player.SetChannelMuted(channel, muted != 0); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

int zrv_set_midi_input(zrv_player* p, int on) {
  return p ? Caught([&] { p->player.SetMidiInput(on != 0); }) : ZRV_ERROR_INVALID_ARGUMENT;
}

void zrv_send_midi(zrv_player* p, const uint8_t* bytes, size_t count) {
  // There is no result to carry an error, so a null player, null bytes with a count, or a throw
  // simply drops the message.
  if (p && (bytes || !count)) Caught([&] { p->player.SendMidi(bytes, count); });
}

}  // extern "C"
