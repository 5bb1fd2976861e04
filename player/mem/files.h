// File access for the loaders: open, read, seek, size and close through DOS, each failure recorded
// in PlayerError only when no earlier error is there, so the first failure of a sequence is reported.
#pragma once

#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace zrv {

struct PlayerFile {
  uint16_t handle = 0;
  bool open = false;
};

constexpr int16_t kErrorFileNotOpen = 103;

// Records a DOS result code: the first failure wins.
void RecordFileError(uint16_t code);

// Opens the file read-only for byte access.
void FileOpen(PlayerFile& file, const std::string& name);
void FileClose(PlayerFile& file);
// Reads up to count bytes into buffer; returns the count read (fewer at the end of the file).
uint16_t FileRead(PlayerFile& file, platform::FarPtr buffer, uint16_t count);
// Positions at an absolute byte offset.
void FileSeek(PlayerFile& file, uint32_t position);
uint32_t FileSizeOf(PlayerFile& file);

// Reads count bytes through the heap buffer work into host memory at to; bytes the file does not
// have are zero. Returns the count read.
uint16_t FileReadThrough(PlayerFile& file, platform::FarPtr work, uint8_t* to, uint16_t count);

}  // namespace zrv
