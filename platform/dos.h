// DOS as the programs use it, behind INT 21h: console output and line input, files relative to the
// current directory (read, seek, write), get and set interrupt vector, and the environment block
// that the program's PSP points to. The wrappers marshal registers the way a caller in DOS would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bound.h"
#include "platform/memory.h"

namespace platform {

constexpr FarPtr kEnvironmentBlock{0x0100, 0};
constexpr uint16_t kEnvironmentBytes = 0x8000;
constexpr FarPtr kProgramPsp{0x0F00, 0};

constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosInvalidFunction = 1;

// Where the console goes; the terminal host converts code page 437 on the way out.
struct ConsoleHooks {
  void (*write)(const uint8_t* bytes, size_t count);
  // One line of input without its line end; false at end of input.
  bool (*readLine)(std::string& line);
};
void SetConsoleHooks(ConsoleHooks hooks);
void ConsoleWrite(const uint8_t* bytes, size_t count);
// The run time's line input from the standard input device; false at end of input.
bool ConsoleReadLine(std::string& line);

// The host directory that DOS names are relative to.
void DosSetCurrentDirectory(const std::string& directory);
const std::string& DosCurrentDirectory();

void DosReset(const std::string& blaster);

// A file that DOS serves from the host's memory under a name (any case), until it is removed or the
// machine boots again: how a module handed over as bytes is loaded. The bytes must stay where they
// are meanwhile.
void DosAddMemoryFile(const std::string& name, const void* data, size_t size);
void DosRemoveMemoryFile(const std::string& name);

// INT 21h wrappers. Each returns the DOS error code (0 = success); names are host-visible paths
// below the current directory, or absolute paths.
uint16_t DosOpen(const char* name, uint8_t accessMode, uint16_t& handle);
uint16_t DosClose(uint16_t handle);
uint16_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
uint16_t DosSeek(uint16_t handle, uint8_t origin, int32_t offset, uint32_t& position);
FarPtr DosGetVector(uint8_t vector);
void DosSetVector(uint8_t vector, FarPtr handler);
FarPtr DosEnvironment();  // the environment block the PSP names

constexpr size_t kMaxOpenFiles = 20;
constexpr size_t kMaxNameBytes = 260;

struct MemoryFile {
  std::string name;
  const void* data;
  size_t size;
};

struct DosState {
  std::string directory = ".";
  std::array<std::FILE*, kMaxOpenFiles> files{};
  ConsoleHooks console{};
  std::vector<MemoryFile> memoryFiles;
};
inline constexpr InMachine<DosState, [](auto& m) -> auto& { return m.dos; }> dos{};

}  // namespace platform
