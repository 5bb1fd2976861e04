/*
 * Loads one module into the shared song state and frees it again. Each stage reports failure
 * through PlayerError, and the next one runs only while that is zero. The start of the file is
 * read once into a probe; detection picks a format from it, and that format's loader fills the
 * song before patterns and samples are loaded.
 */
#include "player/control/context.h"
#include "player/control/dma_buffer.h"
#include "player/control/load_driver.h"
#include "player/control/player.h"
#include "player/control/vblank_timing.h"

#include <cstring>

#include "platform/heap.h"
#include "player/card/card.h"
#include "player/load/detect.h"
#include "player/load/formats.h"
#include "player/load/patterns.h"
#include "player/load/sample_store.h"
#include "player/load/samples.h"
#include "player/load/song.h"
#include "player/load/song_tables.h"
#include "player/load/tracker_rules.h"
#include "player/mem/dos_services.h"
#include "player/mem/ems_store.h"
#include "player/mem/errors.h"
#include "player/mem/files.h"
#include "player/mix/mixer.h"
#include "player/replay/replay.h"

namespace zrv {

namespace {

void ResetSong() {
  *song = Song{};
  std::memset(song->name, ' ', kNameChars);
  pitchTables->linearTable = {};
  *sampleStore = SampleStore{};
  SongHeapBegin();
  replay->midiInputActive = 0;
}

// Runs before each detection attempt, so flags set by a refused loader do not reach the next one.
void ClearFormatFlags() {
  SetFormat(ModuleKind::Unknown);
  song->isSampleFile = song->hasInstruments = false;
  song->amigaLimits = song->patternsDamaged = song->linearFrequencies = false;
  song->extraPatterns = 0;
}

HeaderProbe ReadProbe() {
  HeaderProbe probe;
  PlayerFile file;
  FileOpen(file, loadState->moduleFileName);
  if (PlayerError) return probe;
  // This block serves only as a transfer buffer: the bytes end up in probe.bytes, so it is freed
  // before any loader runs.
  FarPtr buffer = SongGetMem(kProbeBytes);
  probe.count = FileReadThrough(file, buffer, probe.bytes.data(), kProbeBytes);
  FileClose(file);
  SongFreeMem(buffer, kProbeBytes);
  return probe;
}

void LoadSongSamples() {
  PrepareSamples();
  LoadSamples();
  if (PlayerError) return;
  if (sampleStore->xms) MovePatternsToXms();
  FreeSongTables();
  // Formats without instruments keep nothing above the tables, so one release frees the copies.
  if (sampleStore->xms && !song->hasInstruments) platform::Release(song->tablesMark);
}

void FinishSetUp() {
  // lastChannel counts from 0, so a one-channel song is given a second channel.
  if (song->lastChannel == 0) song->lastChannel = 1;
  mix->filterPasses = 1;
  mix->interpolationEnabled = 0;
  mix->amplification = kLoadAmplification;
  if (song->all16Bit) return;
  if (platform::MaxAvail() < kVolumeTableHeadroom) {
    PlayerError = kErrorNoDosMemory;
    return;
  }
  loadState->volumeTableBlock = SongGetMem(kVolumeTableBytes);
  if (!song->isSampleFile) AskVolumeTable();
}

}  // namespace

void DetectAndLoad() {
  const std::string upperName = UpperCaseText(loadState->moduleFileName);
  const HeaderProbe probe = ReadProbe();
  if (PlayerError) return;
  for (int step = kStepFirst;;) {
    ClearFormatFlags();
    const Detection found = DetectModuleKind(probe, upperName, step);
    const FormatRow& format = FormatOf(found.kind);
    format.load();
    if (!format.refusalFallsThrough || PlayerError == 0) return;
    PlayerError = 0;  // a file that starts with "if" may still be a MOD by its name
    // Detection resumes behind the refused step; otherwise the same loader would be tried again.
    step = found.step + 1;
  }
}

void PlayerLoadModule(const std::string& fileName) {
  PlayerError = 0;
  *loadState = LoadState{};
  loadState->moduleFileName = fileName;
  loadState->trackerRules = control->trackerRules;
  ResetSong();
  // With the default 4096-byte DMA buffer, MaxAvail must report at least 37128 bytes. No song
  // block has been taken yet, so this failure needs no PlayerFreeModule.
  if (platform::MaxAvail() < uint32_t(dmaBufferSize) + kLoadHeadroomBytes) {
    PlayerError = kErrorNoDosMemory;
    return;
  }
  loadState->mixWorkBlock = SongGetMem(kMixWorkBytes);
  AllocateDmaBuffer();
  if (PlayerError) return PlayerFreeModule();
  SetUpSongTables();
  DetectAndLoad();
  if (!PlayerError && !song->isSampleFile) LoadPatterns();
  if (!PlayerError) SelectSampleStore();
  if (!PlayerError) LoadSongSamples();
  if (PlayerError) return PlayerFreeModule();
  loadState->songLoaded = true;
  if (sampleStore->conventional || sampleStore->ems) SetUpSampleAddresses();
  FinishSetUp();
  TakeSongStartValues();
  // Comes last because it plays the finished song twice, then puts back the state it found,
  // including the start values just taken.
  if (MayBeVblankTimed()) ChooseVblankTiming();
}

void PlayerFreeModule() {
  // The pages must go back before the EmsStore record is reset below.
  if (ems->present) EmsReleaseAll();
  *ems = EmsStore{};
  SongHeapRelease();
  ReleaseXmsBlock();
  *song = Song{};
  pitchTables->linearTable = {};
  loadState->songLoaded = false;
  // SongHeapRelease has already freed these blocks, so only the stale pointers are cleared.
  loadState->mixWorkBlock = loadState->volumeTableBlock = {};
}

}  // namespace zrv
