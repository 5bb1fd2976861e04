// Frames pulled through the virtual card: the card's output is caught by a sound sink into the
// player that started it, and handed out from the song's first frame to its end.
#include <algorithm>

#include "platform/clock.h"
#include "platform/soundblaster.h"
#include "player/api/instance.h"
#include "player/control/cycle.h"
#include "player/replay/replay.h"
#include "player/replay/tick_clock.h"

namespace zrv {

namespace {

// The song frames up to its end, of those from the next frame to be handed out on.
uint64_t FramesBeforeEnd(const Instance& in) {
  const uint64_t end = timeline->songEnd;
  return end == kNoSongEnd ? UINT64_MAX : end - std::min(in.framesOut, end);
}

// Stereo frames as the caller takes them: the card plays mono on both sides.
void HandOut(const int16_t* from, size_t n, int16_t* out) {
  if (StereoOutput()) {
    std::copy(from, from + 2 * n, out);
  } else {
    for (size_t f = 0; f < n; ++f) out[f] = from[2 * f];
  }
}

void Capture(void* instance, const int16_t* frames, uint32_t count, uint32_t /*rate*/) {
  Instance& in = *static_cast<Instance*>(instance);
  uint32_t dropped = uint32_t(std::min<uint64_t>(in.stale, count));
  in.stale -= dropped;
  in.heardSince += count - dropped;
  frames += 2 * dropped;
  count -= dropped;
  // A render's frames go straight to its caller while none wait before them.
  if (in.renderTo && in.heard.size() / 2 == in.heardTaken) {
    const size_t n = size_t(std::min<uint64_t>({count, in.renderRoom, FramesBeforeEnd(in)}));
    HandOut(frames, n, in.renderTo);
    in.renderTo += n * (StereoOutput() ? 2 : 1);
    in.renderRoom -= n;
    in.framesOut += n;
    frames += 2 * n;
    count -= uint32_t(n);
  }
  in.heard.insert(in.heard.end(), frames, frames + 2 * count);
  NoteLevels(in);
}

Position StartPosition(const Instance& in, uint64_t frame) {
  uint8_t order = replay->orderPosition;
  return {order, song->orders[order], replay->row, replay->speed, replay->tempo, double(frame) / in.rate};
}

// The rows begun before the next frame to hand out give the position.
void FollowRows(Instance& in) {
  std::deque<RowStart>& rows = timeline->rows;
  while (!rows.empty() && rows.front().frame < in.framesOut) {
    const RowStart& r = rows.front();
    in.position = {r.order, r.pattern, r.row, r.speed, r.tempo, 0};
    ++in.rowsPlayed;
    rows.pop_front();
  }
  in.position.seconds = double(in.framesOut) / in.rate;
}

}  // namespace

// A sample file has no song: it plays its sample once, as its middle key struck at full volume.
void StrikeSampleKey() {
  constexpr uint8_t kMiddleNote = 48;  // C-4: the sample at its own rate
  constexpr uint16_t kFullVolume = 64, kVolumeColumn = 0x10;  // instruments take it as a volume column
  if (!song->isSampleFile) return;
  uint16_t volume = song->hasInstruments ? kFullVolume + kVolumeColumn : kFullVolume;
  NoteAndSample ns = SetUpEvent(0, kMiddleNote, 0, volume, kFxNone);
  StartNote(0, ns.note, ns.sample, kFxNone);
}

void Rewind(Instance& in) {
  if (!in.started) {
    platform::AddSoundSink(Capture, &in, platform::SinkPace::Blocks);
    PlayerStart();
    in.stale = cycle->dmaBytes / OutputFrameBytes();  // the silent buffer the card starts with
    in.rate = platform::SoundBlasterState().frameRate;
    in.started = true;
  } else {
    *song = in.atStart->song;  // effects retune samples and move pans
    TakeSongStartValues();
    ResetReplayState();
    SetTickThreshold(mix->rate);
    replay->replayHalted = 0;
    in.stale += timeline->framesMixed - in.epochStart - in.heardSince;
  }
  timeline->framesMixed = 0;
  timeline->rows.clear();
  timeline->rowsSeen = replay->rowsRead;
  timeline->songEnd = kNoSongEnd;
  in.heard.clear();
  in.heardTaken = 0;
  in.heardSince = in.epochStart = in.framesOut = 0;
  in.position = StartPosition(in, 0);
  StrikeSampleKey();
}

void ContinueFromTickClock(Instance& in) {
  in.epochStart = in.framesOut = timeline->framesMixed;
  in.position = StartPosition(in, in.framesOut);
  FollowRows(in);
}

size_t RenderInto(Instance& in, int16_t* out, size_t room, uint64_t frames) {
  in.renderTo = out;
  in.renderRoom = room;
  platform::RunUntil(platform::Now() + platform::Nanos(frames * platform::kNanosPerSecond / in.rate));
  platform::SoundBlasterFlush();
  const size_t handed = room - in.renderRoom;
  in.renderTo = nullptr;
  in.renderRoom = 0;
  FollowRows(in);
  return handed;
}

size_t TakeHeard(Instance& in, int16_t* out, size_t frames) {
  const uint64_t available = in.heard.size() / 2 - in.heardTaken;
  size_t n = size_t(std::min<uint64_t>({frames, available, FramesBeforeEnd(in)}));
  HandOut(in.heard.data() + 2 * in.heardTaken, n, out);
  in.heardTaken += n;
  in.framesOut += n;
  if (in.heardTaken == in.heard.size() / 2) {
    in.heard.clear();
    in.heardTaken = 0;
  }
  FollowRows(in);
  return n;
}

void NoteLevels(Instance& in) {
  // A background voice counts for the channel that played its note.
  constexpr int kLast = kMaxItChannels - 1;
  for (int c = FirstVoiceDown(kLast); c >= 0; c = NextVoiceDown(c, kLast)) {
    const size_t channel = size_t(VoiceChannel(c));
    if (channel < in.levels.size() && mix->voice[c].active) {
      in.levels[channel] = std::max(in.levels[channel], mix->voiceVolume[c]);
    }
  }
}

bool SongOver(const Instance& in) {
  const Timeline& t = in.context.timeline;
  return t.songEnd != kNoSongEnd && in.framesOut >= t.songEnd;
}

}  // namespace zrv
