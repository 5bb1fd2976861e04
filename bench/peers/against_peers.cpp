// zrv against libxmp and libopenmpt in one process: each renders the same whole songs to memory at
// 44.1 kHz, 16-bit stereo, with linear interpolation, on one core, the engines taking turns; an
// engine's figure for a song is its least thread CPU time of the runs (other work on a shared
// machine only ever adds time) per second of the audio it rendered. Loading is not timed.
//
// usage: against_peers [FOLDER] [--runs N]   (FOLDER: the modules; default the shared corpus)
// ZRV_SIMD caps the mixer's vector level as it does for every user of the library.
#include <libopenmpt/libopenmpt.hpp>
#include <sched.h>
#include <xmp.h>
#include <zrv/zrv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRateHz = 44100;
constexpr size_t kChunkFrames = 4096;
constexpr int kDefaultRuns = 20;

using Bytes = std::vector<char>;
using Audio = std::vector<int16_t>;  // interleaved stereo frames

// Prepares an engine on a song's bytes (untimed) and returns its render of the whole song into
// the audio, appending; the render is what is timed.
using Render = std::function<void(Audio&)>;
using Prepare = std::function<Render(const Bytes&)>;

struct Engine {
  const char* name;
  Prepare prepare;
};

// Appends chunks from read (frames asked, returns frames given) until it gives fewer.
template <class Read>
void ReadAll(Audio& audio, Read read) {
  for (size_t frames = kChunkFrames; frames == kChunkFrames;) {
    size_t at = audio.size();
    audio.resize(at + 2 * kChunkFrames);
    frames = read(audio.data() + at);
    audio.resize(at + 2 * frames);
  }
}

Prepare Zrv(zrv::Rules rules) {
  return [rules](const Bytes& song) -> Render {
    zrv::Settings settings;
    settings.rate = kRateHz;
    settings.mode = zrv::OutputMode::Stereo16;
    settings.rules = rules;
    auto player = std::make_shared<zrv::Player>(zrv::Player::FromMemory(song.data(), song.size(), settings));
    if (player->Rate() != kRateHz) throw std::runtime_error("zrv plays at " + std::to_string(player->Rate()) + " Hz");
    return [player](Audio& audio) {
      ReadAll(audio, [&](int16_t* out) { return player->Render(out, kChunkFrames); });
    };
  };
}

