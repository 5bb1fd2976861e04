// The temporary a target is written under, and what kind of output a path names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "host/output_path.h"
#include "tests/temp_file.h"

namespace {

namespace fs = std::filesystem;

// The random part and the extension have first claim on the bytes allowed, and the stem gets what
// is left. With a limit of 255, the dot, "-XXXXXX" and ".wav" take 12, which leaves 243 of the 251
// n's.
TEST(OutputPath, TheTemporaryKeepsTheExtensionAndFitsTheFolder) {
  const std::string e = "\xC3\xA9";  // a two-byte character
  struct Case {
    std::string name;
    // Counted in bytes, not characters: ".ab", the two-byte letter, "-XXXXXX" and ".wav" need 16,
    // so at 15 the whole letter goes and 14 are used.
    size_t nameMax;
    std::string temporary;
  } cases[] = {
      {"show.mkv", 255, ".show-XXXXXX.mkv"},
      {"take.FLAC", 255, ".take-XXXXXX.FLAC"},
      {"noextension", 255, ".noextension-XXXXXX"},
      {std::string(251, 'n') + ".wav", 255, "." + std::string(243, 'n') + "-XXXXXX.wav"},
      {"ab" + e + "cd.wav", 15, ".ab-XXXXXX.wav"},       // not cut inside the character
      {"ab" + e + "cd.wav", 16, ".ab" + e + "-XXXXXX.wav"},
      {"a." + std::string(20, 'x'), 16, ".-XXXXXX.xxxxxxx"},  // an extension too long is cut last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host::TemporaryName(c.name, c.nameMax), c.temporary);
    EXPECT_LE(host::TemporaryName(c.name, c.nameMax).size(), c.nameMax);
  }
}

TEST(OutputPath, EachKindOfPathIsToldApart) {
  testfiles::ScratchDir scratch{"output-path"};
  const fs::path dir = scratch.Path();
  std::ofstream(dir / "file.wav") << "x";
  fs::create_directory(dir / "folder");
  // Nothing holds the other end of this fifo, so a plain blocking open of it for reading or
  // writing would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A relative link target is resolved from the link's own folder, so these three stay inside the
  // scratch directory.
  fs::create_symlink("folder", dir / "link-to-folder");
  fs::create_symlink("fifo", dir / "link-to-fifo");
  fs::create_symlink("file.wav", dir / "link-to-file");
  struct Case {
    fs::path path;
    host::OutputKind kind;
  } cases[] = {
      {dir / "file.wav", host::OutputKind::File},    {dir / "new.wav", host::OutputKind::File},
      {dir / "link-to-file", host::OutputKind::File}, {dir / "folder", host::OutputKind::Directory},
      {dir / "link-to-folder", host::OutputKind::Directory}, {dir / "fifo", host::OutputKind::Stream},
      {dir / "link-to-fifo", host::OutputKind::Stream}, {"/dev/null", host::OutputKind::Stream},
  };
  // new.wav is never created: a path that does not exist yet counts as a file.
  for (const Case& c : cases) EXPECT_EQ(host::OutputKindOf(c.path.string()), c.kind) << c.path;
  EXPECT_NE(host::OutputRefusal((dir / "folder").string()).find("is a directory"), std::string::npos);
  EXPECT_EQ(host::OutputRefusal((dir / "fifo").string()), "");
}

}  // namespace
