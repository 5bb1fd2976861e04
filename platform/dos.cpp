/*
 * Serves INT 21h on top of the host's C library. Int21 takes its arguments from the registers and
 * leaves its results in them, with carry and an error code in AX on failure. The Dos wrappers take
 * the same road from C++: they load registers, raise the interrupt through the vector table and
 * unpack the answer. Open files sit in a table whose slot number plus 5 is the handle, and names
 * are looked up among the memory files before the host's directories. DosReset must have run
 * first, since it installs the vector and the console hooks.
 */
#include "platform/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/memory_stream.h"

extern char** environ;

namespace platform {
namespace {

constexpr uint16_t kFirstFileHandle = 5;  // 0..4 are the standard devices

// Flushed on each call, so that a prompt without a line end is visible before input is awaited.
void StdoutWrite(const uint8_t* bytes, size_t count) {
  std::fwrite(bytes, 1, count, stdout);
  std::fflush(stdout);
}

bool StdinReadLine(std::string& line) { return bool(std::getline(std::cin, line)); }

// Backslashes become slashes here, so code further on sees host-style names only. A text without a
// terminator is cut at kMaxNameBytes.
std::string ReadAsciiz(FarPtr p) {
  std::string s;
  for (uint16_t i = 0; i < kMaxNameBytes; ++i) {
    char c = char(PeekB(Offset(p, i)));
    if (c == 0) break;
    s += c == '\\' ? '/' : c;
  }
  return s;
}

// DOS names ignore case: when the exact name is missing, a name in the directory that differs
// only in case is taken.
std::string HostPath(const std::string& name) {
  // Either form holds a slash, so the rfind below always finds one.
  std::string path = name.starts_with('/') ? name : dos->directory + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  size_t slash = path.rfind('/');
  std::string dir = path.substr(0, slash), base = path.substr(slash + 1);
  // Only the last component is matched without regard to case; the directories before it must be
  // spelled as on the host. With no match the path comes back as it was, and the caller's fopen
  // fails and sets errno.
  if (DIR* d = opendir(dir.empty() ? "/" : dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, base.c_str()) == 0) {
        path = dir + "/" + e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return path;
}

std::FILE* FileOf(uint16_t handle) {
  if (handle < kFirstFileHandle || size_t(handle - kFirstFileHandle) >= kMaxOpenFiles) return nullptr;
  return dos->files[handle - kFirstFileHandle];
}

// Int21 clears carry before it dispatches, so a function that succeeds need not touch it.
void Fail(Registers& r, uint16_t code) {
  r.ax = code;
  r.carry = true;
}

const MemoryFile* FindMemoryFile(const std::string& name) {
  for (const MemoryFile& m : dos->memoryFiles) {
    if (strcasecmp(m.name.c_str(), name.c_str()) == 0) return &m;
  }
  return nullptr;
}

// A memory file opens for reading only, whatever the access mode asks. A directory is no file,
// although the host lets it be opened for reading.
std::FILE* OpenFile(const std::string& name, uint8_t accessMode) {
  if (const MemoryFile* m = FindMemoryFile(name)) return OpenMemoryStream(m->data, m->size);
  // Every mode but read-only opens with r+b, which needs an existing file and keeps its contents.
  std::FILE* f = std::fopen(HostPath(name).c_str(), (accessMode & 3) == 0 ? "rb" : "r+b");
  struct stat info;
  if (f && fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
    std::fclose(f);
    // Set after fclose, which may change errno itself; Open reports this value as access denied.
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

void Open(Registers& r) {
  size_t slot = 0;
  while (slot < kMaxOpenFiles && dos->files[slot]) ++slot;
  // The slot is found before the file is opened, so a full table leaves no stream to close.
  if (slot == kMaxOpenFiles) return Fail(r, kDosTooManyFiles);
  std::FILE* f = OpenFile(ReadAsciiz({r.ds, r.dx}), r.al());
  if (!f) return Fail(r, errno == ENOENT ? kDosFileNotFound : errno == ENOTDIR ? kDosPathNotFound
                                                                               : kDosAccessDenied);
  dos->files[slot] = f;
  r.ax = uint16_t(kFirstFileHandle + slot);
}

void Close(Registers& r) {
  std::FILE* f = FileOf(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  std::fclose(f);
  dos->files[r.bx - kFirstFileHandle] = nullptr;
}

// An empty line still yields CR and LF, so a count of 0 in AX means end of input when the caller
// asked for at least one byte. The text is cut to CX bytes: "abc" with CX = 4 stores "abc" and the
// CR.
void ReadConsole(Registers& r) {
  std::string line;
  if (!dos->console.readLine(line)) {
    r.ax = 0;
    return;
  }
  line += "\r\n";
  uint16_t n = uint16_t(std::min<size_t>(line.size(), r.cx));
  for (uint16_t i = 0; i < n; ++i) PokeB(Offset({r.ds, r.dx}, i), uint8_t(line[i]));
  r.ax = n;
}

void Read(Registers& r) {
  if (r.bx == 0) return ReadConsole(r);
  std::FILE* f = FileOf(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  // The buffer may wrap at the end of its segment; read in the two pieces that memory holds.
  uint16_t first = uint16_t(std::min<uint32_t>(r.cx, 0x10000 - r.dx));
  size_t n = std::fread(RealPtr({r.ds, r.dx}), 1, first, f);
  // With DX = 0xFFF0 and CX = 0x20, the first piece is 0x10 bytes and the rest goes to offset 0 of
  // the same segment. A short first piece means end of file or an error, so the second is not
  // tried.
  if (n == first && first < r.cx) n += std::fread(RealPtr({r.ds, 0}), 1, r.cx - first, f);
  r.ax = uint16_t(n);
}

void Write(Registers& r) {
  std::vector<uint8_t> bytes(r.cx);
  for (uint16_t i = 0; i < r.cx; ++i) bytes[i] = PeekB(Offset({r.ds, r.dx}, i));
  if (r.bx == 1 || r.bx == 2) {
    dos->console.write(bytes.data(), bytes.size());
    r.ax = r.cx;
    return;
  }
  std::FILE* f = FileOf(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  r.ax = uint16_t(std::fwrite(bytes.data(), 1, bytes.size(), f));
}

void Seek(Registers& r) {
  std::FILE* f = FileOf(r.bx);
  if (!f) return Fail(r, kDosInvalidHandle);
  static constexpr int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Checked before AL is used as an index into kOrigins.
  if (r.al() > 2) return Fail(r, kDosInvalidFunction);
  // CX:DX is a signed 32-bit distance: FFFF:FFF0 is -16, which with origin 2 lands 16 bytes before
  // the end.
  long offset = int32_t(uint32_t(r.cx) << 16 | r.dx);
  if (std::fseek(f, offset, kOrigins[r.al()]) != 0) return Fail(r, kDosInvalidFunction);
  uint32_t position = uint32_t(std::ftell(f));
  r.dx = uint16_t(position >> 16);
  r.ax = uint16_t(position);
}

void WriteDollarString(Registers& r) {
  // The bound ends the loop when the segment holds no '$'.
  for (uint16_t i = 0; i < 0xFFFF; ++i) {
    uint8_t c = PeekB(Offset({r.ds, r.dx}, i));
    if (c == '$') break;
    dos->console.write(&c, 1);
  }
}

void Int21(Registers& r) {
  r.carry = false;
  switch (r.ah()) {
    case 0x02: {
      uint8_t c = r.dl();
      dos->console.write(&c, 1);
      break;
    }
    case 0x09: WriteDollarString(r); break;
    case 0x25: SetVector(r.al(), {r.ds, r.dx}); break;
    case 0x35: {
      FarPtr v = GetVector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x3D: Open(r); break;
    case 0x3E: Close(r); break;
    case 0x3F: Read(r); break;
    case 0x40: Write(r); break;
    case 0x42: Seek(r); break;
    case 0x62: r.bx = kProgramPsp.segment; break;
    default: Fail(r, kDosInvalidFunction); break;
  }
}

// name=value texts, each ended by a 0, the block ended by an empty text; what does not fit is left out.
void BuildEnvironment(const std::string& blaster) {
  uint8_t* block = RealPtr(kEnvironmentBlock);
  size_t used = 0;
  auto add = [&](const char* entry) {
    size_t n = std::strlen(entry) + 1;
    // The extra 1 keeps room for the 0 that closes the block. An entry that is too long is
    // skipped, while a shorter one after it may still fit.
    if (used + n + 1 > kEnvironmentBytes) return;
    std::memcpy(block + used, entry, n);
    used += n;
  };
  bool haveBlaster = false;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, "BLASTER=", 8) == 0) haveBlaster = true;
    add(*e);
  }
  // A BLASTER variable in the host's environment takes precedence over the machine's own setting.
  if (!haveBlaster && !blaster.empty()) add(("BLASTER=" + blaster).c_str());
  block[used] = 0;
  PokeW(Offset(kProgramPsp, 0x2C), kEnvironmentBlock.segment);
}

// Goes through the vector rather than straight to Int21, so a handler that a program has hooked in
// sees the wrappers' calls too.
Registers Call(Registers r) {
  Intr(0x21, r);
  return r;
}

// Read (3Fh) and write (40h): count bytes between a handle and a buffer.
uint16_t Transfer(uint8_t function, uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  Registers r;
  r.setAh(function);
  r.bx = handle;
  r.cx = count;
  r.ds = buffer.segment;
  r.dx = buffer.offset;
  r = Call(r);
  // AX holds either the byte count or the error code, and carry tells which.
  done = r.carry ? 0 : r.ax;
  return r.carry ? r.ax : 0;
}

}  // namespace

void SetConsoleHooks(ConsoleHooks hooks) { dos->console = hooks; }
void ConsoleWrite(const uint8_t* bytes, size_t count) { dos->console.write(bytes, count); }
bool ConsoleReadLine(std::string& line) { return dos->console.readLine(line); }
void DosSetCurrentDirectory(const std::string& directory) { dos->directory = directory; }
const std::string& DosCurrentDirectory() { return dos->directory; }

// The current directory and any console hooks already set survive. The vector and the environment
// are written into the machine's memory, so that memory must not be cleared afterwards.
void DosReset(const std::string& blaster) {
  for (std::FILE*& f : dos->files) {
    if (f) std::fclose(f);
    f = nullptr;
  }
  dos->memoryFiles.clear();
  if (!dos->console.write) dos->console = {StdoutWrite, StdinReadLine};
  SetVector(0x21, CodeAddress(Int21));
  BuildEnvironment(blaster);
}

uint16_t DosOpen(const char* name, uint8_t accessMode, uint16_t& handle) {
  // The name travels in memory as DOS expects it, in a scratch area of the PSP's command tail.
  FarPtr scratch = Offset(kProgramPsp, 0x80);
  std::string host(name);
  // A longer name would be cut by ReadAsciiz and could then match another file.
  if (host.size() >= kMaxNameBytes) return kDosFileNotFound;
  // The bound includes the terminating 0.
  for (size_t i = 0; i <= host.size(); ++i) PokeB(Offset(scratch, uint16_t(i)), uint8_t(name[i]));
  Registers r;
  r.setAh(0x3D);
  r.setAl(accessMode);
  r.ds = scratch.segment;
  r.dx = scratch.offset;
  r = Call(r);
  if (r.carry) return r.ax;
  handle = r.ax;
  return 0;
}

uint16_t DosClose(uint16_t handle) {
  Registers r;
  r.setAh(0x3E);
  r.bx = handle;
  r = Call(r);
  return r.carry ? r.ax : 0;
}

uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  return Transfer(0x3F, handle, buffer, count, done);
}

uint16_t DosWrite(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
  return Transfer(0x40, handle, buffer, count, done);
}

uint16_t DosSeek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position) {
  Registers r;
  r.setAh(0x42);
  r.setAl(origin);
  r.bx = handle;
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  r = Call(r);
  // On failure position keeps the caller's value, as handle does in DosOpen.
  if (r.carry) return r.ax;
  position = uint32_t(r.dx) << 16 | r.ax;
  return 0;
}

FarPtr DosGetVector(uint8_t vector) {
  Registers r;
  r.setAh(0x35);
  r.setAl(vector);
  r = Call(r);
  return {r.es, r.bx};
}

void DosSetVector(uint8_t vector, FarPtr handler) {
  Registers r;
  r.setAh(0x25);
  r.setAl(vector);
  r.ds = handler.segment;
  r.dx = handler.offset;
  Call(r);
}

FarPtr DosEnvironment() { return {PeekW(Offset(kProgramPsp, 0x2C)), 0}; }

void DosAddMemoryFile(const std::string& name, const void* data, size_t size) {
  // Removing first keeps one entry per name, whatever its case, so the newest data is what
  // FindMemoryFile returns.
  DosRemoveMemoryFile(name);
  dos->memoryFiles.push_back({name, data, size});
}

void DosRemoveMemoryFile(const std::string& name) {
  std::erase_if(dos->memoryFiles, [&name](const MemoryFile& m) { return strcasecmp(m.name.c_str(), name.c_str()) == 0; });
}

}  // namespace platform