Render Xmp(const Bytes& song) {
  std::shared_ptr<xmp_context> context(new xmp_context(xmp_create_context()), [](xmp_context* c) {
    xmp_end_player(*c);
    xmp_free_context(*c);
    delete c;
  });
  if (xmp_load_module_from_memory(*context, song.data(), long(song.size())) != 0) {
    throw std::runtime_error("libxmp does not load it");
  }
  if (xmp_start_player(*context, kRateHz, 0) != 0) throw std::runtime_error("libxmp does not start");
  xmp_set_player(*context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
  return [context](Audio& audio) {
    // The song once through: xmp_play_buffer ends it at its first loop.
    ReadAll(audio, [&](int16_t* out) {
      return xmp_play_buffer(*context, out, int(2 * sizeof(int16_t) * kChunkFrames), 1) == 0 ? kChunkFrames : 0;
    });
  };
}

Render Openmpt(const Bytes& song) {
  auto module = std::make_shared<openmpt::module>(song);
  module->set_repeat_count(0);
  module->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  return [module](Audio& audio) {
    ReadAll(audio, [&](int16_t* out) { return module->read_interleaved_stereo(kRateHz, kChunkFrames, out); });
  };
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// One timed render: CPU seconds per second of audio.
double CostOf(const Engine& engine, const Bytes& song, Audio& audio) {
  Render render = engine.prepare(song);
  audio.clear();
  double start = ThreadCpuSeconds();
  render(audio);
  double cpu = ThreadCpuSeconds() - start;
  double seconds = double(audio.size() / 2) / kRateHz;
  if (seconds == 0) throw std::runtime_error(std::string(engine.name) + " renders nothing");
  return cpu / seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The folder's modules: what libopenmpt takes for one (WAV files and notes are left out).
std::vector<fs::path> SongsIn(const fs::path& folder) {
  std::vector<fs::path> songs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string extension = entry.path().extension().string().substr(entry.path().extension().empty() ? 0 : 1);
    if (entry.is_regular_file() && openmpt::is_extension_supported2(extension) && extension != "wav") {
      songs.push_back(entry.path());
    }
  }
  std::sort(songs.begin(), songs.end());
  return songs;
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps the thread on the core it runs on, where the system allows that.
void PinToOneCore() {
  int core = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  if (core < 0 || sched_setaffinity(0, sizeof set, &set) != 0) {
    std::fprintf(stderr, "against_peers: not pinned to one core\n");
    return;
  }
  std::printf("pinned to core %d\n", core);
}

struct Options {
  fs::path folder = QUORV_DEFAULT_CORPUS;
  int runs = kDefaultRuns;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::atoi(argv[++i]);
      if (options.runs < 1) throw std::invalid_argument("--runs takes a count of 1 or more");
    } else if (arg.rfind("--", 0) == 0) {
      throw std::invalid_argument("usage: against_peers [FOLDER] [--runs N]");
    } else {
      options.folder = arg;
    }
  }
  return options;
}

void Compare(const Options& options) {
  const std::vector<Engine> engines = {
      {"zrv faithful", Zrv(zrv::Rules::Faithful)}, {"zrv tracker", Zrv(zrv::Rules::Tracker)},
      {"libxmp", Xmp}, {"libopenmpt", Openmpt}};
  enum { kFaithful, kTracker, kXmp, kOpenmpt };
  const std::vector<fs::path> songs = SongsIn(options.folder);
  if (songs.empty()) throw std::runtime_error("no modules in " + options.folder.string());
  const char* simd = std::getenv("ZRV_SIMD");
  std::printf("ZRV_SIMD %s, least of %d runs, ms of CPU per second of audio\n", simd ? simd : "(unset)",
              options.runs);
  std::printf("%-30s %9s %9s %9s %9s  %8s %8s %8s %8s\n", "song", "faithful", "tracker", "libxmp", "openmpt",
              "xmp/F", "xmp/T", "mpt/F", "mpt/T");
  std::vector<std::vector<double>> ratios(4);
  Audio audio;
  for (const fs::path& path : songs) {
    const Bytes song = ReadFile(path);
    // An engine that cannot play the song is left out of its ratios (NaN).
    std::vector<double> least(engines.size(), std::numeric_limits<double>::infinity());
    std::string faults;
    for (int run = 0; run < options.runs; ++run) {
      for (size_t e = 0; e < engines.size(); ++e) {
        if (std::isnan(least[e])) continue;
        try {
          least[e] = std::min(least[e], CostOf(engines[e], song, audio));
        } catch (const std::exception& fault) {
          least[e] = std::numeric_limits<double>::quiet_NaN();
          faults += std::string("  ") + engines[e].name + ": " + fault.what();
        }
      }
    }
    const double row[4] = {least[kXmp] / least[kFaithful], least[kXmp] / least[kTracker],
                           least[kOpenmpt] / least[kFaithful], least[kOpenmpt] / least[kTracker]};
    for (int r = 0; r < 4; ++r) {
      if (!std::isnan(row[r])) ratios[r].push_back(row[r]);
    }
    std::printf("%-30s %9.3f %9.3f %9.3f %9.3f  %8.2f %8.2f %8.2f %8.2f%s\n", path.filename().c_str(),
                1e3 * least[kFaithful], 1e3 * least[kTracker], 1e3 * least[kXmp], 1e3 * least[kOpenmpt], row[0],
                row[1], row[2], row[3], faults.c_str());
    std::fflush(stdout);
  }
  for (const auto& column : ratios) {
    if (column.empty()) throw std::runtime_error("no song played by both engines of a ratio");
  }
  std::printf("%-30s %9s %9s %9s %9s  %8.2f %8.2f %8.2f %8.2f\n", "median", "", "", "", "", Median(ratios[0]),
              Median(ratios[1]), Median(ratios[2]), Median(ratios[3]));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = ParseOptions(argc, argv);
    PinToOneCore();
    Compare(options);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "against_peers: %s\n", fault.what());
    return 1;
  }
  return 0;
}
