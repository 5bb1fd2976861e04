/*
 * Ties the state blocks of one PlayerContext, together with its error, message and buffer size, to
 * the names the player's code uses for them (card, mix, cycle and so on), so that operations under
 * the binding work on that player.
 */
#include "player/control/context.h"

namespace zrv {

PlayerBinding::PlayerBinding(PlayerContext& c)
    : song_(song, c.song), sampleStore_(sampleStore, c.sampleStore), pitchTables_(pitchTables, c.pitchTables),
      songHeap_(songHeap, c.songHeap), mtmLayout_(mtmLayout, c.mtmLayout),
      modTrackLayout_(modTrackLayout, c.modTrackLayout), loadState_(loadState, c.loadState),
      replay_(replay, c.replay), event_(event, c.event), midiInput_(midiInput, c.midiInput), mix_(mix, c.mix),
      cycle_(cycle, c.cycle), tickClock_(tickClock, c.tickClock), timeline_(timeline, c.timeline), card_(card, c.card), ems_(ems, c.ems), xms_(xms, c.xms), midi_(midi, c.midi),
      player_(player, c.player), error_(PlayerError, c.error), message_(PlayerMessage, c.message),
      dmaBufferSize_(dmaBufferSize, c.dmaBufferSize) {}

}  // namespace zrv
