// A CUE sheet opened: its lines read, libcue's second opinion, the files it names found
// and opened, the disc laid out.
#include <libcue.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/common/errors.h"
#include "host/common/quiet_stderr.h"
#include "host/common/text.h"
#include "host/disc/decoding/audio_file.h"
#include "host/disc/plan/cue_sheet.h"
#include "host/disc/read_file.h"

namespace host {
namespace {

// libcue reports syntax errors on stderr itself; the sheet has been checked line by line
// already, so its own messages are kept out of the user's terminal.
Cd* ParseQuietly(const std::string& text) {
  const QuietStderr quiet;
  return cue_parse_string(text.c_str());
}

// The file a FILE line names, relative to the sheet's folder, found as LocateFile finds
// it (a sheet made on Windows, or on a file system that ignores case). Fails as a missing
// file when none fits, or when two or more do.
std::string FindSheetFile(const std::filesystem::path& dir, const std::string& name, const std::string& where) {
  namespace fs = std::filesystem;
  LocatedFile located = LocateFile(dir, name, CaseFallback::Yes);
  if (!located.found) {
    // A re-encode leaves the sheet naming Album.wav beside Album.flac: the one file of the
    // same name with another audio extension stands in.
    std::vector<fs::path> others;
    for (const std::string_view ext : kReencodedExtensions) {
      fs::path other = located.path;
      std::string dotted(1, '.');  // (built up, not by operator+: GCC 12's -O3 misreads that)
      dotted.append(ext);
      other.replace_extension(dotted);
      std::error_code ec;
      if (other != located.path && fs::is_regular_file(other, ec)) others.push_back(other);
    }
    if (others.size() == 1) located = LocatedFile{others.front(), true};
  }
  if (!located.found) {
    const std::size_t n = located.caseMatches;
    DiscFail(where, located.path.string() + ": " + std::strerror(ENOENT) +
                        (n == 0 ? "" : " (" + std::to_string(n) + " files differ from it only in case)"));
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(located.path, ec)) {
    DiscFail(where, located.path.string() + " is not a regular file (a pipe or a device?)");
  }
  return located.path.string();
}

}  // namespace

OpenedDisc OpenCueSheet(const std::string& path, bool verbose) {
  const std::string text = ReadImageFile(path);
  if (text.empty()) DiscFail(path, "is empty");
  const SheetLines lines = ReadSheetLines(path, text);
  // libcue reads the sheet too (with its keywords in upper case, as it needs them): a
  // second opinion that this is a CUE sheet of as many tracks.
  std::unique_ptr<Cd, void (*)(Cd*)> cd(ParseQuietly(lines.normalized), cd_delete);
  if (!cd || cd_get_ntrack(cd.get()) != static_cast<int>(lines.tracks.size())) {
    DiscFail(path, "does not parse as a CUE sheet");
  }

  // Each FILE, found as the sheet names it, opened once however often it is named.
  std::vector<std::unique_ptr<AudioFile>> files;
  std::map<std::string, int> opened;
  std::vector<int> fileOf;
  std::vector<std::uint32_t> fileFrames;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  for (const auto& f : lines.files) {
    const std::string where = path + ":" + std::to_string(f.line);
    const std::string full = FindSheetFile(dir, f.name, where);
    if (verbose && full != (f.name.front() == '/' ? f.name : dir + "/" + f.name)) {
      std::cerr << "cdaudio: " << Shown(where) << ": \"" << Shown(f.name) << "\" is read from " << Shown(full) << "\n";
    }
    const auto [it, added] = opened.emplace(full, static_cast<int>(files.size()));
    if (added) files.push_back(OpenAudioFile(full, f.type, where));
    fileOf.push_back(it->second);
    fileFrames.push_back(files[static_cast<std::size_t>(it->second)]->frames());
  }
  FilesLayout layout = LayOutSheet(path, lines, fileFrames);
  for (Segment& s : layout.segments) {
    if (s.file >= 0) s.file = fileOf[static_cast<std::size_t>(s.file)];
  }
  OpenedDisc disc;
  disc.files.push_back(path);
  for (const auto& [file, index] : opened) disc.files.push_back(file);
  disc.titles.album = lines.album.title;
  disc.titles.performer = lines.album.performer;
  for (const SheetLines::Track& t : lines.tracks) disc.titles.tracks.push_back(t.title);
  disc.disc = MakeFilesDisc(std::move(layout), std::move(files));
  return disc;
}

}  // namespace host
