/*
 * Opens discs of audio files on this machine. Each entry point makes a fresh NativeFiles, has the
 * planner lay out a plan through it, and then opens that plan with the same NativeFiles, so files
 * decoded while planning are used again. Raw sector files skip the planner and are laid out here
 * directly as one track.
 */
#include "host/disc/plan/music_discs.h"

#include <algorithm>
#include <filesystem>

#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/decoding/files_disc.h"
#include "host/disc/plan/native_files.h"

namespace host {

OpenedDisc OpenAudioFileDisc(const std::string& path, std::unique_ptr<AudioFile> opened) {
  NativeFiles files;
  if (opened) files.Keep(path, std::move(opened));  // opened once: decoding a file's length is not free
  // The plan must be opened by the NativeFiles that planned it: Open takes the files that instance
  // kept, and any other instance fails with "was not opened for its disc".
  return files.Open(PlanAudioFile(files, path));
}

OpenedDisc OpenRawAudioDisc(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) DiscFail(path, ec.message());
  // For example, 7056 bytes (three 2352-byte sectors) passes, while 5000 bytes or an empty file
  // fails.
  if (size == 0 || size % platform::kSectorBytes != 0) {
    DiscFail(path, "is " + std::to_string(size) +
                       " bytes, not whole 2352-byte CD sectors: neither raw CD audio nor an image with its sheet");
  }
  std::vector<std::unique_ptr<AudioFile>> files;
  files.push_back(OpenAudioFile(path, "BINARY", path));
  FilesLayout layout;
  // Frames past kDiscEnd are dropped, so the lead-out never falls beyond the disc's end.
  const std::uint32_t frames = std::min(files.front()->frames(), kDiscEnd - platform::kProgramAreaStart);
  layout.toc.firstTrack = layout.toc.lastTrack = 1;
  layout.toc.tracks[0].start = layout.toc.tracks[0].pregap = platform::kProgramAreaStart;
  layout.toc.leadOut = platform::kProgramAreaStart + frames;
  layout.segments.push_back(Segment{platform::kProgramAreaStart, frames, 0, 0});
  OpenedDisc opened;
  opened.titles.tracks.push_back({TitleText(fs::path(path).stem().string()), {}});
  opened.files.push_back(path);
  MakeFilesDisc(opened, std::move(layout), std::move(files));
  return opened;
}

std::vector<std::string> FoldersOf(const std::string& path) {
  NativeFiles files;
  return FoldersOf(files, path);
}

std::vector<unsigned> DiscNumbersOf(const std::string& path) {
  NativeFiles files;
  return DiscNumbersOf(files, path);
}

OpenedDisc OpenFolder(const std::string& path, bool verbose, unsigned disc) {
  NativeFiles files;
  return files.Open(PlanFolder(files, path, verbose, disc));
}

OpenedDisc OpenPlaylist(const std::string& path) {
  NativeFiles files;
  return files.Open(PlanPlaylist(files, path));
}

OpenedDisc OpenCueSheet(const std::string& path, bool verbose) {
  NativeFiles files;
  return files.Open(PlanSheet(files, path, verbose));
}

}  // namespace host
