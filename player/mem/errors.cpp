// The error message table and PlayerErrorText.
#include "player/mem/errors.h"

#include "platform/machine.h"
#include "player/mem/states.h"

#include <array>
#include <utility>

namespace zrv {


namespace {

// The length in the type has to follow the list: an extra entry does not compile, while a missing
// one leaves a trailing pair of 0 and a null text that a lookup of 0 would return. The numbers
// have gaps and are searched by value, so position carries no meaning. Some texts, such as 29, 31
// and 32, begin or end with a space, which the lookup passes on unchanged.
constexpr std::array<std::pair<int, const char*>, 59> kMessages{{
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "Access to file denied"},
    {10, "BLASTER environment string invalid"},
    {11, "Sound Blaster card not found"},
    {12, "Invalid IRQ line"},
    {13, "DSP v2.00+ required for DMA auto-initialize mode"},
    {14, "BLASTER environment string not found"},
    {15, "Insufficient DOS memory, initialization impossible"},
    {16, "DMA buffer initialization impossible"},
    {17, "Invalid number of patterns or invalid file"},
    {18, "No more files"},
    {19, "Truncated file, patterns data are altered"},
    {20, "Too many instruments or invalid file"},
    {21, "Empty order list or invalid file"},
    {22, "Adlib instruments not supported"},
    {23, "Stereo samples not supported"},
    {24, "Unknown file type"},
    {25, "Error reading pattern"},
    {27, "No more handles for EMS"},
    {28, "Too many instruments or invalid file"},
    {29, "EMS "},
    {30, "EMS error while switching page on sample "},
    {31, "insufficient by "},
    {32, " KB"},
    {33, "Not enough DOS memory for patterns"},
    {34, "Not enough DOS memory for temporary buffers"},
    {35, "unavailable"},
    {38, "Too many patterns present or invalid file"},
    {41, "Invalid output frequency in ZRV.CFG"},
    {42, "Error reading ZRV.CFG"},
    {44, "Configuration file ZRV.CFG invalid"},
    {45, "Error opening ZRV.CFG"},
    {46, "ZRV.CFG version invalid"},
    {47, "Error writing ZRV.CFG"},
    {49, "Error writing ZRV.CFG, insufficient memory"},
    {50, "Sample(s) truncated to 64 KB. Disable EMM386, QEMM ..."},
    {51, "Invalid patterns or invalid file"},
    {52, "Error allocating DOS buffer for XMS mode"},
    {53, "Truncated file, samples data may be altered"},
    {54, "Internal error. Contact the author"},
    {55, "Read only media"},
    {56, "List file creation impossible"},
    {57, "Invalid number of channels or altered header"},
    {59, "Too many samples or invalid file"},
    {60, "Sorry, XM files must be v1.04+"},
    {61, "Invalid archive file"},
    {62, "File extraction failed"},
    {63, "Data truncated to available memory"},
    {100, "Error while reading"},
    {103, "File not opened"},
    {152, "Disk unit not ready"},
    {154, "CRC error in data"},
    {156, "Seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Disk full or write error"},
    {161, "Error while reading"},
}};

}  // namespace

// Scans from the front, so the first of two equal numbers would win. An unknown number gives an
// empty text rather than null, which lets PlayerErrorText build a string from the result without a
// test.
const char* ErrorMessage(int code) {
  for (const auto& [number, text] : kMessages) {
    if (number == code) return text;
  }
  return "";
}

std::string PlayerErrorText(int code) {
  // Zero and negative codes give an empty text, without even the "Error" prefix.
  if (code <= 0) return "";
  std::string text = "Error " + std::to_string(code);
  // For kErrorComposed the text comes from PlayerMessage, which has to be filled in before this
  // call; other codes use the table.
  const std::string message = code == kErrorComposed ? *PlayerMessage : ErrorMessage(code);
  // Code 2 gives "Error 2 : File not found"; with an empty message only "Error" and the number
  // remain, without a dangling colon.
  if (!message.empty()) text += " : " + message;
  return text;
}

}  // namespace zrv
