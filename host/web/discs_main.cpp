// The page's discs module: its changer, and how the files given to the page become a
// disc, by the same changer and planner as the native player's (page_files.h), built apart from the player and loaded
// only when the page is given files, so that the player stays small. What only the
// browser can tell (a file's bytes, its decoded length) the planner asks of the page and
// waits for (Asyncify): one plan, each question asked once.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "host/disc/identity/disc_ids.h"
#include "host/disc/lookup/answers.h"
#include "host/disc/pcm/stereo_mix.h"
#include "host/disc/pcm/stream_heads.h"
#include "host/web/page_files.h"
#include "host/web/plan_text.h"

namespace {

// Bytes the page wrote into the module's memory: a 32-bit little-endian length, then as
// many bytes, again and again; freed once read.
class Written {
 public:
  explicit Written(std::uint8_t* at) : at_(at) {}
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
  ~Written() { std::free(at_); }
  std::string Next() {
    const std::uint32_t size = std::uint32_t{at_[read_]} | std::uint32_t{at_[read_ + 1]} << 8 |
                               std::uint32_t{at_[read_ + 2]} << 16 | std::uint32_t{at_[read_ + 3]} << 24;
    std::string bytes(reinterpret_cast<const char*>(at_ + read_ + 4), size);
    read_ += 4 + std::size_t{size};
    return bytes;
  }

 private:
  std::uint8_t* at_;
  std::size_t read_ = 0;
};

// clang-format off
// The page answers through Module.discsAsk(what, ids, number): bytes as Written reads them,
// or a number.
EM_ASYNC_JS(std::uint8_t*, page_bytes, (const char* what, const int* ids, int count, double number), {
  return await Module.discsAsk(UTF8ToString(what), Array.from(HEAP32.subarray(ids >> 2, (ids >> 2) + count)), number);
});
EM_ASYNC_JS(double, page_number, (const char* what, int id, double number), {
  return await Module.discsAsk(UTF8ToString(what), [id], number);
});
EM_JS(void, page_say, (const char* line), { Module.discsSay(UTF8ToString(line)); });
// clang-format on

class PageBrowser final : public host::Browser {
 public:
  std::string Text(int id, std::size_t most) override {
    Written written(page_bytes("text", &id, 1, static_cast<double>(most)));
    return written.Next();
  }
  std::vector<std::pair<std::string, std::string>> Ends(std::span<const int> ids, std::size_t bytes) override {
    Written written(page_bytes("ends", ids.data(), static_cast<int>(ids.size()), static_cast<double>(bytes)));
    std::vector<std::pair<std::string, std::string>> ends;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string head = written.Next();
      ends.emplace_back(std::move(head), written.Next());
    }
    return ends;
  }
  void Decode(std::span<const int> ids) override {
    std::free(page_bytes("decode", ids.data(), static_cast<int>(ids.size()), 0));
  }
  std::optional<std::uint64_t> Samples(int id) override {
    const double samples = page_number("samples", id, 0);
    if (samples < 0) return std::nullopt;
    return static_cast<std::uint64_t>(samples);
  }
  std::uint64_t RawBytes(int id, bool bigEndian) override {
    return static_cast<std::uint64_t>(page_number("raw", id, bigEndian ? 1 : 0));
  }
  void Say(const std::string& line) override { page_say(line.c_str()); }
};

// What the page gives, file by file, until it is given as one (discs_give).
std::vector<host::GivenFile>& pending() {
  static std::vector<host::GivenFile> files;
  return files;
}

host::GivenDiscs& changer() {
  static host::GivenDiscs discs;
  return discs;
}

std::string& answer() {
  static std::string text;
  return text;
}

}  // namespace

