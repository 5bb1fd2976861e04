// PNG frames through libpng. Frames are compared whole (pixels and DAC) at every retrace start;
// shot times are checked against the start of the next retrace, which the VGA timing fixes ahead.
#include "host/frame_recorder.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/colour.h"
#include "host/output_path.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace host {
namespace {

using platform::Nanos;

constexpr Nanos kNanosPerMilli = 1'000'000;
// A zlib level that keeps a recording of 70 frames a second close to real time.
constexpr int kPngCompression = 3;

struct Shot {
  Nanos at;
  int64_t millis;  // for the file name
};

struct RecorderState {
  bool active = false;
  std::string dir;
  std::vector<Shot> shots;  // by time; empty when every changed frame is recorded
  size_t nextShot = 0;
  bool havePrevious = false;
  std::array<uint8_t, platform::kScreenBytes> previousPixels{};
  platform::Dac previousDac{};
  std::string error;
};
RecorderState recorder;

void OnPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Holds no C++ object with a destructor, since libpng reports errors by longjmp.
bool EncodePng(std::FILE* file, const uint8_t* pixels, const png_color* colours, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, nullptr);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    error = "out of memory";
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, kPngCompression);
  png_set_IHDR(png, info, platform::kScreenWidth, platform::kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    png_write_row(png, pixels + y * platform::kScreenWidth);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteFrame(const std::string& path, const uint8_t* pixels, const platform::Dac& dac, std::string& error) {
  png_color colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = {kDacTo8Bit[dac[i * 3]], kDacTo8Bit[dac[i * 3 + 1]], kDacTo8Bit[dac[i * 3 + 2]]};
  }
  OutputFile output;
  std::string reason;
  if (!output.Open(path, reason)) {
    error = "cannot write " + reason;
    return false;
  }
  const int fd = ::dup(output.Fd());  // the stream's own, so that the output can still flush it
  std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file) {
    if (fd >= 0) ::close(fd);
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  bool encoded = EncodePng(file, pixels, colours, reason);
  if (std::fclose(file) != 0 && encoded) {
    encoded = false;
    reason = std::strerror(errno);
  }
  if (!encoded) {
    error = "cannot write " + path + ": " + reason;
    return false;
  }
  if (!output.Commit(reason)) {
    error = "cannot write " + reason;
    return false;
  }
  return true;
}

void Record(int64_t millis, const uint8_t* pixels, const platform::Dac& dac) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%07lld.png", static_cast<long long>(millis));
  if (!WriteFrame(recorder.dir + "/" + name, pixels, dac, recorder.error)) recorder.active = false;
}

void RecordChanged(Nanos now) {
  if (platform::VgaMode() != platform::kGraphicsMode) {
    recorder.havePrevious = false;
    return;
  }
  const uint8_t* pixels = platform::RealPtr(platform::kVideoMemory);
  const platform::Dac& dac = platform::VgaDac();
  if (recorder.havePrevious && dac == recorder.previousDac &&
      std::memcmp(pixels, recorder.previousPixels.data(), platform::kScreenBytes) == 0) {
    return;
  }
  std::memcpy(recorder.previousPixels.data(), pixels, platform::kScreenBytes);
  recorder.previousDac = dac;
  recorder.havePrevious = true;
  Record(now / kNanosPerMilli, pixels, dac);
}

// The frame presented now stays on screen until the next retrace starts.
void RecordShots(Nanos now, uint64_t frame) {
  Nanos nextRetrace = platform::FrameStart(frame + 1);
  bool graphics = platform::VgaMode() == platform::kGraphicsMode;
  while (recorder.active && recorder.nextShot < recorder.shots.size() &&
         recorder.shots[recorder.nextShot].at < nextRetrace) {
    const Shot& shot = recorder.shots[recorder.nextShot++];
    if (graphics && shot.at >= now) {
      Record(shot.millis, platform::RealPtr(platform::kVideoMemory), platform::VgaDac());
    }
  }
}

// A boot drops the retrace listeners and none can be removed, so each start adds one. Extra calls
// for the same retrace find the frame unchanged or its shots taken, and write nothing.
void OnRetrace(void* /*one recorder*/, Nanos now) {
  if (!recorder.active) return;
  if (recorder.shots.empty()) {
    RecordChanged(now);
  } else {
    RecordShots(now, platform::VgaFrameNumber());
  }
}

bool MakeDirectory(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "no frame directory given";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec && access(dir.c_str(), W_OK | X_OK) != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) {
    error = "cannot make the frame directory " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

// Times from about 292 years on lie past the end of the clock and never come.
Shot ShotAt(double seconds) {
  constexpr double kLastSecond = double(platform::kNever / platform::kNanosPerSecond);
  if (seconds >= kLastSecond) return {platform::kNever, 0};
  return {Nanos(std::llround(seconds * double(platform::kNanosPerSecond))), std::llround(seconds * 1000.0)};
}

}  // namespace

bool FrameRecorderStart(const std::string& dir, const std::vector<double>& shotSeconds, std::string& error) {
  FrameRecorderStop();
  std::vector<Shot> shots;
  for (double t : shotSeconds) {
    if (!std::isfinite(t) || t < 0) {
      char text[64];
      std::snprintf(text, sizeof text, "shot time %g is not a number of seconds from 0 on", t);
      error = text;
      return false;
    }
    shots.push_back(ShotAt(t));
  }
  if (!MakeDirectory(dir, error)) return false;
  std::stable_sort(shots.begin(), shots.end(), [](const Shot& a, const Shot& b) { return a.at < b.at; });
  recorder = RecorderState{};
  recorder.active = true;
  recorder.dir = dir;
  recorder.shots = std::move(shots);
  platform::AddRetraceListener(OnRetrace, nullptr);
  return true;
}

void FrameRecorderStop() { recorder.active = false; }

const std::string& FrameRecorderError() { return recorder.error; }

}  // namespace host
