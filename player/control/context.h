// Every piece of the player's state for one song: the loaded module, the replayer, the mixer, the
// card driver and the control flags. The program's own player is the one the pieces start with;
// a program that runs several players binds one to the calling thread while it works on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/binding.h"
#include "player/card/card.h"
#include "player/control/cycle.h"
#include "player/control/dma_buffer.h"
#include "player/control/load_driver.h"
#include "player/control/mix_timeline.h"
#include "player/control/player.h"
#include "player/control/sound_interrupt.h"
#include "player/load/mod_tracks.h"
#include "player/load/mtm.h"
#include "player/load/song.h"
#include "player/mem/ems_store.h"
#include "player/mem/song_heap.h"
#include "player/mem/xms_store.h"
#include "player/mix/mixer.h"
#include "player/replay/midi.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"

namespace zrv {

struct PlayerContext {
  Song song;
  SampleStore sampleStore;
  PitchTables pitchTables;
  SongHeapState songHeap;
  MtmLayout mtmLayout;
  ModTrackLayout modTrackLayout;
  LoadState loadState;
  ReplayState replay;
  EventFlags event;
  MidiInputState midiInput;
  MixState mix;
  CycleState cycle;
  TickClockState tickClock;
  Timeline timeline;
  CardState card;
  EmsState ems;
  XmsState xms;
  MidiRing midi;
  PlayerState player;
  int16_t error = 0;
  std::string message;
  uint16_t dmaBufferSize = kDefaultDmaBufferSize;
};

class PlayerBinding {
 public:
  explicit PlayerBinding(PlayerContext& c);

 private:
  platform::Binding<Song> song_;
  platform::Binding<SampleStore> sampleStore_;
  platform::Binding<PitchTables> pitchTables_;
  platform::Binding<SongHeapState> songHeap_;
  platform::Binding<MtmLayout> mtmLayout_;
  platform::Binding<ModTrackLayout> modTrackLayout_;
  platform::Binding<LoadState> loadState_;
  platform::Binding<ReplayState> replay_;
  platform::Binding<EventFlags> event_;
  platform::Binding<MidiInputState> midiInput_;
  platform::Binding<MixState> mix_;
  platform::Binding<CycleState> cycle_;
  platform::Binding<TickClockState> tickClock_;
  platform::Binding<Timeline> timeline_;
  platform::Binding<CardState> card_;
  platform::Binding<EmsState> ems_;
  platform::Binding<XmsState> xms_;
  platform::Binding<MidiRing> midi_;
  platform::Binding<PlayerState> player_;
  platform::Carried<int16_t> error_;
  platform::Carried<std::string> message_;
  platform::Carried<uint16_t> dmaBufferSize_;
};

}  // namespace zrv
