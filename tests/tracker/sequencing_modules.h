// Small modules that each show one way a tracker moves through its song: pattern delays, pattern
// loops, breaks beside delays, and the pattern count of MOD files. The tests play them under the
// tracker rules and compare the rows read with the rows openmpt123 plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seqmods {

struct Crafted {
  std::string name;  // the file name, whose extension picks the loader
  std::vector<uint8_t> bytes;
};

// Every module of the tests, by name.
std::vector<Crafted> All();
const Crafted& ByName(const std::string& name);

}  // namespace seqmods
