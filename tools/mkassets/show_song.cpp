// The arrangement. Each order entry is a Section: a bar-by-bar chord progression, and a style for
// the drums, bass, pads, arpeggio and lead, plus the fill that leads into the next scene. The
// writers below turn a Section into one pattern; identical patterns are stored once.
#include "show_song.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "instruments.h"

namespace mkassets {
namespace {

enum Channel { kKickCh, kSnareCh, kHatCh, kBassCh, kPadACh, kPadBCh, kArpCh, kLeadCh };

constexpr uint8_t kSpeed = 6;
constexpr uint8_t kTempo = 140;  // four rows to the beat: 140 beats per minute
constexpr int kBar = 16;

// Effect letters and extended sub-effects as XM stores them.
constexpr uint8_t kArpeggio = 0x0, kPortaUp = 0x1, kPortaDown = 0x2, kTonePorta = 0x3, kVibrato = 0x4;
constexpr uint8_t kSetPanning = 0x8, kVolumeSlide = 0xA, kExtended = 0xE, kSpeedTempo = 0xF;
constexpr uint8_t kRetrigger = 0x90, kNoteDelay = 0xD0;  // E9x, EDx
// Volume-column codes.
constexpr uint8_t kVolSlideUp = 0x70, kVolPanning = 0xC0;
constexpr uint8_t SetVolume(int v) { return static_cast<uint8_t>(0x10 + v); }

// Note names such as "C-4", "C#4" or "A4" to note numbers 0..95 (48 = C-4).
constexpr int N(const char* s) {
  constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int note = kSemitone[s[0] - 'A'];
  int i = 1;
  if (s[i] == '#') {
    ++note;
    ++i;
  }
  if (s[i] == '-') ++i;
  return note + 12 * (s[i] - '0');
}
static_assert(N("C-4") == 48 && N("A4") == 57 && N("G#4") == 56);

struct Chord {
  int bass;
  int padLow, padHigh;
  int arpRoot;
  uint8_t arpParam;  // semitones of the two upper notes above the root
};

constexpr Chord kAm{N("A1"), N("C5"), N("E5"), N("A4"), 0x37};
constexpr Chord kF{N("F1"), N("C5"), N("F5"), N("F4"), 0x47};
constexpr Chord kC{N("C2"), N("C5"), N("G5"), N("C5"), 0x47};
constexpr Chord kG{N("G1"), N("D5"), N("G5"), N("G4"), 0x47};
constexpr Chord kEm{N("E1"), N("B4"), N("E5"), N("E4"), 0x37};
constexpr Chord kDm{N("D2"), N("D5"), N("F5"), N("D4"), 0x37};
constexpr Chord kE{N("E1"), N("B4"), N("E5"), N("E4"), 0x47};
constexpr Chord kFmaj7{N("F1"), N("A4"), N("E5"), N("F4"), 0x47};
constexpr Chord kEm7{N("E1"), N("G4"), N("D5"), N("E4"), 0x37};
constexpr Chord kDm7{N("D2"), N("F4"), N("C5"), N("D4"), 0x37};

enum class Drums { None, Heartbeat, Half, Full, Busy };
enum class Bass { None, Long, Eighths, Offbeat };
enum class Pads { None, Hold, Swell };
enum class Arp { None, Sparse, Eighths, Sixteenths, Echo, Double };
enum class Fill { None, SnareRoll, Toms, Dropout };

struct Section {
  int rows = 64;
  std::vector<Chord> chords;  // one per bar
  Drums drums = Drums::Full;
  Bass bass = Bass::Eighths;
  Pads pads = Pads::Hold;
  Arp arp = Arp::Eighths;
  const char* melody = nullptr;
  int transpose = 0;
  bool crash = true;
  bool riser = false;      // a rising noise in the last bar
  bool bassSlides = false;  // the bass glides into each new chord
  Fill fill = Fill::None;
  bool ending = false;      // the last entry: slows down and fades
};

// Melodies: "E5:4" is E-5 for four rows, "-:2" a rest; a leading '~' glides into the note,
// a trailing 'v' adds vibrato once the note has sounded a little, a trailing '_' lets it fall.
struct MelodyNote {
  int note;  // -1 = rest
  int rows;
  bool glide, vibrato, fall;
};

std::vector<MelodyNote> ParseMelody(const std::string& text, int rows) {
  std::vector<MelodyNote> notes;
  std::stringstream in(text);
  std::string token;
  int total = 0;
  while (in >> token) {
    if (token == "|") continue;
    MelodyNote m{-1, 0, false, false, false};
    size_t i = 0;
    if (token[i] == '~') {
      m.glide = true;
      ++i;
    }
    const size_t colon = token.find(':');
    const std::string name = token.substr(i, colon - i);
    if (name != "-") m.note = N(name.c_str());
    size_t end = colon + 1;
    m.rows = std::stoi(token.substr(end), &end);
    for (char c : token.substr(colon + 1 + end)) {
      if (c == 'v') m.vibrato = true;
      else if (c == '_') m.fall = true;
    }
    total += m.rows;
    notes.push_back(m);
  }
  if (total != rows) throw std::logic_error("melody \"" + text + "\" spans " + std::to_string(total) + " rows");
  return notes;
}

// The tunes, four bars each.
constexpr const char* kMelodyA1 = "E5:4 D5:2 C5:2 D5:2 E5:4 A4:2 | F5:4 E5:2 C5:2 A4:8v | G5:4 E5:2 C5:2 G4:2 C5:2 E5:2 G5:2 | ~A5:2 G5:2 D5:12v";
constexpr const char* kMelodyA2 = "E5:4 D5:2 C5:2 D5:2 E5:2 G5:2 A5:2 | C6:6 A5:2 F5:4 E5:2 C5:2 | E5:4 D5:2 C5:2 G5:4 E5:4 | D5:4 B4:2 G4:2 ~A4:8v_";
constexpr const char* kMelodyB1 = "A5:2 G5:2 F5:2 C5:2 F5:4 A5:4 | B5:4 A5:2 G5:2 D5:8v | E5:2 G5:2 B5:4 A5:2 G5:2 E5:4 | A5:12v G5:2 E5:2";
constexpr const char* kMelodyB2 = "C6:4 A5:2 F5:2 A5:2 C6:2 D6:4 | B5:4 G5:2 D5:2 G5:4 B5:4 | ~C6:4 B5:4 G5:2 E5:2 B4:4 | ~C5:6v B4:2 A4:8v_";
constexpr const char* kMelodyC1 = "D5:4 F5:4 A5:6 G5:2 | E5:8v C5:4 E5:4 | F5:4 E5:2 D5:2 C5:4 A4:4 | G#4:4 B4:4 ~E5:8v";
constexpr const char* kMelodyC2 = "A5:4 F5:2 D5:2 A5:4 D6:4 | C6:8v B5:2 A5:2 E5:4 | F5:2 A5:2 C6:4 B5:2 A5:2 F5:4 | E5:4 G#5:4 ~B5:8v";
constexpr const char* kMelodyRose = "C6:8v B5:4 A5:4 | G5:12v E5:4 | F5:8v E5:4 D5:4 | E5:16v";
constexpr const char* kMelodyOutro = "A5:6 G5:2 E5:8v | F5:4 A5:4 C6:8v | B5:6 A5:2 G5:4 D5:4 | E5:8v ~A5:8v";
constexpr const char* kMelodyFarewell = "E5:8 C5:8 | F5:8 A4:8 | D5:8 B4:8 | A4:16v";
constexpr const char* kMelodyLast = "A5:32v";

// All parts are mixed down by this factor: eight channels at the show's amplification must leave
// headroom below clipping.
constexpr double kMixLevel = 0.6;

struct Writer {
  XmPattern& p;
  XmCell& At(int row, int ch) {
    if (row < 0 || row >= p.rows) throw std::logic_error("row outside the pattern");
    return p.At(row, ch);
  }
  void Play(int row, int ch, int note, uint8_t instrument, int volume) {
    XmCell& c = At(row, ch);
    c.note = static_cast<uint8_t>(note + 1);
    c.instrument = instrument;
    c.volume = SetVolume(static_cast<int>(volume * kMixLevel + 0.5));
  }
  void Effect(int row, int ch, uint8_t effect, uint8_t param) {
    XmCell& c = At(row, ch);
    c.effect = effect;
    c.param = param;
  }
  void KeyOff(int row, int ch) {
    XmCell& c = At(row, ch);
    c.note = kXmKeyOff;
    c.instrument = 0;
    c.volume = 0;
  }
};

void WriteDrums(Writer& w, const Section& s) {
  const int drumRows = s.fill == Fill::Dropout ? s.rows - kBar : s.rows;
  const bool fillBar = s.fill != Fill::None || s.riser;
  for (int r0 = 0; r0 < drumRows; r0 += kBar) {
    const bool lastBar = r0 + kBar >= s.rows;
    const bool hats = !(s.crash && r0 == 0) && !(lastBar && s.riser);
    switch (s.drums) {
      case Drums::None: break;
      case Drums::Heartbeat:
        w.Play(r0, kKickCh, kKickNote, kDrums, 44);
        w.Play(r0 + 3, kKickCh, kKickNote, kDrums, 26);
        break;
      case Drums::Half:
        w.Play(r0, kKickCh, kKickNote, kDrums, 48);
        w.Play(r0 + 10, kKickCh, kKickNote, kDrums, 40);
        w.Play(r0 + 8, kSnareCh, kSnareNote, kDrums, 38);
        if (hats)
          for (int k = 0; k < kBar; k += 2) w.Play(r0 + k, kHatCh, kHatNote, kDrums, k % 4 ? 14 : 20);
        break;
      case Drums::Full:
      case Drums::Busy:
        for (int k = 0; k < kBar; k += 4) w.Play(r0 + k, kKickCh, kKickNote, kDrums, 48);
        w.Play(r0 + 4, kSnareCh, kSnareNote, kDrums, 38);
        w.Play(r0 + 12, kSnareCh, kSnareNote, kDrums, 38);
        if (s.drums == Drums::Busy && !(lastBar && fillBar)) {
          // A ghost snare that lands a little late, just before the next bar.
          w.Play(r0 + 15, kSnareCh, kSnareNote, kDrums, 14);
          w.Effect(r0 + 15, kSnareCh, kExtended, kNoteDelay | 3);
        }
        if (!hats) break;
        for (int k = 2; k < kBar; k += 4) w.Play(r0 + k, kHatCh, kHatNote, kDrums, 20);
        if (s.drums == Drums::Busy) {
          // Quiet, slightly brighter sixteenths between.
          for (int k = 1; k < kBar; k += 2) w.Play(r0 + k, kHatCh, kHatNote + 2, kDrums, 9);
          // An open hat on the last offbeat of every other bar, choked on the next downbeat.
          if ((r0 / kBar) % 2 == 1 && !lastBar) {
            w.Play(r0 + 14, kHatCh, N("G-4"), kCymbal, 18);
            w.KeyOff(r0 + 16, kHatCh);
            w.Effect(r0 + 16, kHatCh, kVolumeSlide, 0x08);
          }
        }
        break;
    }
  }
  if (s.crash) {
    w.Play(0, kHatCh, N("C-4"), kCymbal, 36);
    w.KeyOff(1, kHatCh);
  }
}

void WriteFill(Writer& w, const Section& s) {
  const int r0 = s.rows - kBar;
  switch (s.fill) {
    case Fill::None:
    case Fill::Dropout: break;
    case Fill::SnareRoll:
      for (int k = 0; k < 8; k += 2) w.Play(r0 + k, kSnareCh, kSnareNote, kDrums, 20 + 2 * k);
      for (int k = 8; k < 12; ++k) w.Play(r0 + k, kSnareCh, kSnareNote, kDrums, 30 + 2 * k);
      for (int k = 12; k < 16; ++k) {
        w.Play(r0 + k, kSnareCh, kSnareNote, kDrums, 40 + 5 * (k - 12) + 4);
        w.Effect(r0 + k, kSnareCh, kExtended, kRetrigger | (k < 14 ? 3 : 2));  // two, then three hits a row
      }
      break;
    case Fill::Toms: {
      constexpr int kToms[] = {N("A3"), N("A3"), N("F3"), N("F3"), N("D3"), N("D3"), N("A2"), N("A2")};
      for (int k = 0; k < 8; ++k) {
        w.Play(r0 + 8 + k, kSnareCh, kToms[k], kDrums, 40 + k);
        w.Effect(r0 + 8 + k, kSnareCh, kSetPanning, static_cast<uint8_t>(0xD0 - 0x14 * k));  // right to left
      }
      break;
    }
  }
  if (s.riser) {
    w.Play(r0, kHatCh, N("C-4"), kCymbal, 4);
    for (int k = 0; k < kBar; ++k) {
      w.Effect(r0 + k, kHatCh, kPortaUp, 0x03);
      if (k % 2 == 1) w.At(r0 + k, kHatCh).volume = kVolSlideUp | 1;
    }
  }
}

void WriteBass(Writer& w, const Section& s) {
  for (size_t b = 0; b < s.chords.size(); ++b) {
    const int r0 = static_cast<int>(b) * kBar;
    const int root = s.chords[b].bass;
    const bool glide = s.bassSlides && b > 0 && s.chords[b - 1].bass != root;
    switch (s.bass) {
      case Bass::None: break;
      case Bass::Long:
        w.Play(r0, kBassCh, root, kBass, 40);
        if (glide) {
          w.Effect(r0, kBassCh, kTonePorta, 0x10);
          for (int k = 1; k < 4; ++k) w.Effect(r0 + k, kBassCh, kTonePorta, 0x00);
        }
        break;
      case Bass::Eighths: {
        constexpr int kOctave[] = {0, 0, 12, 0, 0, 12, 0, 12};
        for (int k = 0; k < 8; ++k) {
          w.Play(r0 + 2 * k, kBassCh, root + kOctave[k], kBass, k == 0 ? 40 : 34);
          w.KeyOff(r0 + 2 * k + 1, kBassCh);
        }
        if (glide) {
          w.KeyOff(r0 - 1, kBassCh);
          w.Effect(r0, kBassCh, kTonePorta, 0x40);
        }
        break;
      }
      case Bass::Offbeat:
        for (int k = 0; k < kBar; k += 4) {
          w.Play(r0 + k + 2, kBassCh, root, kBass, 40);
          w.Play(r0 + k + 3, kBassCh, root + 12, kBass, 28);
          if (r0 + k + 4 < s.rows) w.KeyOff(r0 + k + 4, kBassCh);
        }
        break;
    }
  }
}

void WritePads(Writer& w, const Section& s) {
  if (s.pads == Pads::None) return;
  constexpr int kVolume = 22;
  for (size_t b = 0; b < s.chords.size(); ++b) {
    const int r0 = static_cast<int>(b) * kBar;
    const Chord& c = s.chords[b];
    if (b > 0 && s.chords[b - 1].padLow == c.padLow && s.chords[b - 1].padHigh == c.padHigh) continue;
    const int start = s.pads == Pads::Swell && b == 0 ? 6 : kVolume;
    w.Play(r0, kPadACh, c.padLow, kWarmPad, start);
    w.Play(r0, kPadBCh, c.padHigh, kHollowPad, start);
  }
  if (s.pads == Pads::Swell)  // two slides of five steps bring the chord up to its usual level
    for (int r : {2, 4})
      for (int ch : {kPadACh, kPadBCh}) w.At(r, ch).volume = kVolSlideUp | 1;
}

void WriteArp(Writer& w, const Section& s) {
  const int step = s.arp == Arp::Sparse ? 4 : s.arp == Arp::Eighths ? 2 : 1;
  for (size_t b = 0; b < s.chords.size(); ++b) {
    const Chord& c = s.chords[b];
    for (int k = 0; k < kBar; ++k) {
      const int row = static_cast<int>(b) * kBar + k;
      if (k % step == 0) w.Play(row, kArpCh, c.arpRoot, kPluck, (k / step) % 2 ? 16 : 24);
      // Between the notes of the eighths the sound swings left and right.
      else if (s.arp == Arp::Eighths) w.At(row, kArpCh).volume = static_cast<uint8_t>(kVolPanning | (k % 4 == 1 ? 5 : 10));
      w.Effect(row, kArpCh, kArpeggio, c.arpParam);
    }
  }
}

// The lead line; `ch`, `instrument`, `volume` and `delay` let the same line serve as its echo.
void WriteMelody(Writer& w, const Section& s, int ch, uint8_t instrument, int volume, int transpose, int delay,
                 uint8_t pan) {
  int row = delay;
  for (const MelodyNote& m : ParseMelody(s.melody, s.rows)) {
    for (int k = 0; k < m.rows && row + k < s.rows; ++k) {
      if (k == 0) {
        if (m.note < 0) {
          w.KeyOff(row, ch);
          continue;
        }
        w.Play(row, ch, m.note + transpose, instrument, volume);
        if (pan) w.Effect(row, ch, kSetPanning, pan);
        if (m.glide) w.Effect(row, ch, kTonePorta, 0x0C);
        continue;
      }
      if (m.glide && k < 3) w.Effect(row + k, ch, kTonePorta, 0x00);
      else if (m.fall && k >= m.rows - 3) w.Effect(row + k, ch, kPortaDown, 0x08);
      else if (m.vibrato && k >= 3) w.Effect(row + k, ch, kVibrato, k == 3 ? 0x53 : 0x00);
    }
    row += m.rows;
  }
}

void WriteEnding(Writer& w, const Section& s) {
  constexpr uint8_t kTempos[] = {132, 122, 110, 96, 84, 72};
  for (int k = 0; k < 6; ++k) w.Effect(8 + 4 * k, kKickCh, kSpeedTempo, kTempos[k]);
  for (int r = 12; r < s.rows; ++r)
    for (int ch : {kBassCh, kPadACh, kPadBCh, kArpCh, kLeadCh})
      if (w.At(r, ch).effect == 0 && w.At(r, ch).param == 0) w.Effect(r, ch, kVolumeSlide, 0x02);
}

XmPattern Build(const Section& s) {
  if (static_cast<int>(s.chords.size()) * kBar != s.rows) throw std::logic_error("a section needs one chord per bar");
  XmPattern p = MakePattern(static_cast<uint16_t>(s.rows), kSongChannels);
  Writer w{p};
  WriteDrums(w, s);
  WriteFill(w, s);
  WriteBass(w, s);
  WritePads(w, s);
  if (s.arp == Arp::Echo) WriteMelody(w, s, kArpCh, kLead, 16, s.transpose, 3, 0x50);
  else if (s.arp == Arp::Double) WriteMelody(w, s, kArpCh, kPluck, 22, s.transpose + 12, 0, 0);
  else if (s.arp != Arp::None) WriteArp(w, s);
  if (s.melody) WriteMelody(w, s, kLeadCh, kLead, 36, s.transpose, 0, 0);
  if (s.ending) WriteEnding(w, s);
  return p;
}

// The order list, one section per entry; the comments name the scene that the entry starts.
std::vector<Section> Arrangement() {
  const std::vector<Chord> a = {kAm, kF, kC, kG}, b = {kF, kG, kEm, kAm}, c = {kDm, kAm, kF, kE};
  const std::vector<Chord> rose = {kFmaj7, kEm7, kDm7, kE}, outro = {kAm, kF, kG, kAm};
  std::vector<Section> s(kSongOrders);
  // 0: logo. A chord swells out of silence.
  s[0] = {32, {kAm, kAm}, Drums::None, Bass::Long, Pads::Swell, Arp::Sparse, nullptr, 0, false};
  // 1: "presents". A heartbeat, and a riser into the title.
  s[1] = {32, {kF, kG}, Drums::Heartbeat, Bass::Long, Pads::Hold, Arp::Eighths, nullptr, 0, false, true};
  // 2, 3: the title slides in; the groove starts, then builds.
  s[2] = {64, a, Drums::Half, Bass::Eighths, Pads::Hold, Arp::Eighths};
  s[3] = {64, a, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Sixteenths, nullptr, 0, false, true, false, Fill::SnareRoll};
  // 4..9: twin flames.
  s[4] = {64, a, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyA1};
  s[5] = {64, a, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyA2, 0, false};
  s[6] = {64, b, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyB1};
  s[7] = {64, b, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyB2, 0, false, false, false, Fill::Toms};
  s[8] = {64, a, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Sixteenths, kMelodyA1};
  s[9] = {64, a, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Sixteenths, kMelodyA2, 0, false, true, false, Fill::SnareRoll};
  // 10..13: the tunnel.
  s[10] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Sixteenths, nullptr, 0, true, false, true};
  s[11] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyC1, 0, false, false, true};
  s[12] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyC2, 0, true, false, true};
  s[13] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Sixteenths, kMelodyC1, 0, false, true, true, Fill::SnareRoll};
  // 14..17: the wireframe. Half time, the lead an octave down with its echo.
  s[14] = {64, a, Drums::Half, Bass::Long, Pads::Hold, Arp::Echo, kMelodyA1, -12, true, false, true};
  s[15] = {64, a, Drums::Half, Bass::Long, Pads::Hold, Arp::Echo, kMelodyA2, -12, false, false, true};
  s[16] = {64, b, Drums::Half, Bass::Offbeat, Pads::Hold, Arp::Eighths, kMelodyB1};
  s[17] = {64, b, Drums::Half, Bass::Offbeat, Pads::Hold, Arp::Eighths, kMelodyB2, 0, false, true, false, Fill::Dropout};
  // 18: the rose. No drums; pads, a soft bass and the lead with its echo.
  s[18] = {64, rose, Drums::None, Bass::Long, Pads::Hold, Arp::Echo, kMelodyRose, 0, false};
  // 19..22: the starfield. The beat returns and builds.
  s[19] = {64, a, Drums::Heartbeat, Bass::Offbeat, Pads::Hold, Arp::Sixteenths, nullptr, 0, false, true, false, Fill::SnareRoll};
  s[20] = {64, a, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyA1};
  s[21] = {64, a, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyA2, 0, false};
  s[22] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Sixteenths, kMelodyC1, 0, false, true, true, Fill::SnareRoll};
  // 23, 24: the twin dot balls.
  s[23] = {64, b, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Eighths, kMelodyB1};
  s[24] = {64, b, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Eighths, kMelodyB2, 0, false, false, false, Fill::Toms};
  // 25, 26: the dot sphere.
  s[25] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Sixteenths, kMelodyC1, 0, true, false, true};
  s[26] = {64, c, Drums::Busy, Bass::Eighths, Pads::Hold, Arp::Sixteenths, kMelodyC2, 0, false, true, true, Fill::SnareRoll};
  // 27, 28: the morphing dots. The lead doubled an octave up by the pluck.
  s[27] = {64, a, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Double, kMelodyA1};
  s[28] = {64, a, Drums::Busy, Bass::Offbeat, Pads::Hold, Arp::Double, kMelodyA2, 0, false, true, false, Fill::SnareRoll};
  // 29, 30: the greetings.
  s[29] = {64, outro, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Eighths, kMelodyOutro};
  s[30] = {64, outro, Drums::Full, Bass::Eighths, Pads::Hold, Arp::Double, kMelodyOutro, 0, false, false, false, Fill::Toms};
  // 31, 32: the farewell, calmer.
  s[31] = {64, outro, Drums::Half, Bass::Long, Pads::Hold, Arp::Eighths, kMelodyFarewell};
  s[32] = {64, outro, Drums::Half, Bass::Long, Pads::Hold, Arp::Sparse, kMelodyFarewell, 0, false, false, false, Fill::Dropout};
  // 33: the end. The last chord, slowing down and fading away.
  s[33] = {32, {kAm, kAm}, Drums::None, Bass::Long, Pads::Hold, Arp::Sparse, kMelodyLast, 0, true};
  s[33].ending = true;
  return s;
}

}  // namespace

