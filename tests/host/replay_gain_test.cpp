// The ReplayGain tags go into a FLAC file's metadata without disturbing the rest of it: into the
// comment block it has, or a new one after the stream info; damaged metadata is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/replay_gain.h"
#include "tests/temp_file.h"

namespace {

// Vorbis comment lengths are little-endian, unlike the block sizes in FLAC's own headers.
std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// The header is one byte with the type and, in its top bit, the mark of the last block, then the
// body size as 24 bits, high byte first. A last comment block starts with 0x84.
std::string Block(uint8_t type, const std::string& body, bool last) {
  const size_t n = body.size();
  return std::string{char(type | (last ? 0x80 : 0)), char(n >> 16), char(n >> 8), char(n)} + body;
}
std::string Comments(const std::string& vendor, const std::vector<std::string>& comments) {
  std::string body = Le32(uint32_t(vendor.size())) + vendor + Le32(uint32_t(comments.size()));
  for (const std::string& c : comments) body += Le32(uint32_t(c.size())) + c;
  return body;
}

// A stream info body is 34 bytes long. The audio need not decode, it only has to come through
// unchanged behind the metadata.
const std::string kInfo(34, '\x11'), kAudio = "\xFF\xF8 frames follow";
const std::string kGain = "REPLAYGAIN_TRACK_GAIN=-3.58 dB", kPeak = "REPLAYGAIN_TRACK_PEAK=0.518341";

TEST(FlacComments, GoIntoTheCommentBlockOrANewOneAfterTheStreamInfo) {
  testfiles::ScratchDir scratch{"flac-comments"};
  struct Case {
    const char* name;
    std::string before, after;
    bool written;
  };
  // A new block placed after a stream info that was last takes over the last mark, while a comment
  // block that grows keeps its own. The block cut short announces 34 bytes of body but has only
  // 16.
  const Case cases[] = {
      {"stream info alone", "fLaC" + Block(0, kInfo, true) + kAudio,
       "fLaC" + Block(0, kInfo, false) + Block(4, Comments("", {kGain, kPeak}), true) + kAudio, true},
      {"a comment block before padding",
       "fLaC" + Block(0, kInfo, false) + Block(4, Comments("enc", {"TITLE=x"}), false) + Block(1, std::string(4, '\0'), true) +
           kAudio,
       "fLaC" + Block(0, kInfo, false) + Block(4, Comments("enc", {"TITLE=x", kGain, kPeak}), false) +
           Block(1, std::string(4, '\0'), true) + kAudio,
       true},
      {"a block cut short", "fLaC" + Block(0, kInfo, true).substr(0, 20), "", false},
      {"no FLAC", "RIFF....WAVE", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (scratch.Path() / "x.flac").string();
    // All cases share one path, so truncating keeps the tail of a longer earlier case out of the
    // next.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The file offset is left at the end of the data when the descriptor is handed over.
    ASSERT_EQ(::write(fd, c.before.data(), c.before.size()), ssize_t(c.before.size()));
    std::string error;
    EXPECT_EQ(host::AddFlacComments(fd, kGain, kPeak, error), c.written) << error;
    EXPECT_EQ(error.empty(), c.written) << error;
    std::string now(size_t(::lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(fd, now.data(), now.size(), 0), ssize_t(now.size()));
    ::close(fd);
    // A refused file must still hold the same bytes, so its empty after string is not used.
    EXPECT_EQ(now, c.written ? c.after : c.before);
  }
}

}  // namespace
