// The benchmark suite: the library and drawing against plain fills of the same page in
// the same run, reported as ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cdlib/cdaudio.h"
#include "host/disc/open_disc.h"
#include "host/machine/machine.h"
#include "platform/audio/render.h"
#include "platform/cdrom/disc.h"
#include "player/cdaudio_main.h"
#include "screen/display.h"
#include "screen/panel.h"

namespace {

class Idle final : public platform::HostPort {
 public:
  void KeyboardPoll() override {}
};

class NoShell final : public platform::ShellLauncher {
 public:
  platform::ShellOutcome Run(std::string_view, std::string_view) override { return platform::ShellOutcome::Ran; }
};

// A machine with a disc of `tracks` tracks, the program's libraries attached.
struct Bench {
  explicit Bench(int tracks) {
    std::vector<platform::TrackSpec> specs(static_cast<std::size_t>(tracks), platform::TrackSpec{75 * 30});
    disc = std::make_unique<platform::TocDisc>(platform::MakeToc(specs));
    machine = std::make_unique<host::Machine>(clock, disc.get(), true);
    machine->Attach(shell, idle);
    std::uint16_t count = 0;
    cdlib::CdInit(count);
  }
  platform::ManualClock clock;
  std::unique_ptr<platform::TocDisc> disc;
  std::unique_ptr<host::Machine> machine;
  Idle idle;
  NoShell shell;
};

// The baseline: a plain fill of a page of width x height bytes.
void BM_FillPage(benchmark::State& state) {
  std::vector<std::uint8_t> page(static_cast<std::size_t>(state.range(0) * state.range(1)));
  std::uint8_t c = 0;
  for (auto _ : state) {
    std::memset(page.data(), ++c, page.size());
    benchmark::DoNotOptimize(page.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillPage)->Args({640, 480})->Args({320, 200});

// One pass of the command loop with no key: the readout refresh and an empty poll.
void BM_LoopPass(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)));
  screen::DrawControlPanel();
  cdlib::CdPlay(1, 0, -1);
  for (auto _ : state) {
    player::RefreshReadout();
    benchmark::DoNotOptimize(screen::PollKey());
    b.clock.Advance(std::chrono::milliseconds(1));
  }
}
BENCHMARK(BM_LoopPass)->Arg(1)->Arg(12)->Arg(99);

void BM_DrawControlPanel(benchmark::State& state) {
  Bench b(12);
  for (auto _ : state) screen::DrawControlPanel();
}
BENCHMARK(BM_DrawControlPanel);

void BM_SaverFrame(benchmark::State& state) {
  Bench b(12);
  screen::SetScreenMode(7, 1, 0);
  const auto angle = static_cast<std::int16_t>(state.range(0));
  for (auto _ : state) screen::DrawScreenSaverFrame(angle);
}
BENCHMARK(BM_SaverFrame)->DenseRange(0, 345, 15);

// The largest face of the box: the blue square, painted again and again.
void BM_PaintFrontFace(benchmark::State& state) {
  Bench b(12);
  screen::SetScreenMode(7, 0, 0);
  screen::ClearScreen();
  screen::DrawMacro("BR30 BU25 C1 R54 U45 L54 D45 BE20");
  std::uint8_t fill = 2;
  for (auto _ : state) {
    fill = fill == 2 ? 3 : 2;  // alternate so that every paint changes the whole face
    const char macro[] = {'P', static_cast<char>('0' + fill), ',', '1', 0};
    screen::DrawMacro(macro);
  }
}
BENCHMARK(BM_PaintFrontFace);

// One second of sound as the sound card asks for it (1024 samples a callback) while a
// disc of twelve tracks plays, its frames read as silence: the renderer's own share of
// the sound thread.
void BM_RenderSecond(benchmark::State& state) {
  const platform::TocDisc disc(platform::MakeToc(std::vector<platform::TrackSpec>(12, platform::TrackSpec{75 * 300})));
  platform::PlayState play;
  play.audio = platform::Audio::Playing;
  play.position = 150;
  play.rangeEnd = disc.Toc().leadOut;
  platform::Renderer renderer;
  std::vector<std::int16_t> out(2 * 1024);
  std::uint64_t first = 0;
  for (auto _ : state) {
    for (std::uint64_t done = 0; done < platform::kSampleRate; done += 1024) {
      benchmark::DoNotOptimize(renderer.Render(disc, play, first, out));
      first += 1024;
    }
  }
}
BENCHMARK(BM_RenderSecond);

// Reads the disc of `path` a second (75 frames) an iteration, as the drive reads it,
// wrapping round at its end.
void ReadSecondsOf(benchmark::State& state, const std::string& path) {
  const auto disc = host::OpenDisc(path).disc;
  platform::Sector sector{};
  std::uint32_t frame = 150;
  for (auto _ : state) {
    for (int i = 0; i < 75; ++i) {
      disc->ReadAudio(frame, sector);
      frame = frame + 1 < disc->Toc().leadOut ? frame + 1 : 150;
    }
    benchmark::DoNotOptimize(sector);
  }
}