extern "C" {

// A file of what is being given: its page's id, its path (below the folder dropped,
// whose name it begins with), its size in bytes.
EMSCRIPTEN_KEEPALIVE void discs_file(int id, const char* path, double size) {
  pending().push_back(host::GivenFile{path, id, static_cast<std::uint64_t>(size)});
}

// The files since the last given as one: the folder `name` dropped, or files chosen
// together (`loose`). Its discs join the changer; the first of them goes in next.
EMSCRIPTEN_KEEPALIVE void discs_give(const char* name, int loose) {
  changer().Give(name, std::move(pending()), loose != 0);
  pending().clear();
}

// The next disc of the changer that plays (plan_text.h), "none" when none does. What the
// listener is told goes to Module.discsSay as it comes.
EMSCRIPTEN_KEEPALIVE const char* discs_next() {
  PageBrowser browser;
  const std::optional<host::PlannedDisc> planned = changer().Next(browser);
  answer() = planned ? host::PlanText(*planned) : std::string("none\n");
  // A disc that names nothing of itself: its table, as MusicBrainz is asked by it, for the
  // page to look it up when the person lets it.
  if (planned && host::HasNoTitles(planned->titles)) {
    if (const std::optional<host::DiscIds> table = host::DiscTableOf(planned->layout.toc))
      answer() += "lookup " + host::MusicBrainzToc(*table, ' ') + "\n";
  }
  return answer().c_str();
}

// The disc a plan (plan_text.h) lays out, titled by MusicBrainz's answer (JSON) for it,
// by its disc ID: the plan again with the release's titles when they are taken, else
// "none " and why not.
EMSCRIPTEN_KEEPALIVE const char* discs_musicbrainz(const char* plan, const char* id, const char* json) {
  std::optional<host::PlannedDisc> disc = host::ParsePlan(plan);
  std::optional<host::DiscIds> ids = disc ? host::DiscTableOf(disc->layout.toc) : std::nullopt;
  std::string why = "the disc's plan is not one";
  std::optional<host::FoundTitles> found;
  if (ids) {
    ids->musicBrainz = id;
    found = host::FromMusicBrainz(json, *ids, why);
  }
  if (!found) {
    answer() = "none " + why + "\n";
    return answer().c_str();
  }
  disc->titles.album = found->titles.album;
  disc->titles.performer = found->titles.performer;
  disc->titles.tracks = found->titles.tracks;
  answer() = host::PlanText(*disc);
  return answer().c_str();
}

// `length` samples of each of `channels` planar floats, as the browser decoded them,
// mixed to the CD's stereo as natively, into `out` as interleaved 16-bit samples.
EMSCRIPTEN_KEEPALIVE void discs_stereo(const float* planar, int channels, int length, std::int16_t* out) {
  const auto n = static_cast<std::size_t>(length);
  host::MixToStereo16(host::MixFor(host::DefaultPlaces(channels)),
                      std::span(planar, n * static_cast<std::size_t>(channels)), n, std::span(out, n * 2),
                      host::BrowserFloatTo16);
}

// A FLAC stream's STREAMINFO: 1 with its rate, total samples and block size in `info` and
// the header of a stretch in `header` (42 bytes); 0 for no FLAC stream.
EMSCRIPTEN_KEEPALIVE int discs_flac_stream(const char* head, int size, double* info, std::uint8_t* header) {
  const auto stream = host::FlacStreamOf(std::string_view(head, static_cast<std::size_t>(size)));
  if (!stream) return 0;
  info[0] = stream->rate;
  info[1] = static_cast<double>(stream->total);
  info[2] = stream->fixedBlock;
  std::copy(stream->header.begin(), stream->header.end(), header);
  return 1;
}

// The first frame header in the bytes whose first sample lies before `total`: its place,
// its sample in `sample`; -1 for none.
EMSCRIPTEN_KEEPALIVE int discs_flac_frame(const char* bytes, int size, double fixedBlock, double total,
                                          double* sample) {
  const std::string_view b(bytes, static_cast<std::size_t>(size));
  for (std::size_t at = 0; at < b.size(); ++at) {
    const auto frame = host::FlacFrameAt(b, at, static_cast<std::uint32_t>(fixedBlock));
    if (frame && static_cast<double>(frame->first) < total) {
      *sample = static_cast<double>(frame->first);
      return static_cast<int>(at);
    }
  }
  return -1;
}

// Where a FLAC file of `fileSize` bytes, whose head this is, has its frames; -1 nowhere,
// -2 past the head.
EMSCRIPTEN_KEEPALIVE double discs_flac_frames_at(const char* head, int size, double fileSize) {
  const host::InFile found =
      host::FlacFramesAt(std::string_view(head, static_cast<std::size_t>(size)), static_cast<std::uint64_t>(fileSize));
  return found.result == host::InFile::Result::Found      ? static_cast<double>(found.offset)
         : found.result == host::InFile::Result::NeedMore ? -2
                                                          : -1;
}

// Where a WAV file of CD audio of `fileSize` bytes, whose head this is, has its sound: 1
// with its data chunk's offset and end in `place`; 0 for another file; -2 past the head.
EMSCRIPTEN_KEEPALIVE int discs_cd_wav(const char* head, int size, double fileSize, double* place) {
  const host::InFile found =
      host::CdWavData(std::string_view(head, static_cast<std::size_t>(size)), static_cast<std::uint64_t>(fileSize));
  if (found.result == host::InFile::Result::NeedMore) return -2;
  if (found.result == host::InFile::Result::None) return 0;
  place[0] = static_cast<double>(found.offset);
  place[1] = static_cast<double>(found.end);
  return 1;
}

}  // extern "C"
