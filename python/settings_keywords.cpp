// Settings from Python keywords. The enum fields take the enum or its name in lower case
// ("stereo16", "at_repeat", "tracker"), so that a caller need not import the enums to choose.
#include "settings_keywords.h"

#include <functional>
#include <map>
#include <string>

namespace py = pybind11;

namespace zrv_python {
namespace {

// An enum field from the enum itself or from one of its members' names, in any case.
template <typename Enum>
Enum EnumFrom(py::handle value, const char* keyword) {
  // Anything but a string goes straight to the cast; a value of another type raises a cast_error
  // there, which SettingsFromKeywords turns into a TypeError.
  if (!py::isinstance<py::str>(value)) return value.cast<Enum>();
  // Upper-casing makes "at_repeat", "At_Repeat" and "AT_REPEAT" all find the member AT_REPEAT, so
  // the lookup relies on DefineSettingsEnums registering its names in capitals.
  const std::string name = py::str(value).attr("upper")().cast<std::string>();
  // The type lookup throws unless the enum is already registered, so DefineSettingsEnums must have
  // run before a choice is given by name.
  const py::dict members = py::type::of<Enum>().attr("__members__");
  if (!members.contains(name)) {
    // A value_error is not a cast_error, so it passes the catch in SettingsFromKeywords and
    // reaches Python as a ValueError. It quotes the name as the caller spelled it.
    throw py::value_error(std::string(keyword) + ": no choice named '" + value.cast<std::string>() + "'");
  }
  return members[py::str(name)].cast<Enum>();
}

using FieldSetter = std::function<void(zrv::Settings&, py::handle)>;

// The table is built on the first call and shared from then on. A row's key is the Python keyword,
// and its setter writes one field.
const std::map<std::string, FieldSetter>& Fields() {
  static const std::map<std::string, FieldSetter> fields = {
      {"rate", [](zrv::Settings& s, py::handle v) { s.rate = v.cast<uint32_t>(); }},
      {"mode", [](zrv::Settings& s, py::handle v) { s.mode = EnumFrom<zrv::OutputMode>(v, "mode"); }},
      {"interpolate", [](zrv::Settings& s, py::handle v) { s.interpolate = v.cast<bool>(); }},
      {"filter_passes", [](zrv::Settings& s, py::handle v) { s.filterPasses = v.cast<int>(); }},
      {"amplification", [](zrv::Settings& s, py::handle v) { s.amplification = v.cast<int>(); }},
      {"panning", [](zrv::Settings& s, py::handle v) { s.panning = v.cast<int>(); }},
      {"master_volume", [](zrv::Settings& s, py::handle v) { s.masterVolume = v.cast<int>(); }},
      {"song_end", [](zrv::Settings& s, py::handle v) { s.songEnd = EnumFrom<zrv::SongEnd>(v, "song_end"); }},
      {"repeat", [](zrv::Settings& s, py::handle v) { s.repeat = v.cast<int>(); }},
      {"longest_song_seconds", [](zrv::Settings& s, py::handle v) { s.longestSongSeconds = v.cast<double>(); }},
      {"buffer_bytes", [](zrv::Settings& s, py::handle v) { s.bufferBytes = v.cast<uint32_t>(); }},
      {"machine", [](zrv::Settings& s, py::handle v) { s.machine = v.cast<std::string>(); }},
      {"rules", [](zrv::Settings& s, py::handle v) { s.rules = EnumFrom<zrv::Rules>(v, "rules"); }},
  };
  return fields;
}

}  // namespace

// Fields without a keyword keep the defaults of Settings. The first bad keyword throws, so the
// caller gets no half-filled result.
zrv::Settings SettingsFromKeywords(const py::kwargs& keywords) {
  zrv::Settings settings;
  for (const auto& [key, value] : keywords) {
    const std::string name = py::str(key);
    const auto field = Fields().find(name);
    if (field == Fields().end()) throw py::type_error("zrv.Player: unknown setting '" + name + "'");
    // Without this translation a failed cast would surface as pybind11's RuntimeError. rate=-1
    // does not fit uint32_t and becomes the TypeError "zrv.Player: rate cannot be -1".
    try {
      field->second(settings, value);
    } catch (const py::cast_error&) {
      throw py::type_error("zrv.Player: " + name + " cannot be " + py::repr(value).cast<std::string>());
    }
  }
  return settings;
}

// The names given here are the ones EnumFrom searches, so a new member can be chosen by string at
// once. The values are not exported, so Python reaches them through their enum, as in
// SongEnd.NEVER.
void DefineSettingsEnums(py::module_& module) {
  py::enum_<zrv::OutputMode>(module, "OutputMode", "The card's output: bits and channels.")
      .value("STEREO8", zrv::OutputMode::Stereo8)
      .value("STEREO16", zrv::OutputMode::Stereo16)
      .value("MONO8", zrv::OutputMode::Mono8)
      .value("MONO16", zrv::OutputMode::Mono16);
  py::enum_<zrv::SongEnd>(module, "SongEnd",
                          "Where the song ends: at its first repeat, after its last row, or never.")
      .value("AT_REPEAT", zrv::SongEnd::AtRepeat)
      .value("AT_LAST_ROW", zrv::SongEnd::AtLastRow)
      .value("NEVER", zrv::SongEnd::Never);
  py::enum_<zrv::Rules>(module, "Rules",
                        "How a song is played: by this player's own rules, or as its own tracker played it.")
      .value("FAITHFUL", zrv::Rules::Faithful)
      .value("TRACKER", zrv::Rules::Tracker);
}

}  // namespace zrv_python
