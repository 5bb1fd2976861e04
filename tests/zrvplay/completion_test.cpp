// The bash completion offers zrvplay's options as --help lists them, and the values of those that
// take a fixed few.
#include <regex>
#include <set>

#include "tests/zrvplay/run.h"

namespace zrvtest {
namespace {

// Runs the completion function in a real bash and reads back what it leaves in COMPREPLY. One test
// takes the expected options from the program's own help text, the other spells out the values and
// files.
class ZrvplayCompletion : public ZrvplayRun {
 protected:
  // What completing the words' last one offers, as a sorted set.
  std::set<std::string> Offered(const std::string& words) {
    const fs::path script = dir / "complete.sh";
    // extglob must be on before the source line, as bash needs it while parsing extended patterns.
    // The words go in as shell text, so a quoted empty word counts: --mode '' makes three words
    // and COMP_CWORD 2.
    std::ofstream(script) << "shopt -s extglob\nsource '" << ZRVPLAY_COMPLETION << "'\n"
                          << "COMP_WORDS=(zrvplay " << words << ")\n"
                          << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                          << "_zrvplay\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const fs::path out = dir / "offered";
    // File names are completed from dir, where complete.sh and offered already exist by now.
    EXPECT_EQ(std::system(("cd '" + dir.string() + "' && bash '" + script.string() + "' > '" + out.string() + "'").c_str()), 0);
    std::set<std::string> offered;
    std::istringstream lines(Slurp(out));
    for (std::string line; std::getline(lines, line);) {
      // With COMPREPLY empty, printf still prints one blank line.
      if (!line.empty()) offered.insert(line);
    }
    return offered;
  }
};

TEST_F(ZrvplayCompletion, OffersEveryOptionOfTheHelpAndNoOther) {
  Result help = Run("--help");
  ASSERT_EQ(help.code, 0);
  std::set<std::string> listed;
  const std::regex name(R"((?:^|[ ,])(--?[a-z][a-z0-9-]*))");
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;  // the option lines, not the examples
    // Cut at the first space after the indent, so that options named in a description don't count.
    const std::string names = line.substr(0, line.find(' ', 2));
    for (auto m = std::sregex_iterator(names.begin(), names.end(), name); m != std::sregex_iterator(); ++m) {
      listed.insert((*m)[1]);
    }
  }
  // Keeps two nearly empty sets from passing as equal below.
  EXPECT_GT(listed.size(), 25u);
  EXPECT_EQ(Offered("''"), std::set<std::string>{}) << "files, of which the test's folder has none";
  std::set<std::string> all = Offered("-");
  EXPECT_EQ(all, listed);
}

TEST_F(ZrvplayCompletion, OffersTheValuesAndTheFilesThatFit) {
  std::ofstream(dir / "song.xm") << "x";
  // Fits neither file case below, so offering it fails both.
  std::ofstream(dir / "notes.txt") << "x";
  std::ofstream(dir / "take.flac") << "x";
  fs::create_directories(dir / "renders");
  struct Case {
    std::string words;
    std::set<std::string> offered;
  };
  for (const Case& c : {Case{"--mode ''", {"0", "1", "2", "3"}}, Case{"--rules t", {"tracker"}},
                        Case{"--song-end ''", {"0", "1", "2"}}, Case{"--no", {"--no-interpolate"}},
                        Case{"''", {"song.xm", "renders"}}, Case{"-o ''", {"take.flac", "renders/"}},
                        Case{"--start ''", {}}}) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(Offered(c.words), c.offered);
  }
}

}  // namespace
}  // namespace zrvtest
