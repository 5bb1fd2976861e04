// IT's new note actions: a new note on a channel whose note still sounds pushes that note back to a
// background voice (64..255), which plays on by itself, cut, continued, released or fading as its
// instrument or S73..S76 says; the duplicate check acts on the channel's background notes like it.
#pragma once

#include <cstdint>

namespace zrv {

// Before an event of channel changes it: the state its sounding note would take to the background.
void KeepChannelBeforeEvent(int channel);
// A note restarts the channel's voice: the note that sounded there goes to the background, and the
// duplicate check of the new note's instrument runs over the channel's background notes.
void PushBackSoundingNote(int channel, uint8_t note);
// After an event of channel: S70..S76 of its row.
void FinishNoteActions(int channel);
// S7x (x 0..6) on its row: the action, carried out once the row's note has started.
void SetNoteAction(uint8_t x);
// The end of a background voice that can no longer be heard: faded out, or its volume envelope
// ended at 0. Called once its tick's volume is taken.
void EndSilentBackgroundVoice(int voice);

}  // namespace zrv
