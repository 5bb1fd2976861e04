// The show's song "demomus.xm": 8 channels, 34 order entries played straight through, its
// sections timed to the scene changes of the show (build-ups end where a new scene starts).
#pragma once

#include "xm_writer.h"

namespace mkassets {

constexpr int kSongChannels = 8;
constexpr int kSongOrders = 34;

XmModule MakeSong();

// Playing time of the module in seconds, following its speed and tempo changes row by row
// (the song has no jumps, breaks, loops or pattern delays).
double SongSeconds(const XmModule& module);

}  // namespace mkassets
