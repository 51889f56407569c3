// The demo disc's music: for every track a short piece (a chord progression, a bass line
// and a melody that repeats every eight bars) synthesized from the sample's position, so
// that any frame can be made on demand, the same every time.
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/bytes.h"
#include "platform/cdrom/disc.h"

namespace platform {
namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Piece {
  double bpm;
  int root;  // MIDI note of the key's tonic
  bool minor;
  int progression;  // which of the progressions below
};

// Twelve pieces, one a track.
// clang-format off
constexpr std::array<Piece, 12> kPieces = {{
    {104, 60, false, 0}, {92, 57, true, 1},  {120, 62, false, 2}, {76, 55, false, 3},
    {132, 64, true, 0},  {88, 59, false, 1}, {112, 53, false, 2}, {70, 58, true, 3},
    {126, 61, false, 0}, {96, 56, true, 2},  {108, 63, false, 1}, {84, 60, true, 3},
}};
// clang-format on

// Chords as scale degrees (0 = I), four bars each.
constexpr std::array<std::array<int, 4>, 4> kProgressions = {{
    {0, 4, 5, 3},  // I V vi IV
    {5, 3, 0, 4},  // vi IV I V
    {0, 5, 3, 4},  // I vi IV V
    {1, 4, 0, 5},  // ii V I vi
}};

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

double Frequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

int ScaleNote(const Piece& p, int degree) {
  const auto& scale = p.minor ? kMinor : kMajor;
  const int octave = degree >= 0 ? degree / 7 : (degree - 6) / 7;
  const int step = degree - octave * 7;
  return p.root + 12 * octave + scale[static_cast<std::size_t>(step)];
}

// A small deterministic hash for the melody's choices.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// A plucked voice: a few harmonics under a quick attack and an exponential decay.
double Voice(double frequency, double t, double decay) {
  if (t < 0) return 0;
  const double envelope = std::min(1.0, t * 200.0) * std::exp(-t * decay);
  const double phase = kTwoPi * frequency * t;
  return envelope * (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase));
}

struct StereoSample {
  double left;
  double right;
};

StereoSample Sample(int track, std::uint64_t n, std::uint64_t trackSamples) {
  const Piece& p = kPieces[static_cast<std::size_t>((track - 1) % 12)];
  const double t = static_cast<double>(n) / kSampleRate;
  const double beat = t * p.bpm / 60.0;
  const double beatLength = 60.0 / p.bpm;
  const int bar = static_cast<int>(beat / 4);
  const int chordDegree = kProgressions[static_cast<std::size_t>(p.progression)][static_cast<std::size_t>(bar % 4)];

  // Bass: the chord's root on every beat, an octave and a half down.
  const int beatIndex = static_cast<int>(beat);
  const double sinceBeat = (beat - beatIndex) * beatLength;
  const int bassNote = ScaleNote(p, chordDegree) - 24 + ((beatIndex % 4 == 2) ? 7 : 0);
  const double bass = Voice(Frequency(bassNote), sinceBeat, 3.0);

  // Pad: the chord's three notes, held softly through the bar.
  const double sinceBar = (beat - bar * 4) * beatLength;
  double pad = 0;
  for (const int third : {0, 2, 4}) {
    pad +=
        std::sin(kTwoPi * Frequency(ScaleNote(p, chordDegree + third) - 12) * t) * std::min(1.0, sinceBar * 4) * 0.12;
  }

  // Melody: eighth notes chosen among the chord's notes and their neighbours, with rests;
  // the choice repeats every eight bars.
  const int eighth = static_cast<int>(beat * 2);
  const double sinceEighth = (beat * 2 - eighth) * beatLength / 2;
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(track), static_cast<std::uint32_t>(eighth % 64));
  double melody = 0;
  if (h % 5 != 0) {
    const int offsets[] = {0, 2, 4, 7, 1, 4, 2, 5};
    const int degree = chordDegree + offsets[h % 8] + 7;
    melody = Voice(Frequency(ScaleNote(p, degree)), sinceEighth, 5.0);
  }

  // Fade in over the first second and out over the last two, so tracks join cleanly.
  const double total = static_cast<double>(trackSamples) / kSampleRate;
  const double fade = std::min({1.0, t, std::max(0.0, (total - t) / 2.0)});
  return {fade * (0.55 * melody + 0.45 * bass + pad), fade * (0.35 * melody + 0.6 * bass + pad)};
}

std::int16_t ToPcm(double v) {
  const double scaled = std::clamp(v * 0.32, -1.0, 1.0) * 32767.0;
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

bool DemoDisc::ReadAudio(std::uint32_t frame, Sector& out) const {
  out.fill(0);
  const int number = toc_.TrackAt(frame);
  const TrackEntry* track = toc_.Track(number);
  if (track == nullptr || frame < track->start || frame >= toc_.leadOut) return true;
  const std::uint32_t end =
      number < toc_.lastTrack ? toc_.tracks[static_cast<std::size_t>(number)].start : toc_.leadOut;
  const std::uint64_t first = static_cast<std::uint64_t>(frame - track->start) * kSamplesPerFrame;
  const std::uint64_t trackSamples = static_cast<std::uint64_t>(end - track->start) * kSamplesPerFrame;
  for (std::uint32_t i = 0; i < kSamplesPerFrame; ++i) {
    const StereoSample s = Sample(number, first + i, trackSamples);
    Put16(out, i * 4, static_cast<std::uint16_t>(ToPcm(s.left)));
    Put16(out, i * 4 + 2, static_cast<std::uint16_t>(ToPcm(s.right)));
  }
  return true;
}

}  // namespace platform