XmModule MakeSong() {
  XmModule m;
  m.name = "quorv - zeltaron";
  m.channels = kSongChannels;
  m.linearFrequencies = true;
  m.speed = kSpeed;
  m.tempo = kTempo;
  m.instruments = MakeInstruments();
  for (const Section& s : Arrangement()) {
    XmPattern p = Build(s);
    size_t index = 0;
    while (index < m.patterns.size()) {
      const XmPattern& q = m.patterns[index];
      if (q.rows == p.rows && std::equal(q.cells.begin(), q.cells.end(), p.cells.begin(), [](const XmCell& x, const XmCell& y) {
            return x.note == y.note && x.instrument == y.instrument && x.volume == y.volume && x.effect == y.effect && x.param == y.param;
          }))
        break;
      ++index;
    }
    if (index == m.patterns.size()) m.patterns.push_back(std::move(p));
    m.orders.push_back(static_cast<uint8_t>(index));
  }
  return m;
}

double SongSeconds(const XmModule& module) {
  int speed = module.speed, tempo = module.tempo;
  double seconds = 0.0;
  for (uint8_t order : module.orders) {
    const XmPattern& p = module.patterns.at(order);
    for (int row = 0; row < p.rows; ++row) {
      for (int ch = 0; ch < p.channels; ++ch) {
        const XmCell& c = p.At(row, ch);
        if (c.effect != kSpeedTempo || c.param == 0) continue;
        if (c.param < 32) speed = c.param;
        else tempo = c.param;
      }
      seconds += speed * 2.5 / tempo;
    }
  }
  return seconds;
}

}  // namespace mkassets
