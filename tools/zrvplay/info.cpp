// --info: what the library tells of each file, with only the fields that mean something for it.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

// Prints a text report for each file named in the options, after loading it into a player and
// asking the player to describe itself. RunInfo drives the loop: Describable obtains the player,
// falling back to an assumed card where none is found, and PrintInfo lays out the fields, leaving
// out song fields for plain sample files. Reports go to stdout, and a file that fails does not
// stop the ones after it unless the failure is a usage error.
constexpr int kNoCard = 11;  // "Sound Blaster card not found"
constexpr const char* kAnyCard = ",card=sb16";

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }

// A file without an order list has no song to describe.
bool IsSampleFile(const zrv::Info& info) { return info.orders == 0; }

// MOD, S3M, MTM and 669 name their samples as instruments: the list of samples says it all.
bool InstrumentsAreSamples(const zrv::Info& info) {
  if (info.instruments.size() != info.samples.size()) return false;
  for (size_t i = 0; i < info.samples.size(); ++i) {
    if (info.instruments[i] != info.samples[i].name) return false;
  }
  return true;
}

std::string Duration(double seconds) {
  // An infinite length cannot be shown as a number or a clock time.
  if (!std::isfinite(seconds)) return "endless";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s (%s)", seconds, Clock(seconds).c_str());
  return text;
}

// Where the samples have file names (IT), a column for them; the longer names of those formats
// widen theirs.
bool SamplesHaveFileNames(const zrv::Info& info) {
  for (const zrv::Sample& s : info.samples) {
    if (!s.fileName.empty()) return true;
  }
  return false;
}

// The names are UTF-8: padded by the characters shown, not by their bytes.
void PrintSamples(const zrv::Info& info) {
  const bool files = SamplesHaveFileNames(info);
  const int nameColumns = files ? 26 : 22;
  constexpr int kFileColumns = 12;
  std::printf("\n smp  %s  %s%8s  %10s  %11s  %4s  %8s  %6s\n", PaddedToWidth("name", nameColumns).c_str(),
              files ? (PaddedToWidth("file", kFileColumns) + "  ").c_str() : "", "length", "loop start",
              "loop length", "bits", "c4 speed", "volume");
  for (size_t i = 0; i < info.samples.size(); ++i) {
    const zrv::Sample& s = info.samples[i];
    std::printf(" %3zu  %s  %s%8u  %10u  %11u  %4d  %8u  %6d\n", i + 1, PaddedToWidth(s.name, nameColumns).c_str(),
                files ? (PaddedToWidth(s.fileName, kFileColumns) + "  ").c_str() : "", s.length, s.loopStart,
                s.loopLength, s.bits, s.c4Speed, s.volume);
  }
}

// The message under its heading, its lines aligned with the values above.
void PrintMessage(const std::string& message) {
  const char* heading = "message       ";
  for (size_t from = 0; from < message.size();) {
    const size_t end = message.find('\n', from);
    std::printf("%s%s\n", heading, message.substr(from, end - from).c_str());
    heading = "              ";
    from = end == std::string::npos ? message.size() : end + 1;
  }
}

void PrintInfo(const std::string& file, const zrv::Info& info) {
  const bool sampleFile = IsSampleFile(info);
  std::printf("file          %s\n", file.c_str());
  std::printf("format        %s\n", info.format.c_str());
  std::printf("rules         %s\n", info.rules.c_str());
  if (!sampleFile) std::printf("title         %s\n", info.title.c_str());
  PrintMessage(info.message);
  std::printf("size          %ju bytes\n", FileBytes(file));
  if (!sampleFile) {
    std::printf("channels      %d\n", info.channels);
    std::printf("orders        %d\n", info.orders);
    std::printf("patterns      %d\n", info.patterns);
  }
  std::printf("duration      %s\n", Duration(info.seconds).c_str());
  std::printf("sample store  %s\n", info.sampleStore.c_str());
  std::printf("file cut      %s\n", YesNo(info.fileTruncated));
  std::printf("samples cut   %s\n", YesNo(info.samplesTruncated));
  if (!sampleFile) std::printf("patterns bad  %s\n", YesNo(info.patternsDamaged));
  if (!info.instruments.empty() && !InstrumentsAreSamples(info)) {
    std::printf("\n ins  name\n");
    for (size_t i = 0; i < info.instruments.size(); ++i) std::printf(" %3zu  %s\n", i + 1, info.instruments[i].c_str());
  }
  PrintSamples(info);
}

// A file is described on a machine without a card too: as a Sound Blaster 16 would play it.
std::optional<zrv::Player> Describable(const std::string& file, const Options& options, int& code) {
  try {
    return zrv::Player::FromFile(file, options.settings);
  } catch (const zrv::Error& e) {
    if (e.Code() != kNoCard) return LoadPlayer(file, options, code);
  } catch (const std::invalid_argument&) {
    return LoadPlayer(file, options, code);  // which tells what is wrong with the settings
  }
  // The card is added to a copy, so the caller's options stay as given for the next file.
  Options withCard = options;
  withCard.settings.machine += kAnyCard;
  return LoadPlayer(file, withCard, code);
}

}  // namespace

int RunInfo(const Options& options) {
  int failure = 0;
  bool shown = false;  // a file described before: a blank line between them
  for (size_t i = 0; i < options.files.size(); ++i) {
    int code = 0;
    std::optional<zrv::Player> player = Describable(options.files[i], options, code);
    if (!player) {
      if (code == kExitUsage) return code;
      if (!failure) failure = code;
      continue;
    }
    if (shown) std::printf("\n");
    shown = true;
    PrintInfo(options.files[i], player->Describe());
    if (int failed = StdoutWritten()) return failed;
  }
  return failure;
}

}  // namespace zrvplay
