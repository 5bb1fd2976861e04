// The Python module zrv: Player with numpy renders, its song's facts, positions and levels,
// probe, and zrv.Error carrying the player's error number. The GIL is held through every call, so
// that two Python threads cannot drive one player at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "settings_keywords.h"
#include "zrv/zrv.h"

namespace py = pybind11;

namespace {

// The bytes of any contiguous buffer (bytes, bytearray, memoryview, a numpy array), held while used.
class Bytes {
 public:
  // The view stays exported for as long as this object lives, so a bytearray can't be resized
  // under the pointer that data() hands out.
  explicit Bytes(py::handle object) {
    // PyBUF_SIMPLE asks for one contiguous run of bytes, so a strided numpy slice is refused, and
    // so is a str. The failed call has already set the Python error, which error_already_set
    // carries on. The throw leaves the constructor, so the destructor never releases a view that
    // was not obtained.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~Bytes() { PyBuffer_Release(&view_); }
  // A copy would release the same view a second time.
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  const void* data() const { return view_.buf; }
  size_t size() const { return size_t(view_.len); }

 private:
  Py_buffer view_{};
};

// Up to frames frames as a (frames, channels) array; fewer rows only at the song's end.
template <typename Sample>
py::array_t<Sample> RenderArray(zrv::Player& player, size_t frames) {
  // Used as a divisor below, so it must not be 0.
  const size_t channels = size_t(player.Channels());
  // frames x channels must not wrap round to a buffer smaller than the render.
  if (frames > std::numeric_limits<size_t>::max() / sizeof(Sample) / channels) {
    throw py::value_error("render: " + std::to_string(frames) + " frames do not fit in memory");
  }
  // Sized for the whole request, since the number of frames that will come is known only after the
  // render.
  std::vector<Sample> buffer(frames * channels);
  const size_t written = player.Render(buffer.data(), frames);
  // Made after the render so that its first dimension is the frames really written: a request for
  // 1000 that yields 300 gives shape (300, channels), and one that yields none gives (0,
  // channels).
  py::array_t<Sample> out({written, channels});
  // The array is row-major, so interleaved frames copy over as they lie: 300 stereo int16 frames
  // are 300 × 2 × 2 = 1200 bytes.
  std::memcpy(out.mutable_data(), buffer.data(), written * channels * sizeof(Sample));
  return out;
}

// Sample is bound before Info, and both before Player, so that the signatures pybind11 writes into
// the docstrings show Python type names. The vectors pass through the converters of stl.h: each
// read builds a new list, and appending to it changes nothing in the Info.
void DefineFacts(py::module_& m) {
  py::class_<zrv::Sample>(m, "Sample", "A sample of the song; lengths and loop points in frames.")
      .def_readonly("name", &zrv::Sample::name)
      .def_readonly("length", &zrv::Sample::length, "frames")
      .def_readonly("loop_start", &zrv::Sample::loopStart, "frames")
      .def_readonly("loop_length", &zrv::Sample::loopLength, "frames; 0: no loop")
      .def_readonly("bits", &zrv::Sample::bits, "8 or 16")
      .def_readonly("c4_speed", &zrv::Sample::c4Speed, "Hz of the middle note")
      .def_readonly("volume", &zrv::Sample::volume, "0..64")
      .def_readonly("file_name", &zrv::Sample::fileName, "the DOS file name the format keeps (IT), or ''")
      .def("__repr__", [](const zrv::Sample& s) { return "<zrv.Sample '" + s.name + "'>"; });
  py::class_<zrv::Info>(m, "Info", "The song's facts; every text is a str (UTF-8 from the file's code page 437).")
      .def_readonly("format", &zrv::Info::format, "the format's readable name")
      .def_readonly("title", &zrv::Info::title)
      .def_readonly("rules", &zrv::Info::rules, "'faithful', or the tracker whose rules the song plays by")
      .def_readonly("tracker", &zrv::Info::tracker, "the program the file says made it, or ''")
      .def_readonly("message", &zrv::Info::message, "the song's message, or ''")
      .def_readonly("channels", &zrv::Info::channels)
      .def_readonly("orders", &zrv::Info::orders)
      .def_readonly("patterns", &zrv::Info::patterns)
      .def_readonly("instruments", &zrv::Info::instruments, "the instruments' names")
      .def_readonly("samples", &zrv::Info::samples, "a list of Sample")
      .def_readonly("seconds", &zrv::Info::seconds, "the song's duration as render plays it")
      .def_readonly("sample_store", &zrv::Info::sampleStore)
      .def_readonly("file_truncated", &zrv::Info::fileTruncated)
      .def_readonly("samples_truncated", &zrv::Info::samplesTruncated)
      .def_readonly("patterns_damaged", &zrv::Info::patternsDamaged)
      .def("__repr__", [](const zrv::Info& i) { return "<zrv.Info " + i.format + " '" + i.title + "'>"; });
}

// No constructor is bound, so calling Player() from Python raises TypeError; players come from the
// two static factories.
void DefinePlayer(py::module_& m) {
  // The field order here must match the argument order of the call in the position property, which
  // passes its values by place.
  const py::object position = py::module_::import("collections").attr("namedtuple")(
      "Position", "order pattern row speed tempo seconds");
  // namedtuple would otherwise take the module name from the calling frame. Pickle looks the class
  // up as zrv.Position, which needs both this name and the module attribute set next.
  position.attr("__module__") = "zrv";
  m.attr("Position") = position;

  py::class_<zrv::Player>(m, "Player", "A module and the virtual PC it plays on.")
      .def_static(
          "from_file", [](const std::string& path, const py::kwargs& settings) {
            return zrv::Player::FromFile(path, zrv_python::SettingsFromKeywords(settings));
          },
          py::arg("path"),
          "Loads a module file. The keywords are the settings: rate, mode, interpolate, filter_passes,\n"
          "amplification, panning, master_volume, song_end, repeat, longest_song_seconds, buffer_bytes,\n"
          "machine, rules. Raises zrv.Error when the file cannot be played.")
      .def_static(
          "from_memory", [](py::object data, const py::kwargs& settings) {
            // Taken before the keywords are read, so an unsuitable object raises first; the view
            // is held until FromMemory has returned.
            const Bytes bytes(data);
            return zrv::Player::FromMemory(bytes.data(), bytes.size(), zrv_python::SettingsFromKeywords(settings));
          },
          py::arg("data"), "Loads a module from a bytes-like object; the keywords as for from_file.")
      .def("render", &RenderArray<int16_t>, py::arg("frames"),
           "The next frames as a numpy int16 array of shape (frames, channels); fewer rows only at the song's end.")
      .def("render_float", &RenderArray<float>, py::arg("frames"),
           "As render, as float32 values of the same samples divided by 32768.")
      .def_property_readonly("info", &zrv::Player::Describe, "The song's facts (an Info).")
      .def_property_readonly("rate", &zrv::Player::Rate, "Frames per second of the renders.")
      .def_property_readonly("channels", &zrv::Player::Channels, "1 or 2.")
      .def_property_readonly("bits", &zrv::Player::Bits, "8 or 16: the card's samples (8-bit ones come widened).")
      .def_property_readonly("ended", &zrv::Player::Ended, "Whether the song has ended.")
      .def_property_readonly(
          "position", [position](const zrv::Player& p) {
            const zrv::Position at = p.Where();
            return position(at.order, at.pattern, at.row, at.speed, at.tempo, at.seconds);
          },
          "Where the last frame rendered is: Position(order, pattern, row, speed, tempo, seconds).")
      .def("seek_seconds", &zrv::Player::SeekSeconds, py::arg("seconds"), "Plays on from that second of song time.")
      .def("seek_order", &zrv::Player::SeekOrder, py::arg("order"), "Plays on from the order (past the last: the last).")
      .def("seek_order_row", &zrv::Player::SeekOrderRow, py::arg("order"), py::arg("row"),
           "Plays on from the row of the order; out of range: ValueError.")
      .def("channel_levels", &zrv::Player::ChannelLevels,
           "Per channel, 0..1: the loudest volume its voice was set to during the last render.")
      .def_property_readonly("rows_played", &zrv::Player::RowsPlayed, "Rows begun by the last frame rendered.")
      .def_property_readonly("voices", &zrv::Player::Voices, "Voices sounding in what was mixed last.")
      .def("set_master_volume", &zrv::Player::SetMasterVolume, py::arg("volume"), "0..64, for what is mixed next.")
      .def("set_channel_muted", &zrv::Player::SetChannelMuted, py::arg("channel"), py::arg("muted"),
           "Mutes or unmutes a channel, 0 .. info.channels - 1.");
}

}  // namespace

PYBIND11_MODULE(zrv, m) {
  m.doc() = "zrv: a player of XM, MOD, S3M, IT, MTM, 669, WAV and XI files, rendering to numpy arrays.";
  // zrv.Error: the player's refusal, its number in .code and its text as the message.
  static py::exception<zrv::Error> error(m, "Error");
  // The exception object is static because the translator below is a plain function without
  // captures and has to reach it after this function has returned.
  error.doc() = "A module the player cannot load or play; .code is the player's error number.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Any other exception type leaves the translator again, and pybind11 offers it to the next
      // one registered.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const zrv::Error& e) {
      // The instance is built by hand, not just raised with a message, so that it can be given its
      // code attribute first.
      py::object raised = py::reinterpret_borrow<py::object>(error)(e.what());
      raised.attr("code") = e.Code();
      // Python takes its own reference here, so raised may go out of scope.
      PyErr_SetObject(error.ptr(), raised.ptr());
    }
  });
  zrv_python::DefineSettingsEnums(m);
  DefineFacts(m);
  DefinePlayer(m);
  m.def(
      "probe", [](py::object data) -> py::object {
        const Bytes bytes(data);
        const std::string format = zrv::Probe(bytes.data(), bytes.size());
        // The explicit py::object on both sides gives the conditional one common type.
        return format.empty() ? py::object(py::none()) : py::object(py::str(format));
      },
      py::arg("data"), "The format's name as the bytes of a module say it, or None when they say none.");
  m.def("supported_extensions", &zrv::SupportedExtensions, "The file name extensions the player loads.");
  m.attr("__version__") = std::to_string(ZRV_VERSION_MAJOR) + "." + std::to_string(ZRV_VERSION_MINOR) + "." +
                          std::to_string(ZRV_VERSION_PATCH);
}
