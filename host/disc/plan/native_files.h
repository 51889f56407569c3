#pragma once
// The planner's files on this machine's file system: lengths by FFmpeg (each file opened
// once, kept for the disc that plays it), tags by TagLib, sheets checked by libcue too.
#include <map>
#include <memory>
#include <string>

#include "host/disc/decoding/audio_file.h"
#include "host/disc/opened_disc.h"
#include "host/disc/plan/planner.h"

namespace host {

class NativeFiles final : public MusicFiles {
 public:
  FileStat Stat(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder) override;
  std::string Identity(const std::string& path) override;
  std::string Text(const std::string& path, std::size_t most) override;
  std::vector<Tags> TagsOf(std::span<const std::string> paths) override;
  std::optional<std::uint32_t> SoundLength(const std::string& path, const std::string& where) override;
  std::uint32_t SheetFileLength(const std::string& path, const std::string& type, const std::string& where) override;
  bool SheetAgrees(const SheetLines& lines) override;
  void Say(const std::string& line) override;

  // A file opened already (told by its content): its length is not found again.
  void Keep(const std::string& path, std::unique_ptr<AudioFile> file);
  // The disc a plan makes of the files opened for it.
  OpenedDisc Open(DiscPlan plan);

 private:
  std::map<std::string, std::unique_ptr<AudioFile>> opened_;  // by path; null: does not decode
};

}  // namespace host
