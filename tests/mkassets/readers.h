// Test-side readers of the two file layouts, written from the formats and independent of the
// writers: a PCX decoder that works as the show's loader does, and an XM reader of the fields
// the player's loader uses.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace readers {

// Decodes whole PCX and XM files held in memory into plain structs that tests compare field by
// field. ReadPcx and ReadXm both fetch their multi-byte fields through Word and Dword, which read
// low byte first and throw when a field would pass the end. ReadPcx works from both ends, since
// the palette is found by counting back from the file's last byte. ReadXm walks one position
// forward through patterns, then instruments; each block's start follows from the sizes before it,
// so no step can be skipped or reordered.
inline uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("word past the end");
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// The low word comes first: bytes 14 01 00 00 read as 0x114, which is 276.
inline uint32_t Dword(const std::vector<uint8_t>& b, size_t at) {
  return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}

struct Pcx {
  uint16_t width = 0, height = 0;         // from the header
  uint16_t bytesPerLine = 0;
  uint8_t bitsPerPixel = 0, planes = 0;
  std::vector<uint8_t> pixels;            // decoded width x height
  size_t pixelDataEnd = 0;                // file offset just past the last run that was needed
  // Set when a run is longer than what is left of its row; the pixels are still decoded, so a test
  // has to check this flag itself.
  bool runCrossesRow = false;
  std::array<std::array<uint8_t, 3>, 256> palette{};  // 6-bit, as the loader stores it
  uint8_t marker = 0;
};

// Decodes like the show: runs from offset 128 until width x height pixels are put, palette from
// the last 768 bytes shifted right by 2.
inline Pcx ReadPcx(const std::vector<uint8_t>& file) {
  // 128 header bytes plus the marker and 768 palette bytes. This also keeps the subtractions of
  // 769 and 768 below from wrapping around.
  if (file.size() < 128 + 769) throw std::runtime_error("PCX too short");
  Pcx p;
  p.bitsPerPixel = file[3];
  // The header stores inclusive corners, so 0 and 69 mean 70 columns.
  p.width = static_cast<uint16_t>(Word(file, 8) - Word(file, 4) + 1);
  p.height = static_cast<uint16_t>(Word(file, 10) - Word(file, 6) + 1);
  p.planes = file[65];
  p.bytesPerLine = Word(file, 66);
  const size_t total = static_cast<size_t>(p.width) * p.height;
  size_t pos = 128;
  while (p.pixels.size() < total) {
    // Checking only the run's first byte is enough: a value byte after it lies at the marker's
    // position at the latest, still inside the file.
    if (pos >= file.size() - 769) throw std::runtime_error("PCX pixel data runs into the palette");
    const uint8_t b = file[pos++];
    size_t count = 1;
    uint8_t v = b;
    // Both top bits set mark a run whose low six bits are the count, so 0xFF repeats the next byte
    // 63 times.
    if (b >= 0xC0) {
      count = b & 0x3F;
      v = file[pos++];
    }
    // With 70 columns and 68 pixels put, 2 remain, and a run of 3 sets the flag. A width of 0
    // makes the total 0, so this modulo is not reached.
    const size_t rowLeft = p.width - p.pixels.size() % p.width;
    if (count > rowLeft) p.runCrossesRow = true;
    for (size_t i = 0; i < count && p.pixels.size() < total; ++i) p.pixels.push_back(v);
  }
  p.pixelDataEnd = pos;
  p.marker = file[file.size() - 769];
  for (size_t i = 0; i < 256; ++i)
    for (size_t k = 0; k < 3; ++k) p.palette[i][k] = static_cast<uint8_t>(file[file.size() - 768 + 3 * i + k] >> 2);
  return p;
}

// ReadXm fills this by position, so the order of the first eight members must match its
// initialiser list, which differs from the order in the file.
struct XmSampleInfo {
  uint32_t length, loopStart, loopLength;  // bytes
  uint8_t volume, type, panning;
  int8_t finetune, relativeNote;
  std::vector<int32_t> frames;  // delta-decoded, one value per frame
};

struct XmInstrumentInfo {
  std::string name;
  uint32_t headerSize = 0;
  std::vector<uint8_t> map;  // 96 entries when the instrument has samples
  std::vector<std::array<uint16_t, 2>> volumePoints, panningPoints;
  uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0, volumeType = 0, panningType = 0;
  uint16_t fadeout = 0;
  std::vector<XmSampleInfo> samples;
};

