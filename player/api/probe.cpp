// What a module's bytes say before it is loaded: its format, and the program that wrote it where
// the format keeps that in its header.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "player/api/instance.h"
#include "player/load/detect.h"
#include "player/load/formats.h"

namespace zrv {

namespace {

constexpr const char* kProbeName = "PROBE";  // no extension: the bytes alone decide

// The makers a S3M's Cwt/v names in its top nibble.
const char* S3mMaker(int id) {
  static constexpr const char* kMakers[] = {"", "Scream Tracker", "Imago Orpheus", "Impulse Tracker",
                                            "Schism Tracker", "OpenMPT"};
  return id < int(std::size(kMakers)) ? kMakers[id] : "";
}

// Impulse Tracker writes its version in Cwt/v's low 12 bits; other makers number theirs otherwise.
const char* ItMaker(int id) { return id == 0 ? "Impulse Tracker" : ""; }

// The maker and its version; minorDigits of the minor number, written in hexadecimal as the
// formats store it (S3M's 0x20 is ".20").
std::string Version(const char* maker, int major, int minor, int minorDigits) {
  if (!*maker) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%s %d.%0*x", maker, major, minorDigits, minor);
  return text;
}

}  // namespace

HeaderProbe ProbeOf(const void* data, size_t size) {
  HeaderProbe probe;
  probe.count = uint16_t(std::min<size_t>(size, kProbeBytes));
  if (probe.count) std::memcpy(probe.bytes.data(), data, probe.count);
  return probe;
}

ModuleKind KindByTheirBytes(const HeaderProbe& probe) {
  return DetectModuleKind(probe, kProbeName, kStepFirst).kind;
}

std::string TrackerOf(ModuleKind kind, const HeaderProbe& probe) {
  const auto at = [&](size_t i) { return i < probe.count ? probe.bytes[i] : 0; };
  switch (kind) {
    case ModuleKind::Xm: {
      constexpr size_t kTrackerAt = 38, kTrackerChars = 20;
      if (probe.count < kTrackerAt + kTrackerChars) return "";
      return platform::Cp437Text(reinterpret_cast<const char*>(probe.bytes.data() + kTrackerAt), kTrackerChars);
    }
    case ModuleKind::S3m: {
      constexpr size_t kCwtvAt = 0x28;
      if (probe.count < kCwtvAt + 2) return "";
      return Version(S3mMaker(at(kCwtvAt + 1) >> 4), at(kCwtvAt + 1) & 0xF, at(kCwtvAt), 2);
    }
    case ModuleKind::Mtm: {
      constexpr size_t kVersionAt = 3;
      if (probe.count <= kVersionAt) return "";
      return Version("MultiTracker", at(kVersionAt) >> 4, at(kVersionAt) & 0xF, 1);
    }
    case ModuleKind::It: {
      constexpr size_t kCwtAt = 0x28;
      if (probe.count < kCwtAt + 2) return "";
      return Version(ItMaker(at(kCwtAt + 1) >> 4), at(kCwtAt + 1) & 0xF, at(kCwtAt), 2);
    }
    default: return "";
  }
}

std::string Probe(const void* data, size_t size) {
  if (!data && size) throw std::invalid_argument("zrv::Probe: no data");
  // Only the formats' own signatures: a MOD without a tag is a MOD by its file name alone.
  return FormatOf(KindByTheirBytes(ProbeOf(data, size))).probeName;
}

std::vector<std::string> SupportedExtensions() { return {"xm", "mod", "nst", "s3m", "it", "mtm", "669", "wav", "xi"}; }

}  // namespace zrv
