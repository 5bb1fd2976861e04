/*
 * Shapes the text that --help prints. SetUpHelp gives the parser a formatter of its own and a
 * footer. Shown stores a heading and value word on an option, and the formatter reads that word
 * back when it prints.
 */
#include "tools/zrvplay/help.h"

#include <memory>
#include <string>

#include "tools/zrvplay/zrvplay.h"

namespace zrvplay {
namespace {

constexpr size_t kColumns = 80;

class HelpFormatter : public CLI::Formatter {
 public:
  // A negated flag's name carries its value in braces: "--no-interpolate{false}".
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string name = CLI::Formatter::make_option_name(option, positional);
    // For "--no-interpolate{false}", open is 16 and close 22, so 7 characters go. An unclosed
    // brace takes the rest of the name with it, so the loop still ends.
    for (size_t open; (open = name.find('{')) != std::string::npos;) {
      size_t close = name.find('}', open);
      name.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    return name;
  }
  // Lines broken to fit a terminal of 80 columns beside the names; the formatter indents each.
  std::string make_option_desc(const CLI::Option* option) const override {
    std::string text = option->get_description();
    // The column width must stay below 80: the subtraction is unsigned and would wrap to a huge
    // width, leaving lines unbroken.
    const size_t width = kColumns - get_column_width();
    for (size_t lineStart = 0, lastSpace = std::string::npos, i = 0; i < text.size(); ++i) {
      if (text[i] == ' ') lastSpace = i;
      // With a width of 50, a space at offset 50 still ends a full line; otherwise the break falls
      // back to the last space. A space before lineStart belongs to an earlier line, so an
      // overlong word runs on whole.
      if (i - lineStart >= width && lastSpace != std::string::npos && lastSpace > lineStart) {
        text[lastSpace] = '\n';
        lineStart = lastSpace + 1;
      }
    }
    return text;
  }
  // Only the value's word: no type, default, check or REQUIRED.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
};

constexpr const char* kExamples =
    "Examples:\n"
    "  zrvplay song.xm other.mod         play both through the sound device\n"
    "  zrvplay -o renders/ --flac *.xm   render each file to renders/NAME.flac\n"
    "  zrvplay --start 30 --end 60 -o part.wav song.s3m\n"
    "                                    render the song's second half-minute\n";

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0        success\n"
    "  2..203   the player's error number of the first file that failed\n"
    "           (its text is printed)\n"
    "  64       a bad command line or setting\n"
    "  69       no sound device or MIDI port\n"
    "  70       an internal error\n"
    "  73       the output cannot be made\n"
    "  74       writing the output failed\n"
    "  128+N    ended by signal N\n";

}  // namespace

CLI::Option* Shown(CLI::Option* option, const char* group, const char* value) {
  return option->group(group)->option_text(value);
}

void SetUpHelp(CLI::App& app) {
  app.formatter(std::make_shared<HelpFormatter>());
  // The std::string comes first because two C strings cannot be joined with +.
  app.footer(std::string("Keys while playing:\n") + kKeyHelp + "\n" + kExamples + "\n" + kExitCodes);
}

}  // namespace zrvplay
