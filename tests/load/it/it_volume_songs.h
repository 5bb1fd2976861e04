// Small IT songs, one per volume or pan behaviour. Each plays a looped square on channel 0,
// speed 6, a new step every two rows.
#pragma once

#include "it_fixture.h"

namespace itfix {

// Global volume 64 in the header, then V80, V60, W04 (on 5 ticks), W00 (its memory), W8F, WF4
// and V90, which is out of range.
Module GlobalVolumeSong();
// Channel volume 32 in the header, then M40, M30, N04, N00, N8F, NF2 and M50, out of range.
Module ChannelVolumeSong();
// Notes of instruments of global volume 128, 64, 128 and 32 on samples of global volume 64,
// 64, 32 and 16, then instrument 2 with a volume column of 32.
Module GlobalVolumesSong();
// Instrument pan far left; the sample's pan far right over it; the channel's centre again for an
// instrument without pan, then pitch-pan separation 8 around middle C for a note an octave up.
// The header's pan separation is as given (openmpt123 plays the same pans whatever it says).
Module PanSong(uint8_t separation = 128);
// A channel panned to 16 of 64 (100: surround), turned to surround by S91 and back by S90, to
// surround again and then to X80.
Module SurroundSong(uint8_t pan = 16);
// Sixteen notes of an instrument with random volume variation 50 % and pan variation 16.
Module RandomSong();

}  // namespace itfix
