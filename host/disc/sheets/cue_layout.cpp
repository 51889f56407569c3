// A sheet laid out as a drive reports its disc: pure, from the sheet's lines and the
// lengths of its files.
#include <algorithm>

#include "host/common/decimal.h"
#include "host/common/errors.h"
#include "host/disc/sheets/cue_layout.h"

namespace host {
namespace {

// The disc being laid out: segments appended at `at`, the disc's next frame.
struct Laying {
  std::span<const std::uint32_t> base;  // where each FILE starts in the stream; last: its end
  FilesLayout out;
  std::uint32_t at = platform::kProgramAreaStart;

  // The stream's frames [from, to), file by file.
  void Copy(std::uint32_t from, std::uint32_t to) {
    for (std::size_t f = 0; f + 1 < base.size() && from < to; ++f) {
      if (from >= base[f + 1]) continue;
      const std::uint32_t end = std::min(to, base[f + 1]);
      out.segments.push_back(Segment{at, end - from, static_cast<int>(f), from - base[f]});
      at += end - from;
      from = end;
    }
  }
  void Silence(std::uint32_t frames) {
    if (frames > 0) out.segments.push_back(Segment{at, frames, -1, 0});
    at += frames;
  }
};

}  // namespace

FilesLayout LayOutSheet(const std::string& path, const SheetLines& lines, std::span<const std::uint32_t> fileFrames) {
  // The files one after another are the stream the indexes point into. A track's index 0
  // begins at its PREGAP, or at its INDEX 00 wherever that lies (in its own file or the
  // one before); its index 1 at INDEX 01; its POSTGAP follows its audio.
  std::vector<std::uint32_t> base(fileFrames.size() + 1, 0);
  for (std::size_t f = 0; f < fileFrames.size(); ++f) base[f + 1] = base[f] + fileFrames[f];
  Laying disc{base, {}};
  platform::DiscToc& toc = disc.out.toc;
  toc.firstTrack = 1;
  toc.lastTrack = static_cast<std::uint8_t>(lines.tracks.size());
  std::uint32_t cursor = 0;
  for (std::size_t i = 0; i < lines.tracks.size(); ++i) {
    const SheetLines::Track& t = lines.tracks[i];
    const std::string where = path + ":" + Decimal(t.line);
    const std::string number = Decimal(static_cast<std::int64_t>(i) + 1);
    const SheetLines::Index& one = *t.Find(1);
    const SheetLines::Index* zero = t.Find(0);
    const auto frames = [&](int file) { return fileFrames[static_cast<std::size_t>(file)]; };
    if (one.frame >= frames(one.file) || (zero != nullptr && zero->frame > frames(zero->file))) {
      DiscFail(where,
               "track " + number + " starts beyond the end of " + lines.files[static_cast<std::size_t>(one.file)].name);
    }
    const std::uint32_t indexOne = base[static_cast<std::size_t>(one.file)] + one.frame;
    const std::uint32_t indexZero =
        zero != nullptr ? base[static_cast<std::size_t>(zero->file)] + zero->frame : indexOne;
    if (indexZero > indexOne || indexZero < cursor) {
      DiscFail(where, "track " + number + " starts before the track before it");
    }
    disc.Copy(cursor, indexZero);  // the audio of the track before
    if (i > 0) disc.Silence(lines.tracks[i - 1].postgap);
    platform::TrackEntry& entry = toc.tracks[i];
    entry.pregap = disc.at;
    disc.Silence(t.pregap);
    disc.Copy(indexZero, indexOne);
    entry.start = disc.at;
    entry.data = t.data;
    cursor = indexOne;
  }
  disc.Copy(cursor, base.back());
  disc.Silence(lines.tracks.back().postgap);
  toc.leadOut = disc.at;
  return std::move(disc.out);
}

}  // namespace host
