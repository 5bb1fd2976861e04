/*
 * Measures the loudness and peak of 16-bit audio as it goes by, and writes comments into a
 * finished FLAC file. LoudnessMeter wraps a libebur128 state that lives from Start to Stop, and
 * its tag methods turn the measurement so far into comment text. AddFlacComments works apart from
 * the meter: it reads the whole file into memory, splits off the metadata blocks, extends the
 * comment block and writes everything back through the same descriptor, which must therefore allow
 * both reading and writing.
 */
#include "host/replay_gain.h"

#include <ebur128.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {
namespace {

// A FLAC block header is one byte, with the last-block flag above a seven-bit type, and then a
// three-byte big-endian body length. The numbers inside a Vorbis comment body are little-endian.
constexpr uint8_t kLastBlock = 0x80, kVorbisComment = 4;
constexpr size_t kBlockHeader = 4, kMagic = 4;

uint32_t Be24(const uint8_t* at) { return uint32_t(at[0]) << 16 | uint32_t(at[1]) << 8 | at[2]; }
uint32_t Le32(const uint8_t* at) { return at[0] | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool ReadAll(int fd, std::vector<uint8_t>& bytes) {
  bytes.clear();
  uint8_t chunk[65536];
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.insert(bytes.end(), chunk, chunk + n);
    at += n;
  }
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = ::pwrite(fd, bytes.data() + at, bytes.size() - at, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  // Replacing an unreadable comment block can make the file shorter, so what remains of the old
  // end is cut off.
  return ::ftruncate(fd, off_t(bytes.size())) == 0;
}

// A comment block's body (vendor, count, comments) with the comments added; one that cannot be
// read, or none, gives a new one.
std::vector<uint8_t> WithComments(const std::vector<uint8_t>& body, const std::vector<std::string>& added) {
  std::vector<uint8_t> out;
  // Eight bytes hold the vendor length and the count. Taking them off the size, rather than adding
  // them to the length, keeps a huge length from wrapping round.
  if (body.size() >= 8 && Le32(body.data()) <= body.size() - 8) {
    out = body;
  } else {
    PutLe32(out, 0);
    PutLe32(out, 0);
  }
  // The count follows the vendor text: with 32 bytes of text it is at byte 36. Old comments stay
  // as they are and new ones go at the end, so only the count is changed in place.
  const size_t countAt = 4 + Le32(out.data());
  const uint32_t count = Le32(&out[countAt]) + uint32_t(added.size());
  for (int i = 0; i < 4; ++i) out[countAt + size_t(i)] = uint8_t(count >> (8 * i));
  for (const std::string& comment : added) {
    PutLe32(out, uint32_t(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
  }
  return out;
}

}  // namespace

struct LoudnessMeter::State {
  ebur128_state* meter;
};

LoudnessMeter::~LoudnessMeter() { Stop(); }

void LoudnessMeter::Stop() {
  if (!state_) return;
  ebur128_destroy(&state_->meter);
  delete state_;
  state_ = nullptr;
}

bool LoudnessMeter::Start(uint32_t rate, int channels) {
  Stop();
  channels_ = channels;
  ebur128_state* meter = ebur128_init(unsigned(channels), rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  if (meter) state_ = new State{meter};
  return meter != nullptr;
}

void LoudnessMeter::Add(const int16_t* frames, size_t count) {
  if (state_ && count) ebur128_add_frames_short(state_->meter, frames, count);
}

std::string LoudnessMeter::GainTag() const {
  double loudness = -HUGE_VAL;
  // Silence measures as minus infinity and gives no tag. Otherwise a loudness of -14.79 gives -18
  // + 14.79 = -3.21 dB.
  if (!state_ || ebur128_loudness_global(state_->meter, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "REPLAYGAIN_TRACK_GAIN=%.2f dB", kReplayGainReferenceLufs - loudness);
  return text;
}

std::string LoudnessMeter::PeakTag() const {
  double peak = 0;
  // The loudest channel decides; without a running meter the peak stays 0.
  for (int c = 0; state_ && c < channels_; ++c) {
    double p = 0;
    if (ebur128_sample_peak(state_->meter, unsigned(c), &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
  }
  char text[64];
  std::snprintf(text, sizeof text, "REPLAYGAIN_TRACK_PEAK=%.6f", peak);
  return text;
}

bool AddFlacComments(int fd, const std::string& first, const std::string& second, std::string& error) {
  std::vector<uint8_t> in;
  if (!ReadAll(fd, in)) {
    error = std::strerror(errno);
    return false;
  }
  if (in.size() < kMagic || std::memcmp(in.data(), "fLaC", kMagic) != 0) {
    error = "not a FLAC stream";
    return false;
  }
  std::vector<std::string> added;
  for (const std::string& c : {first, second}) {
    if (!c.empty()) added.push_back(c);
  }
  struct Block {
    uint8_t type;
    std::vector<uint8_t> body;
  };
  std::vector<Block> blocks;
  size_t at = kMagic;
  for (bool last = false; !last;) {
    // The first test keeps Be24 inside the data; the second makes sure the whole body is there
    // before it is copied.
    if (at + kBlockHeader > in.size() || at + kBlockHeader + Be24(&in[at + 1]) > in.size()) {
      error = "its metadata is cut short";
      return false;
    }
    const size_t size = Be24(&in[at + 1]);
    last = in[at] & kLastBlock;
    const auto body = in.begin() + long(at + kBlockHeader);
    blocks.push_back({uint8_t(in[at] & ~kLastBlock), std::vector<uint8_t>(body, body + long(size))});
    at += kBlockHeader + size;
  }
  auto comments = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.type == kVorbisComment; });
  if (comments == blocks.end()) {
    comments = blocks.insert(blocks.begin() + 1, Block{kVorbisComment, {}});  // after the stream info
  }
  comments->body = WithComments(comments->body, added);
  std::vector<uint8_t> out(in.begin(), in.begin() + kMagic);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const size_t n = blocks[b].body.size();
    // The last-block flag is set afresh, because an added block may now be the last: after a lone
    // stream info its header byte is 0x84.
    out.push_back(uint8_t(blocks[b].type | (b + 1 == blocks.size() ? kLastBlock : 0)));
    out.push_back(uint8_t(n >> 16));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), blocks[b].body.begin(), blocks[b].body.end());
  }
  // The audio is copied unchanged. FLAC seek points count from the first frame, so they still hold
  // after the metadata has grown.
  out.insert(out.end(), in.begin() + long(at), in.end());
  if (!WriteAll(fd, out)) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
