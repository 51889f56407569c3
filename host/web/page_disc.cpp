#include "host/web/page_disc.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "host/common/text.h"

// clang-format off
EM_JS(int, page_discs_waiting, (), { return Module.cdDiscsWaiting(); });
// Takes the next disc of the changer to load; the number of its files. (Its folder's name
// is no album title, natively neither.)
EM_JS(int, page_disc_begin, (), { return Module.cdDiscBegin().files.length; });
// File `i` of that disc: its path within the disc into `path`; its id.
EM_JS(int, page_disc_file, (int i, char* path, int size), {
  const file = Module.cdDiscFile(i);
  stringToUTF8(file.path, path, size);
  return file.id;
});
// The samples at 44 100 Hz the browser decodes of a file; -1 when it decodes none.
EM_ASYNC_JS(double, page_probe, (int id), { return await Module.cdProbe(id); });
// Tells the page which files the disc in the drive plays, in order.
EM_JS(void, page_disc_playing, (const int* ids, int count), {
  Module.cdDiscPlaying(Array.from(HEAP32.subarray(ids >> 2, (ids >> 2) + count)));
});
EM_JS(int, page_read_audio, (int id, double first, std::int16_t* out), {
  return Module.cdReadAudio(id, first, HEAP16.subarray(out >> 1, (out >> 1) + 588 * 2)) ? 1 : 0;
});
// clang-format on

namespace host {
bool PageDisc::ReadAudio(std::uint32_t frame, platform::Sector& out) const {
  out.fill(0);
  const Segment* s = SegmentAt(layout_.segments, frame);
  if (s == nullptr || s->file < 0) return true;  // silence
  std::array<std::int16_t, platform::kSamplesPerFrame * 2> samples{};
  const std::uint64_t first = std::uint64_t{s->offset + (frame - s->start)} * platform::kSamplesPerFrame;
  if (page_read_audio(files_[static_cast<std::size_t>(s->file)], static_cast<double>(first), samples.data()) == 0) {
    return false;  // not decoded yet: silence, as a read-ahead not yet in
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    out[i * 2] = static_cast<std::uint8_t>(v & 0xFF);
    out[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return true;
}

int PageDiscsWaiting() { return page_discs_waiting(); }

std::optional<LoadedDisc> LoadPageDisc() {
  std::array<char, 1024> text{};
  const int count = page_disc_begin();
  LoadedDisc loaded;
  struct File {
    std::string name;
    int id;
  };
  std::vector<File> files;
  for (int i = 0; i < count; ++i) {
    const int id = page_disc_file(i, text.data(), static_cast<int>(text.size()));
    const std::string name = text.data();
    const std::string ext = ExtensionOf(name);
    if (name.empty() || name.front() == '.' || SkippedExtension(ext)) continue;
    files.push_back(File{name, id});
  }
  // In natural order, each file put in its place as it comes: a disc's few files do not
  // call for a general sort's code in the page.
  std::vector<File> sorted;
  for (File& f : files) {
    const auto at = std::upper_bound(sorted.begin(), sorted.end(), f,
                                     [](const File& a, const File& b) { return NaturalLess(a.name, b.name); });
    sorted.insert(at, std::move(f));
  }
  files = std::move(sorted);
  TrackLayout layout;
  std::vector<int> ids;
  for (const File& f : files) {
    if (layout.full()) break;
    const double samples = page_probe(f.id);
    if (samples <= 0) {
      std::fputs(("cdaudio: " + Shown(f.name) + ": not an audio file the browser can decode (skipped)\n").c_str(),
                 stderr);
      continue;
    }
    // A length past any disc is cut by the layout; the samples a page can hold fit 53 bits.
    const auto frames =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(FramesOf(static_cast<std::uint64_t>(samples)), kDiscEnd));
    if (layout.Place(frames) == TrackLayout::Placed::Full) break;
    ids.push_back(f.id);
    loaded.titles.tracks.push_back(TrackTitle{TitleText(StemOf(f.name)), {}});
  }
  if (ids.empty()) return std::nullopt;
  page_disc_playing(ids.data(), static_cast<int>(ids.size()));
  loaded.disc = std::make_unique<PageDisc>(std::move(layout).Finish(), std::move(ids));
  return loaded;
}

}  // namespace host