// One second of a file's audio read as the drive reads it (75 frames, through the
// read-ahead): CD audio as it stands, against 48 and 96 kHz 24-bit audio converted.
void BM_SecondOfAudio(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const std::string path = "/tmp/cdaudio-bench-" + std::to_string(getpid()) + "-" + std::to_string(rate) + ".wav";
  {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (rate == 44100 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<double> samples(static_cast<std::size_t>(rate) * 2 * 20);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3 * std::sin(static_cast<double>(i) * 0.01);
    sf_writef_double(f, samples.data(), rate * 20);
    sf_close(f);
  }
  ReadSecondsOf(state, path);
  std::remove(path.c_str());
}
BENCHMARK(BM_SecondOfAudio)->Arg(44100)->Arg(48000)->Arg(96000)->UseRealTime();

// One second of a compressed file's audio read as the drive reads it, per format, each
// made by ffmpeg from the same 20 s of CD audio: what decoding costs against
// BM_SecondOfAudio/44100, which only copies.
void BM_SecondOfFormat(benchmark::State& state) {
  struct Format {
    const char* name;
    const char* args;
  };
  static const Format kFormats[] = {{"flac", "-c:a flac"},         {"mp3", "-c:a libmp3lame -b:a 192k"},
                                    {"m4a", "-c:a aac -b:a 192k"}, {"opus", "-c:a libopus"},
                                    {"wv", "-c:a wavpack"},        {"ogg", "-c:a libvorbis"}};
  const Format& format = kFormats[state.range(0)];
  state.SetLabel(format.name);
  const std::string base = "/tmp/cdaudio-bench-" + std::to_string(getpid()) + "-format";
  const std::string wav = base + ".wav", file = base + "." + format.name;
  {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
    std::vector<double> samples(44100 * 2 * 20);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.3 * std::sin(static_cast<double>(i) * 0.01);
    sf_writef_double(f, samples.data(), 44100 * 20);
    sf_close(f);
  }
  const std::string encode = "ffmpeg -nostdin -loglevel error -y -i " + wav + " " + format.args + " " + file;
  if (std::system(encode.c_str()) != 0) {
    state.SkipWithError("ffmpeg could not make the file");
    std::remove(wav.c_str());
    return;
  }
  ReadSecondsOf(state, file);
  std::remove(wav.c_str());
  std::remove(file.c_str());
}
BENCHMARK(BM_SecondOfFormat)->DenseRange(0, 5)->UseRealTime();

// Collects each benchmark's time per iteration for the ratio table: the median of the
// repetitions when there are several, else the one run.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> nanoseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median" : !medians_.contains(name)) {
        nanoseconds[name] = r.GetAdjustedRealTime();
        if (r.run_type == Run::RT_Aggregate) medians_.insert(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  const auto& t = collector.nanoseconds;
  const auto at = [&](const std::string& name) {
    const auto it = t.find(name);
    return it == t.end() ? 0.0 : it->second;
  };
  const double fill640 = at("BM_FillPage/640/480");
  const double fill320 = at("BM_FillPage/320/200");
  double worstFrame = 0;
  for (const auto& [name, ns] : t) {
    if (name.rfind("BM_SaverFrame/", 0) == 0) worstFrame = std::max(worstFrame, ns);
  }
  struct Row {
    const char* what;
    double ns;
    double base;
    const char* baseName;
    double target;
  };
  const Row rows[] = {
      {"loop pass, 1 track", at("BM_LoopPass/1"), fill640, "640x480 fills", 1},
      {"loop pass, 12 tracks", at("BM_LoopPass/12"), fill640, "640x480 fills", 1},
      {"loop pass, 99 tracks", at("BM_LoopPass/99"), fill640, "640x480 fills", 4},
      {"DrawControlPanel", at("BM_DrawControlPanel"), fill640, "640x480 fills", 3},
      {"saver frame, worst angle", worstFrame, fill320, "320x200 fills", 6},
      {"paint of the front face", at("BM_PaintFrontFace"), fill320, "320x200 fills", 0},
      {"1 s of 48 kHz converted", at("BM_SecondOfAudio/48000/real_time"), at("BM_SecondOfAudio/44100/real_time"),
       "1 s of CD audio", 0},
      {"1 s of 96 kHz converted", at("BM_SecondOfAudio/96000/real_time"), at("BM_SecondOfAudio/44100/real_time"),
       "1 s of CD audio", 0},
  };
  std::cout << "\n"
            << std::left << std::setw(28) << "what" << std::right << std::setw(12) << "time (us)" << std::setw(10)
            << "ratio"
            << "  " << std::left << std::setw(15) << "of"
            << "target\n";
  for (const Row& r : rows) {
    if (r.ns <= 0 || r.base <= 0) continue;
    std::cout << std::left << std::setw(28) << r.what << std::right << std::setw(12) << std::fixed
              << std::setprecision(2) << r.ns / 1000 << std::setw(10) << r.ns / r.base << "  " << std::left
              << std::setw(15) << r.baseName;
    if (r.target > 0) std::cout << "<= " << std::setprecision(0) << r.target;
    std::cout << "\n";
  }
  if (const double ns = at("BM_SecondOfAudio/48000/real_time"); ns > 0) {
    std::cout << "converting 48 kHz audio takes " << std::setprecision(2) << ns / 1e7
              << " % of a core (the time per second of audio)\n";
  }
  benchmark::Shutdown();
  return 0;
}
