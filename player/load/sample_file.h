// The song frame that a single-sample file (WAV, XI) loads into: one instrument, no patterns and
// no order list, and 32 channels so that 32 notes can sound at once under live MIDI input.
#pragma once

namespace zrv {

// Before the file's own fields: the header values both kinds share.
void SetUpSampleFileSong();
// After the sample headers: the note table and the used marks, with instrument 0 used.
void FinishSampleFileSong();

}  // namespace zrv
