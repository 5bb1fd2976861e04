/*
 * Chooses how an output path is written and, for a regular file, keeps the old contents in place
 * until the new ones are complete. Open sends stdout and streams straight to a descriptor and
 * gives regular files a temporary in the target's folder. Once the caller has written, Commit
 * syncs, closes and renames, while Abandon deletes; reopening or destroying the object goes
 * through Abandon too. A process-wide table of slots, filled by Open and freed by Commit and
 * Abandon, tells the signal handler which temporaries to delete.
 */
#include "host/output_path.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kNewFileMode = 0666;
constexpr const char* kRandomPart = "-XXXXXX";
constexpr size_t kRandomPartBytes = 7;

// The temporaries a signal that ends the process removes. The handler reads only these plain
// arrays; a slot is filled before it is marked used.
enum SlotState : int { kFree, kFilling, kUsed };
// kFilling claims a slot while its path is still being copied: no other caller can take it, and
// the handler passes over the half-written name.
struct TemporarySlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
constexpr int kSlots = 8;
TemporarySlot temporaries[kSlots];

// Uses only atomic loads, unlink and raise, because a signal may arrive in the middle of malloc or
// stdio.
void RemoveTemporariesAndDie(int signal) {
  for (TemporarySlot& slot : temporaries) {
    if (slot.state.load() == kUsed) ::unlink(slot.path);
  }
  ::raise(signal);  // the handler was reset on entry: the signal now does what it always did
}

// Every signal whose default ends the process, where the program has not taken it over.
void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  for (int signal = 1; signal < NSIG; ++signal) {
    switch (signal) {
      case SIGKILL: case SIGSTOP: case SIGCHLD: case SIGCONT: case SIGTSTP: case SIGTTIN: case SIGTTOU:
      case SIGURG: case SIGWINCH:
        continue;
      default: break;
    }
    struct sigaction old {};
    // A handler or SIG_IGN that is already set stays, so a run under nohup still ignores SIGHUP.
    if (sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    // SA_NODEFER lets the raise in the handler take effect at once instead of staying blocked
    // until the handler returns.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

// Returns the slot, or -1 when the path with its final zero does not fit or all eight slots are
// taken. The output is still written then; only its removal by a signal is lost.
int ListTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  CatchEndingSignals();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!temporaries[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(temporaries[i].path, path.c_str(), path.size() + 1);
    temporaries[i].state.store(kUsed);
    return i;
  }
  return -1;
}

void UnlistTemporary(int slot) {
  if (slot >= 0) temporaries[slot].state.store(kFree);
}

// The file a path names: a symlink's target, however many links lead there.
fs::path RealTarget(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path real = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path) : real;
}

bool IsTerminalDevice(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool terminal = ::isatty(fd);
  ::close(fd);
  return terminal;
}

// mkostemps creates files with mode 0600, so a new target needs the mode an ordinary open would
// give: 0666 under umask 022 becomes 0644. umask reports the mask only by replacing it, hence the
// two calls.
mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileMode & ~mask;
}

size_t NameMax(const fs::path& dir) {
  long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? size_t(max) : size_t(NAME_MAX);
}

// The first bytes of text, at most count, not ending inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, size_t count) {
  // The loop looks at the first byte left out and steps back while it is a continuation byte: "aé"
  // cut to 2 bytes would split the é, so count falls to 1 and "a" is left.
  if (text.size() <= count) return text;
  while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;
  return text.substr(0, count);
}

}  // namespace

OutputKind OutputKindOf(const std::string& path) {
  if (path == "-") return ::isatty(STDOUT_FILENO) ? OutputKind::Terminal : OutputKind::Stream;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return OutputKind::File;
  if (S_ISDIR(st.st_mode)) return OutputKind::Directory;
  if (S_ISCHR(st.st_mode) && IsTerminalDevice(path)) return OutputKind::Terminal;
  return OutputKind::Stream;
}

std::string OutputRefusal(const std::string& path) {
  switch (OutputKindOf(path)) {
    case OutputKind::Terminal: return path + ": is a terminal; write to a file or a pipe";
    case OutputKind::Directory: return path + ": is a directory; name a file in it";
    default: return "";
  }
}

std::string TemporaryName(const std::string& name, size_t nameMax) {
  std::string extension = fs::path(name).extension().string();
  std::string stem = name.substr(0, name.size() - extension.size());
  const size_t fixed = 1 + kRandomPartBytes;
  if (nameMax < fixed) return "";
  // The extension has first claim on the space and the stem takes what is left: of 255 bytes, 8
  // are fixed and ".flac" takes 5, leaving 242 for the stem.
  extension = CutAtCharacter(extension, nameMax - fixed);
  stem = CutAtCharacter(stem, nameMax - fixed - extension.size());
  return "." + stem + kRandomPart + extension;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string& error) {
  Abandon();
  path_ = path;
  if (std::string refusal = OutputRefusal(path); !refusal.empty()) {
    error = refusal;
    return false;
  }
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    // Close must leave stdout open, since this object did not open it.
    ownsFd_ = false;
    targetExisted_ = true;
    return true;
  }
  if (OutputKindOf(path) == OutputKind::Stream) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0) {
      error = path + ": cannot open it: " + std::strerror(errno);
      return false;
    }
    targetExisted_ = true;
    return true;
  }
  const fs::path target = RealTarget(path);
  // rename works only within one filesystem, so the temporary goes into the target's own folder,
  // "." for a bare name.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat st {};
  targetExisted_ = ::stat(target.c_str(), &st) == 0;
  const std::string name = TemporaryName(target.filename().string(), NameMax(dir));
  std::string pattern = (dir / name).string();
  // mkostemps must be told how many bytes follow the X's: 5 for ".song-XXXXXX.flac". It writes the
  // characters it picks into pattern.
  const int suffix = int(fs::path(name).extension().string().size());
  int fd = name.empty() ? -1 : ::mkostemps(pattern.data(), suffix, O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot create a file in " + dir.string() + ": " + std::strerror(name.empty() ? ENAMETOOLONG : errno);
    return false;
  }
  slot_ = ListTemporary(pattern);
  fd_ = fd;
  temporary_ = pattern;
  target_ = target.string();
  ::fchmod(fd, targetExisted_ ? st.st_mode & 07777 : NewFileMode());
  return true;
}

bool OutputFile::Commit(std::string& error) {
  if (fd_ < 0) return false;
  if (!IsTemporary()) {
    Close();
    return true;
  }
  // Without the sync, a crash soon after the rename could leave the target's name on data that
  // never reached the disk.
  if (::fsync(fd_) != 0) {
    error = path_ + ": cannot flush the file to disk: " + std::strerror(errno);
    Abandon();
    return false;
  }
  Close();
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = path_ + ": cannot put the file in place: " + std::strerror(errno);
    Abandon();
    return false;
  }
  UnlistTemporary(slot_);  // only once the name is gone: until then a signal still removes it
  slot_ = -1;
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  Close();
  if (IsTemporary()) ::unlink(temporary_.c_str());
  // Freed only after the unlink, so a signal in between still finds the name.
  UnlistTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
}

void OutputFile::Close() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = true;
}

}  // namespace host
