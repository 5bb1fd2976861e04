/*
 * Wraps DOS handle calls and passes their result codes through RecordFileError, so a sequence of
 * steps can be checked once at its end. FileOpen fills the PlayerFile the others check; if it is
 * not open they record 103 without calling DOS. Nothing here clears PlayerError, so an older error
 * hides new ones.
 */
#include "player/mem/files.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"
#include "player/mem/errors.h"
#include "player/mem/states.h"

namespace zrv {

namespace {
constexpr uint8_t kReadOnly = 0;
constexpr uint8_t kSeekFromStart = 0;
constexpr uint8_t kSeekFromCurrent = 1;
constexpr uint8_t kSeekFromEnd = 2;
}  // namespace

void RecordFileError(uint16_t code) {
  if (code != 0 && PlayerError == 0) PlayerError = int16_t(code);
}

void FileOpen(PlayerFile& file, const std::string& name) {
  file = PlayerFile{};
  uint16_t code = platform::DosOpen(name.c_str(), kReadOnly, file.handle);
  file.open = code == 0;
  RecordFileError(code);
}

void FileClose(PlayerFile& file) {
  if (!file.open) return RecordFileError(kErrorFileNotOpen);
  // Cleared before DOS answers, so a failed close still leaves the file closed.
  file.open = false;
  RecordFileError(platform::DosClose(file.handle));
}

uint16_t FileRead(PlayerFile& file, platform::FarPtr buffer, uint16_t count) {
  if (!file.open) {
    RecordFileError(kErrorFileNotOpen);
    return 0;
  }
  uint16_t done = 0;
  RecordFileError(platform::DosRead(file.handle, buffer, count, done));
  return done;
}

void FileSeek(PlayerFile& file, uint32_t position) {
  if (!file.open) return RecordFileError(kErrorFileNotOpen);
  uint32_t at = 0;
  RecordFileError(platform::DosSeek(file.handle, kSeekFromStart, int32_t(position), at));
}

uint32_t FileSizeOf(PlayerFile& file) {
  if (!file.open) {
    RecordFileError(kErrorFileNotOpen);
    return 0;
  }
  uint32_t here = 0, size = 0, back = 0;
  // Moving by 0 reports the position: at byte 100 of 5000, here is 100, size 5000, and the last
  // seek returns to 100.
  RecordFileError(platform::DosSeek(file.handle, kSeekFromCurrent, 0, here));
  RecordFileError(platform::DosSeek(file.handle, kSeekFromEnd, 0, size));
  RecordFileError(platform::DosSeek(file.handle, kSeekFromStart, int32_t(here), back));
  return size;
}

uint16_t FileReadThrough(PlayerFile& file, platform::FarPtr work, uint8_t* to, uint16_t count) {
  uint16_t done = FileRead(file, work, count);
  std::memcpy(to, platform::RealPtr(work), done);
  // With count 1000 and done 600, the last 400 bytes become zero; a file not open gives 1000
  // zeros.
  std::memset(to + done, 0, size_t(count - done));
  return done;
}

}  // namespace zrv
