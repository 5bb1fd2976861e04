// What the MOD tests share: loading a fixture through the load driver, and reading back the packed
// rows the load left, whatever store the patterns ended in.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "mod_fixture.h"

namespace modtest {

constexpr uint16_t kPeriodC4 = 428;  // note 48, packed as 96

// Boots the default machine (samples and patterns in XMS) or the given profile text.
void Boot(const std::string& machine = "");
// Loads the module under the file name; returns PlayerErrorText of the result ("" on success).
std::string Load(const modfix::Module& m, const std::string& fileName = "fixture.mod");

// One entry of a packed row, decoded.
struct Entry {
  int channel;
  int note;        // packed note byte (2 x note), -1 without the note field
  int instrument;  // packed instrument byte, -1 without the note field
  int effect;      // -1 without the effect field
  int parameter;
  friend bool operator==(const Entry&, const Entry&) = default;
};
void PrintTo(const Entry& e, std::ostream* os);

// The entries of row r of the pattern played at order position o.
std::vector<Entry> PackedRow(int order, int row);
// Bytes of the pattern played at order position o, rows and entries walked through.
uint32_t PackedBytes(int order);

}  // namespace modtest
