// Writes the IT volume and pan songs into a folder, to be rendered by another player and by
// zrvplay and compared: write_it_volume_songs FOLDER.
#include <fstream>
#include <iostream>

#include "it_volume_songs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_it_volume_songs FOLDER\n";
    return 2;
  }
  for (const itfix::NamedSong& s : itfix::VolumeSongs()) {
    const std::vector<uint8_t> bytes = itfix::Build(s.module);
    const std::string path = std::string(argv[1]) + "/" + s.name + ".it";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
