/*
 * Turns interleaved 16-bit frames into a WAV or FLAC file through libsndfile, on an output claimed
 * beforehand. Prepare claims it, Start picks the format and the route, Write passes frames on, and
 * Finish closes, tags and commits. A temporary output is written by descriptor, a seekable stream
 * through the callbacks below, and a WAV on a pipe as a header made here followed by raw samples.
 * stream_ carries the descriptor and the first failed write's errno across these calls.
 */
#include "host/sound_file.h"

#include <sndfile.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace host {
namespace {

constexpr uint64_t kRiffLimitBytes = 0xFFFFFFFFu;  // a RIFF chunk's size field
constexpr uint32_t kWavHeaderBytes = 44;
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;    // what a stream that cannot seek back writes

bool EndsWith(const std::string& path, const char* ext) {
  size_t n = std::strlen(ext);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, ext) == 0;
}

constexpr int kFloatBits = 32;
constexpr uint32_t kWavPcm = 1, kWavFloat = 3;
constexpr float kFullScale = 32768;

int StoredBits(const SoundFormat& f) { return f.floatSamples ? kFloatBits : f.bits; }
uint64_t DataBytes(const SoundFormat& f) { return f.mostFrames * uint64_t(f.channels) * uint64_t(StoredBits(f) / 8); }
int WavSubtype(const SoundFormat& f) {
  return f.floatSamples ? SF_FORMAT_FLOAT : f.bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16;
}

// Counts all 44 header bytes, though the RIFF size leaves out the first 8, so RF64 begins slightly
// early. For 16-bit stereo, 1073741812 frames make 4294967248 + 44 = 4294967292 bytes, still a
// plain WAV; one frame more makes 4294967296, past the limit.
bool IsLargeWav(const SoundFormat& f) { return DataBytes(f) + kWavHeaderBytes > kRiffLimitBytes; }

