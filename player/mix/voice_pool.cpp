// The voice pool: channel c drives voice c, and in IT songs the notes that new notes pushed back
// play on in the background voices above the channels.
#include "platform/machine.h"
#include "player/mix/mixer.h"
#include "player/mix/states.h"

namespace zrv {

namespace {

// The highest active background voice below 'below', or -1.
int BackgroundBelow(int below) {
  if (song->format != ModuleKind::It) return -1;
  for (int v = below - 1; v >= kMaxItChannels; --v) {
    if (mix->voice[v].active) return v;
  }
  return -1;
}

}  // namespace

int FirstVoiceDown(int last) {
  const int background = BackgroundBelow(kMaxVoices);
  return background >= 0 ? background : last;
}

int NextVoiceDown(int voice, int last) {
  if (voice < kMaxItChannels) return voice - 1;
  const int background = BackgroundBelow(voice);
  return background >= 0 ? background : last;
}

int VoiceChannel(int voice) { return voice < kMaxItChannels ? voice : mix->voiceOwner[voice]; }

int ActiveVoices() {
  int voices = 0;
  for (int c = 0; c <= song->lastChannel && c < kMaxItChannels; ++c) voices += mix->voice[c].active != 0;
  for (int v = BackgroundBelow(kMaxVoices); v >= 0; v = BackgroundBelow(v)) ++voices;
  return voices;
}

}  // namespace zrv
