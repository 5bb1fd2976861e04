// The choice of where the samples of a song live: XMS through flat addressing, EMS pages, or
// conventional memory, with the composed message when no store is usable.
#pragma once

#include <cstdint>

namespace zrv {

// Need of a song in KB: one per sample (its tail) plus samples, patterns and pattern headers.
uint32_t SampleStoreNeedKb();

// Sets sampleStore (or error 99 with PlayerMessage); allocates and locks the XMS block when chosen.
void SelectSampleStore();

// After the samples: every packed pattern is copied behind them in the XMS block and orderPattern
// takes the linear addresses; XM and XI give their conventional copies back at once.
void MovePatternsToXms();

// Frees the XMS block of the song, when it has one.
void ReleaseXmsBlock();

}  // namespace zrv