int SndfileFormat(SoundFileKind kind, const SoundFormat& f) {
  if (kind == SoundFileKind::Flac) return SF_FORMAT_FLAC | (f.bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
  return (IsLargeWav(f) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | WavSubtype(f);
}

void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

// A pipe cannot be sought back to, so the header is written first, with the length the render
// will have when it plays to the end.
bool WriteStreamHeader(int fd, const SoundFormat& f) {
  std::array<uint8_t, kWavHeaderBytes> h{};
  const uint64_t data = DataBytes(f);
  const bool known = !IsLargeWav(f);
  const uint32_t frameBytes = uint32_t(f.channels * StoredBits(f) / 8);
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44100 frames of 16-bit stereo are 176400 bytes
  // of data, so 176436 goes here and 176400 into the data chunk.
  PutLe(&h[4], known ? uint32_t(data + kWavHeaderBytes - 8) : kUnknownLength, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  PutLe(&h[16], 16, 4);  // the format chunk's size
  PutLe(&h[20], f.floatSamples ? kWavFloat : kWavPcm, 2);
  PutLe(&h[22], uint32_t(f.channels), 2);
  PutLe(&h[24], f.rate, 4);
  PutLe(&h[28], f.rate * frameBytes, 4);
  PutLe(&h[32], frameBytes, 2);
  PutLe(&h[34], uint32_t(StoredBits(f)), 2);
  std::memcpy(&h[36], "data", 4);
  PutLe(&h[40], known ? uint32_t(data) : kUnknownLength, 4);
  return ::write(fd, h.data(), h.size()) == ssize_t(h.size());
}

// A seekable stream (stdout redirected to a file, a device) is written as a file is, from where
// it stands.
using Stream = SoundFileWriter::Stream;
Stream& Of(void* user) { return *static_cast<Stream*>(user); }

sf_count_t StreamLength(void* user) {
  struct stat st {};
  return ::fstat(Of(user).fd, &st) == 0 ? sf_count_t(st.st_size - Of(user).base) : 0;
}
// Only SEEK_SET counts from the start of the sound, so only it needs base added. The result has
// base taken off again: with base 100, a seek to 44 goes to 144 and returns 44.
sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  off_t to = whence == SEEK_SET ? off_t(offset) + Of(user).base : off_t(offset);
  off_t at = ::lseek(Of(user).fd, to, whence);
  return at < 0 ? -1 : sf_count_t(at - Of(user).base);
}
sf_count_t StreamRead(void*, sf_count_t, void*) { return 0; }
// An interrupted write is tried again. Any other shortfall is kept in error, a short write as
// ENOSPC, because libsndfile sees just the returned count and Failure needs the cause.
sf_count_t StreamWrite(const void* data, sf_count_t count, void* user) {
  ssize_t n;
  while ((n = ::write(Of(user).fd, data, size_t(count))) < 0 && errno == EINTR) {}
  if (n < count && Of(user).error == 0) Of(user).error = n < 0 ? errno : ENOSPC;
  return n < 0 ? 0 : sf_count_t(n);
}
sf_count_t StreamTell(void* user) { return sf_count_t(::lseek(Of(user).fd, 0, SEEK_CUR) - Of(user).base); }
SF_VIRTUAL_IO streamIo{StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};

// A failed lseek leaves base at -1, which marks a stream that cannot seek. Otherwise libsndfile
// keeps a pointer to stream, which must stay in place until sf_close.
SNDFILE* OpenStream(Stream& stream, SF_INFO& info, SoundFileKind kind, const SoundFormat& format) {
  stream.base = ::lseek(stream.fd, 0, SEEK_CUR);
  info.format = SndfileFormat(kind, format);
  if (stream.base >= 0) return sf_open_virtual(&streamIo, SFM_WRITE, &info, &stream);
  if (kind == SoundFileKind::Wav) {  // a pipe: the header first
    // RAW makes libsndfile add no header of its own; the subtype and byte order must match what
    // WriteStreamHeader announces.
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | WavSubtype(format);
    if (!WriteStreamHeader(stream.fd, format)) {
      stream.error = errno;
      return nullptr;
    }
  }
  return sf_open_fd(stream.fd, SFM_WRITE, &info, SF_FALSE);
}

}  // namespace

SoundFileKind SoundFileKindOf(const std::string& path) {
  if (path == "-" || EndsWith(path, ".wav")) return SoundFileKind::Wav;
  if (EndsWith(path, ".flac")) return SoundFileKind::Flac;
  return SoundFileKind::None;
}

uint64_t LongestPlainWavFrames(int channels, int bits) {
  return (kRiffLimitBytes - kWavHeaderBytes) / (uint64_t(channels) * uint64_t(bits / 8));
}

bool SoundFileWriter::LengthShapesFile(const std::string& path, const SoundFormat& format) {
  if (OutputKindOf(path) == OutputKind::Stream) return true;
  return SoundFileKindOf(path) == SoundFileKind::Wav && IsLargeWav(format);
}

SoundFileWriter::~SoundFileWriter() { Abandon(); }

bool SoundFileWriter::Prepare(const std::string& path, std::string& error) {
  Abandon();
  path_ = path;
  if (SoundFileKindOf(path) == SoundFileKind::None) {
    error = path + ": the sound file must end in .wav or .flac";
    return false;
  }
  return output_.Open(path, error);
}

bool SoundFileWriter::Start(const SoundFormat& format, std::string& error) {
  if (!output_.IsOpen() || file_) return false;
  if (format.replayGain && !output_.IsTemporary()) {
    error = path_ + ": ReplayGain tags need a regular file, written once the song is measured";
    Abandon();
    return false;
  }
  if (format.replayGain && !loudness_.Start(format.rate, format.channels)) {
    error = path_ + ": the loudness meter cannot be started";
    Abandon();
    return false;
  }
  channels_ = format.channels;
  floatSamples_ = format.floatSamples;
  const SoundFileKind kind = SoundFileKindOf(path_);
  SF_INFO info{};
  info.samplerate = int(format.rate);
  info.channels = format.channels;
  stream_ = Stream{output_.Fd()};
  if (output_.IsTemporary()) {
    info.format = SndfileFormat(kind, format);
    // SF_FALSE leaves the descriptor open after sf_close: it belongs to output_, and Finish still
    // adds the tags through it.
    file_ = sf_open_fd(stream_.fd, SFM_WRITE, &info, SF_FALSE);
  } else {
    file_ = OpenStream(stream_, info, kind, format);
  }
  if (!file_) {
    error = Failure();
    Abandon();
    return false;
  }
  // A render cut short stays a plain WAV when it ends below the limit.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
  return true;
}

bool SoundFileWriter::Write(const int16_t* frames, size_t count, std::string& error) {
  if (!file_) return false;
  sf_count_t written;
  if (floatSamples_) {  // libsndfile would store the 16-bit values unscaled
    floats_.resize(count * size_t(channels_));
    for (size_t i = 0; i < floats_.size(); ++i) floats_[i] = float(frames[i]) / kFullScale;
    written = sf_writef_float(file_, floats_.data(), sf_count_t(count));
  } else {
    written = sf_writef_short(file_, frames, sf_count_t(count));
  }
  if (written != sf_count_t(count)) {
    error = Failure();
    return false;
  }
  loudness_.Add(frames, count);
  return true;
}

bool SoundFileWriter::Finish(std::string& error) {
  if (!file_) return false;
  // sf_close can still write, so stream_.error is read after it. The handle is gone whatever the
  // result, hence the null before Abandon, which would otherwise close it again.
  const bool closed = sf_close(file_) == 0 && stream_.error == 0;
  file_ = nullptr;
  if (!closed) {
    error = stream_.error ? Failure() : path_ + ": cannot finish the file";
    Abandon();
    return false;
  }
  // The gain is known only after the last frame, and the tags go in before Commit so that an
  // untagged file does not replace the target.
  if (loudness_.Active()) {
    std::string cause;
    if (!AddFlacComments(output_.Fd(), loudness_.GainTag(), loudness_.PeakTag(), cause)) {
      error = path_ + ": the ReplayGain tags cannot be written: " + cause;
      Abandon();
      return false;
    }
  }
  return output_.Commit(error);
}

// Runs from the destructor, from Prepare and after failures, so it must accept a file that was
// never begun or is already closed. libsndfile goes first, since closing may still write to the
// descriptor output_ holds.
void SoundFileWriter::Abandon() {
  loudness_.Stop();
  if (file_) sf_close(file_);
  file_ = nullptr;
  output_.Abandon();
}

// The errno kept by the stream calls comes first, being more exact than libsndfile's own error.
// After a failed open file_ is null, and sf_strerror then describes that open.
std::string SoundFileWriter::Failure() const {
  if (stream_.error) return path_ + ": " + std::strerror(stream_.error);
  return path_ + ": " + sf_strerror(file_);
}

}  // namespace host
