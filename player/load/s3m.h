// The S3M loader and converter: the header, order list, sample headers and pattern lengths of a
// Scream Tracker 3 module go into the Song, and its packed rows, already in the packed pattern
// layout, are translated in place into the internal note, instrument and effect numbering.
#pragma once

#include <cstdint>

namespace zrv {

void LoadS3m();

// The order list up to its first 255 (IT's too): its patterns are named, those past patternCount
// counted as extra, trailing skip entries dropped; error 21 when no entry is left.
void ReadS3mOrders(const uint8_t* entries, int count);

// Converts 64 S3M rows in place. size is the pattern's size by its length word; available is the
// number of bytes at data (size, or size + 2 when the file holds two more). The walk must end with
// the 64th row at size, or at size + 2 for writers that leave the length word out of the count.
// Notes with a valid instrument and the commands A, B, C, T and V raise lastChannel. Returns the
// packed size, or 0 when the pattern is damaged (data and lastChannel are then left half-done).
uint32_t ConvertS3mPattern(uint8_t* data, uint32_t size, uint32_t available, uint16_t& lastChannel);

// Pattern loading's step for S3M pattern p, whose file data is at data: the converter, and for a
// damaged pattern 64 empty rows, lastChannel as before it and patternsDamaged. Returns the size.
uint32_t PackS3mPattern(int p, uint8_t* data);

}  // namespace zrv
