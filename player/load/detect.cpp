#include "player/load/detect.h"

#include "platform/machine.h"
#include "player/load/mod_tags.h"
#include "player/load/states.h"

namespace zrv {

namespace {

// A test that needs bytes beyond the end of a shorter file fails.
bool Has(const HeaderProbe& p, uint16_t at, std::string_view text) {
  if (uint32_t(at) + text.size() > p.count) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (p.bytes[at + i] != uint8_t(text[i])) return false;
  }
  return true;
}

bool HasModTag(const HeaderProbe& p) {
  for (const ModTag& tag : kModTags) {
    if (Has(p, 1080, tag.text)) return true;
  }
  for (auto prefix : kDigitModTagPrefixes) {
    if (Has(p, 1080, prefix)) return true;
  }
  return Has(p, 1081, "CHN") || Has(p, 1082, "CH");
}

bool HasTrackModTag(const HeaderProbe& p) {
  for (auto tag : kTrackModTags) {
    if (Has(p, kTrackModTagAt, tag)) return true;
  }
  return false;
}

bool Matches(int step, const HeaderProbe& p, std::string_view upperName) {
  switch (step) {
    case 1: return Has(p, 44, "SCRM");
    case 2: return Has(p, 0, "MTM");
    case 3: return Has(p, 0, "Extended Module:");
    case 4: return Has(p, 0, "Extended Instrument:");
    case 5: return HasModTag(p);
    case 6: return Has(p, 0, "if");
    case 7: return HasTrackModTag(p);
    case 8: return upperName.find(".MOD") != std::string_view::npos ||
                   upperName.find(".NST") != std::string_view::npos;
    case 9: return Has(p, 0, "RIFF") && Has(p, 8, "WAVE");
    default: return false;
  }
}

constexpr ModuleKind kKindOfStep[] = {ModuleKind::Unknown, ModuleKind::S3m,       ModuleKind::Mtm,
                                      ModuleKind::Xm,      ModuleKind::Xi,        ModuleKind::Mod,
                                      ModuleKind::Six69,   ModuleKind::ModTracks, ModuleKind::Mod,
                                      ModuleKind::Wav};
constexpr int kLastStep = 9;

}  // namespace

Detection DetectModuleKind(const HeaderProbe& probe, std::string_view upperName, int firstStep) {
  for (int step = firstStep; step <= kLastStep; ++step) {
    if (Matches(step, probe, upperName)) return {kKindOfStep[step], step};
  }
  return {ModuleKind::Unknown, kLastStep + 1};
}

}  // namespace zrv
