// The XI loader: one FastTracker 2 instrument (envelopes, fadeout, note map and up to 128 samples
// laid out as in an XM file, delta coded) becomes a one-instrument song for live MIDI input.
#pragma once

namespace zrv {

void LoadXi();

}  // namespace zrv
