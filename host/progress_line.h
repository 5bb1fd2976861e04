// A line on stderr, redrawn in place, that tells how far a long headless recording has got in
// virtual time; only when stderr is a terminal, so that logs and pipes stay clean.
#pragma once

#include <string>

namespace host {

// Starts the line, redrawn once per virtual second at the retrace. totalSeconds is the run's
// expected length; 0 (or anything not finite and positive) when it is not known. Call it after
// platform::Boot, since a boot forgets the retrace listeners. Nothing happens when stderr is no
// terminal.
void ProgressLineStart(double totalSeconds);
// Clears the line, leaving the cursor where it stood before it.
void ProgressLineStop();
// Clears the line for other output on the terminal; the next retrace draws it again below that.
void ProgressLineMakeRoom();

// The line for doneSeconds of totalSeconds, e.g. "quorv: recording 42 s of about 220 s (19 %)".
std::string ProgressLineText(double doneSeconds, double totalSeconds);

}  // namespace host
