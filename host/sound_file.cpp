/*
 * Writes 16-bit samples through libsndfile to a WAV or FLAC file or to stdout. For a path, Open
 * creates a hidden temporary file beside the target, Write appends to it, and Finish closes it and
 * renames it over the target, so an unfinished render does not replace an existing file. Abandon
 * closes and deletes what is in progress; Open and the destructor call it too. Stdout has no
 * temporary file: it goes through virtual I/O callbacks when it can seek, otherwise as raw samples
 * after a header built here.
 */
#include "host/sound_file.h"

#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kRiffLimitBytes = 0xFFFFFFFFu;  // a RIFF chunk's size field
constexpr uint32_t kWavHeaderBytes = 44;
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;    // what a stream that cannot seek back writes
constexpr mode_t kNewFileMode = 0666;

// Case is ignored, and something must stand before the extension: "a.WAV" passes, ".wav" alone
// does not.
bool EndsWith(const std::string& path, const char* ext) {
  size_t n = std::strlen(ext);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

// Computed in 64 bits, since a long render can pass 4 GB. A minute of 16-bit stereo at 44100 Hz is
// 2646000 * 2 * 2 = 10584000 bytes.
uint64_t DataBytes(const SoundFormat& f) { return f.mostFrames * uint64_t(f.channels) * uint64_t(f.bits / 8); }

// Up to 4294967251 bytes of data fit beside the 44 of the header; one more makes the file large.
bool IsLargeWav(const SoundFormat& f) { return DataBytes(f) + kWavHeaderBytes > kRiffLimitBytes; }

// 8-bit samples are unsigned in WAV but signed in FLAC, hence the two subtypes.
int SndfileFormat(SoundFileKind kind, const SoundFormat& f) {
  if (kind == SoundFileKind::Flac) return SF_FORMAT_FLAC | (f.bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
  return (IsLargeWav(f) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | (f.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
}

// Lowest byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// A pipe cannot be sought back to, so the header is written first, with the length the render
// will have when it plays to the end.
bool WriteStreamHeader(const SoundFormat& f) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  const uint64_t data = DataBytes(f);
  const bool known = !IsLargeWav(f);
  const uint32_t frameBytes = uint32_t(f.channels * f.bits / 8);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out the tag and the size field itself, 8 bytes: 1000 bytes of data give
  // 1036.
  PutLe(&h[4], known ? uint32_t(data + kWavHeaderBytes - 8) : kUnknownLength, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe(&h[16], 16, 4);  // the format chunk's size
  PutLe(&h[20], 1, 2);   // PCM
  PutLe(&h[22], uint32_t(f.channels), 2);
  PutLe(&h[24], f.rate, 4);
  // Bytes per second: 44100 * 4 = 176400 for 16-bit stereo.
  PutLe(&h[28], f.rate * frameBytes, 4);
  PutLe(&h[32], frameBytes, 2);
  PutLe(&h[34], uint32_t(f.bits), 2);
  std::memcpy(&h[36], "data", 4);
  PutLe(&h[40], known ? uint32_t(data) : kUnknownLength, 4);
  return ::write(STDOUT_FILENO, h.data(), h.size()) == ssize_t(h.size());
}

// A seekable stdout (redirected to a file) is written as a file is, from where it stands.
struct StdoutFile {
  // Where the sound begins in stdout; libsndfile sees this place as offset 0.
  off_t base = 0;
};
StdoutFile stdoutFile;

sf_count_t StdoutLength(void*) {
  struct stat st {};
  return ::fstat(STDOUT_FILENO, &st) == 0 ? sf_count_t(st.st_size - stdoutFile.base) : 0;
}
sf_count_t StdoutSeek(sf_count_t offset, int whence, void*) {
  // Only SEEK_SET carries an absolute position that needs shifting. With a base of 100, a seek to
  // 44 lands at 144 and reports 44.
  off_t to = whence == SEEK_SET ? off_t(offset) + stdoutFile.base : off_t(offset);
  off_t at = ::lseek(STDOUT_FILENO, to, whence);
  return at < 0 ? -1 : sf_count_t(at - stdoutFile.base);
}
sf_count_t StdoutRead(void*, sf_count_t, void*) { return 0; }
sf_count_t StdoutWrite(const void* data, sf_count_t count, void*) {
  ssize_t n = ::write(STDOUT_FILENO, data, size_t(count));
  return n < 0 ? 0 : sf_count_t(n);
}
sf_count_t StdoutTell(void*) { return sf_count_t(::lseek(STDOUT_FILENO, 0, SEEK_CUR) - stdoutFile.base); }
SF_VIRTUAL_IO stdoutIo{StdoutLength, StdoutSeek, StdoutRead, StdoutWrite, StdoutTell};

SNDFILE* OpenStdout(SF_INFO& info, const SoundFormat& format) {
  const int sampleFormat = format.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16;
  // lseek fails on a pipe, and the negative base then selects the raw path below.
  stdoutFile.base = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (stdoutFile.base >= 0) {
    info.format = SndfileFormat(SoundFileKind::Wav, format);
    return sf_open_virtual(&stdoutIo, SFM_WRITE, &info, nullptr);
  }
  info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | sampleFormat;  // a pipe: the header first
  // SF_FALSE leaves stdout open when libsndfile closes its handle.
  return WriteStreamHeader(format) ? sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, SF_FALSE) : nullptr;
}

// The file a path names: a symlink's target, however many links lead there.
fs::path RealTarget(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  // A rename onto the link would replace the link itself; resolving it first replaces the file
  // behind it. The target need not exist yet.
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? path : real;
}

// mkstemp gives its file mode 0600, so the final mode is worked out here: that of the file being
// replaced, or 0666 less the umask, for example 0644 with 022. The umask can only be read by
// setting it, so it is put back at once.
mode_t ModeFor(const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

}  // namespace

SoundFileKind SoundFileKindOf(const std::string& path) {
  if (path == "-" || EndsWith(path, ".wav")) return SoundFileKind::Wav;
  if (EndsWith(path, ".flac")) return SoundFileKind::Flac;
  return SoundFileKind::None;
}

// Tells whether the expected length affects the bytes written: in a stream's header, or in the
// choice between WAV and RF64.
bool SoundFileWriter::LengthShapesFile(const std::string& path, const SoundFormat& format) {
  if (path == "-") return true;
  return SoundFileKindOf(path) == SoundFileKind::Wav && IsLargeWav(format);
}

SoundFileWriter::~SoundFileWriter() { Abandon(); }

bool SoundFileWriter::Open(const std::string& path, const SoundFormat& format, std::string& error) {
  Abandon();
  path_ = path;
  channels_ = format.channels;
  const SoundFileKind kind = SoundFileKindOf(path);
  if (kind == SoundFileKind::None) {
    error = path + ": the sound file must end in .wav or .flac";
    return false;
  }
  SF_INFO info{};
  info.samplerate = int(format.rate);
  info.channels = format.channels;
  if (path == "-") {
    if (!(file_ = OpenStdout(info, format))) {
      error = "-: cannot write the sound to stdout";
      return false;
    }
    return true;
  }
  const fs::path target = RealTarget(path);
  // The temporary file shares the target's directory because rename works only within one file
  // system.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string hidden = target.filename().string();
  hidden.insert(0, 1, '.');
  hidden.append(".XXXXXX");
  std::string pattern = (dir / hidden).string();
  // mkstemp writes the name it chose over the X's, so pattern afterwards holds the real path.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = path + ": cannot create a file in " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  temporary_ = pattern;
  target_ = target.string();
  ::fchmod(fd, ModeFor(target));
  info.format = SndfileFormat(kind, format);
  // SF_TRUE hands the descriptor over: sf_close closes it too.
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    ::close(fd);
    error = path + ": " + sf_strerror(nullptr);
    Abandon();
    return false;
  }
  // A render cut short stays a plain WAV when it ends below the limit.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return true;
}

bool SoundFileWriter::Write(const int16_t* frames, size_t count, std::string& error) {
  if (!file_) return false;
  if (sf_writef_short(file_, frames, sf_count_t(count)) != sf_count_t(count)) {
    error = path_ + ": " + sf_strerror(file_);
    return false;
  }
  return true;
}

bool SoundFileWriter::Finish(std::string& error) {
  if (!file_) return false;
  const bool closed = sf_close(file_) == 0;
  // Cleared whether or not closing worked, so that Abandon does not close the handle twice.
  file_ = nullptr;
  if (!closed) {
    error = path_ + ": cannot finish the file";
    Abandon();
    return false;
  }
  // Stdout has no temporary name and skips the rename.
  if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = path_ + ": cannot put the file in place: " + std::strerror(errno);
    Abandon();
    return false;
  }
  // With the name forgotten, a later Abandon has nothing to delete.
  temporary_.clear();
  return true;
}

// Closing comes before deleting, and both members are reset, so a repeated call does nothing.
void SoundFileWriter::Abandon() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace host
