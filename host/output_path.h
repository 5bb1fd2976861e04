// Where a program's output goes, written so that no data is lost or hidden: a regular file (or one
// not there yet) is written under a temporary name beside it and renamed into place once complete,
// so that a failure leaves what was there; a device or a FIFO is written into as the shell's ">"
// would; a terminal and a directory are refused before anything is written. A symlink stays a
// link: what it names is what gets written. A temporary left unfinished is removed when the object
// goes, and by any signal that ends the process.
#pragma once

#include <string>

namespace host {

enum class OutputKind {
  File,       // a regular file, or none yet: replaced through a temporary
  Stream,     // a device, a FIFO or stdout ("-"): written into where it is
  Terminal,   // refused: the bytes would garble the screen
  Directory,  // refused
};

// What the path names, through any links; "-" is stdout. Opens nothing that could block.
OutputKind OutputKindOf(const std::string& path);
// "PATH: why" for a terminal or a directory, "" for a path that can be written.
std::string OutputRefusal(const std::string& path);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // an uncommitted temporary is removed

  // Refuses what OutputRefusal refuses; creates the temporary (which keeps the target's extension,
  // and its permissions when it exists) or opens the device or FIFO, which waits for a FIFO's
  // reader as the shell does. False with a one-line error naming the path.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Whether it goes through a temporary, and whether the file it replaces was there before.
  bool IsTemporary() const { return !temporary_.empty(); }
  bool TargetExisted() const { return targetExisted_; }
  // For a program that opens the file itself: the temporary, or the device or FIFO.
  const std::string& WritePath() const { return IsTemporary() ? temporary_ : path_; }

  // Flushes the temporary to disk and renames it into place, or closes the device or FIFO.
  bool Commit(std::string& error);
  // Removes the temporary, leaving the target as it was; closes a device or FIFO.
  void Abandon();

 private:
  void Close();

  int fd_ = -1;
  bool ownsFd_ = true;  // not stdout
  bool targetExisted_ = false;
  int slot_ = -1;          // where the temporary is listed for the signal handler
  std::string path_;       // as given, for messages
  std::string target_;     // the file the temporary replaces
  std::string temporary_;  // beside it
};

// The name a temporary for the file name gets in a folder whose names take at most nameMax bytes:
// hidden, with six random characters (the X's mkstemps replaces) before the name's extension, the
// rest of the name cut at a character boundary to fit.
std::string TemporaryName(const std::string& name, size_t nameMax);

}  // namespace host
