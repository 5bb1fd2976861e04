// An IT song written by the fixture, loaded on a freshly booted machine, and started as zrvplay
// starts one (44100 Hz).
#pragma once

#include <functional>
#include <vector>

#include "it_fixture.h"

namespace itfix {

// One looped square sample played by the cells at the speed.
Module OneSampleSong(std::vector<Cell> cells, uint8_t speed);
// Boots the machine and loads m through the player's load driver; returns PlayerError.
int LoadSong(const Module& m);
// LoadSong, then the start; a failed load fails the test.
void StartSong(const Module& m);
// StartSong, then ticks from the first row on, taking one value after each.
std::vector<int> EachTick(const Module& m, int ticks, const std::function<int()>& value);

}  // namespace itfix