struct XmCellInfo {
  uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmPatternInfo {
  uint16_t rows = 0;
  uint16_t packedSize = 0;
  // Row by row: the cell of row r and channel c is at r * channels + c.
  std::vector<XmCellInfo> cells;  // rows x channels
  size_t unpackedCells = 0;       // cells stored in the five-byte form
};

struct Xm {
  std::string id, name;
  uint16_t version = 0, songLength = 0, channels = 0, patternCount = 0, instrumentCount = 0, flags = 0;
  uint16_t speed = 0, tempo = 0;
  uint32_t headerSize = 0;
  std::vector<uint8_t> orders;
  std::vector<XmPatternInfo> patterns;
  std::vector<XmInstrumentInfo> instruments;
  size_t end = 0;  // offset after the last sample
};

inline Xm ReadXm(const std::vector<uint8_t>& f) {
  Xm x;
  if (f.size() < 336) throw std::runtime_error("XM too short");
  x.id.assign(f.begin(), f.begin() + 17);
  // The field has 20 bytes and needs no terminator when the name fills it.
  for (size_t i = 17; i < 37 && f[i]; ++i) x.name.push_back(static_cast<char>(f[i]));
  x.version = Word(f, 58);
  x.headerSize = Dword(f, 60);
  x.songLength = Word(f, 64);
  x.channels = Word(f, 68);
  x.patternCount = Word(f, 70);
  x.instrumentCount = Word(f, 72);
  x.flags = Word(f, 74);
  x.speed = Word(f, 76);
  x.tempo = Word(f, 78);
  x.orders.assign(f.begin() + 80, f.begin() + 80 + x.songLength);
  // 60 + 276, the place where a header of the expected length ends; the stored headerSize is only
  // reported.
  size_t pos = 336;
  for (uint16_t p = 0; p < x.patternCount; ++p) {
    XmPatternInfo pat;
    if (Dword(f, pos) != 9) throw std::runtime_error("pattern header length is not 9");
    pat.rows = Word(f, pos + 5);
    pat.packedSize = Word(f, pos + 7);
    pos += 9;
    const size_t end = pos + pat.packedSize;
    for (size_t c = 0; c < static_cast<size_t>(pat.rows) * x.channels; ++c) {
      XmCellInfo cell;
      const uint8_t first = f.at(pos);
      // The top bit marks a packed cell whose low five bits say which fields follow. 0x98 0x0E
      // 0x93 is effect and parameter only, and a lone 0x80 is an empty cell. Without the bit, this
      // byte is already the note.
      if (first & 0x80) {
        ++pos;
        if (first & 0x01) cell.note = f.at(pos++);
        if (first & 0x02) cell.instrument = f.at(pos++);
        if (first & 0x04) cell.volume = f.at(pos++);
        if (first & 0x08) cell.effect = f.at(pos++);
        if (first & 0x10) cell.param = f.at(pos++);
      } else {
        cell = {f.at(pos), f.at(pos + 1), f.at(pos + 2), f.at(pos + 3), f.at(pos + 4)};
        pos += 5;
        ++pat.unpackedCells;
      }
      pat.cells.push_back(cell);
    }
    // A mismatch here would shift the start of everything that follows.
    if (pos != end) throw std::runtime_error("pattern data does not end at its packed size");
    x.patterns.push_back(std::move(pat));
  }
  for (uint16_t i = 0; i < x.instrumentCount; ++i) {
    XmInstrumentInfo ins;
    ins.headerSize = Dword(f, pos);
    for (size_t k = 4; k < 26 && f.at(pos + k); ++k) ins.name.push_back(static_cast<char>(f[pos + k]));
    const uint16_t sampleCount = Word(f, pos + 27);
    // Without samples, the map, envelopes and sample headers are not read, and the stored size
    // alone leads to the next instrument.
    if (sampleCount == 0) {
      pos += ins.headerSize;
      x.instruments.push_back(std::move(ins));
      continue;
    }
    const uint32_t sampleHeaderSize = Dword(f, pos + 29);
    // 96 map bytes from 33 end at 129; two tables of 48 bytes, for 12 envelope points each, then
    // start at 129 and 177.
    ins.map.assign(f.begin() + pos + 33, f.begin() + pos + 129);
    const uint8_t volumeCount = f.at(pos + 225), panningCount = f.at(pos + 226);
    for (size_t k = 0; k < volumeCount; ++k) ins.volumePoints.push_back({Word(f, pos + 129 + 4 * k), Word(f, pos + 131 + 4 * k)});
    for (size_t k = 0; k < panningCount; ++k) ins.panningPoints.push_back({Word(f, pos + 177 + 4 * k), Word(f, pos + 179 + 4 * k)});
    ins.volumeSustain = f.at(pos + 227);
    ins.volumeLoopStart = f.at(pos + 228);
    ins.volumeLoopEnd = f.at(pos + 229);
    ins.volumeType = f.at(pos + 233);
    ins.panningType = f.at(pos + 234);
    ins.fadeout = Word(f, pos + 239);
    pos += ins.headerSize;
    // The headers of all samples come before the data of the first, hence two loops in the same
    // order.
    for (uint16_t s = 0; s < sampleCount; ++s) {
      XmSampleInfo si{Dword(f, pos), Dword(f, pos + 4), Dword(f, pos + 8), f.at(pos + 12), f.at(pos + 14),
                      f.at(pos + 15), static_cast<int8_t>(f.at(pos + 13)), static_cast<int8_t>(f.at(pos + 16)), {}};
      ins.samples.push_back(si);
      pos += sampleHeaderSize;
    }
    for (XmSampleInfo& s : ins.samples) {
      const bool wide = s.type & 0x10;
      // The running sum starts again at 0 for each sample and wraps at the sample's width: after
      // 127, a stored difference of 1 gives -128.
      int32_t sum = 0;
      for (uint32_t k = 0; k < s.length; k += wide ? 2 : 1) {
        if (wide) {
          sum = static_cast<int16_t>(sum + Word(f, pos + k));
        } else {
          sum = static_cast<int8_t>(sum + f.at(pos + k));
        }
        s.frames.push_back(sum);
      }
      pos += s.length;
    }
    x.instruments.push_back(std::move(ins));
  }
  x.end = pos;
  return x;
}

}  // namespace readers
