#include "host/disc/plan/native_files.h"

#include <libcue.h>

#include <filesystem>
#include <iostream>

#include "host/common/errors.h"
#include "host/common/quiet_stderr.h"
#include "host/disc/decoding/files_disc.h"
#include "host/disc/read_file.h"

namespace host {

namespace fs = std::filesystem;

FileStat NativeFiles::Stat(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return {};
  if (fs::is_directory(st)) return {FileStat::Kind::Folder, 0};
  if (!fs::is_regular_file(st)) return {FileStat::Kind::Other, 0};
  const std::uintmax_t size = fs::file_size(path, ec);
  return {FileStat::Kind::File, ec ? 0 : static_cast<std::uint64_t>(size)};
}

std::vector<std::string> NativeFiles::List(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) DiscFail(folder, ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string NativeFiles::Identity(const std::string& path) {
  std::error_code ec;
  return fs::weakly_canonical(path, ec).string();
}

std::string NativeFiles::Text(const std::string& path, std::size_t most) { return ReadImageFile(path, most); }

std::vector<Tags> NativeFiles::TagsOf(std::span<const std::string> paths) {
  std::vector<Tags> tags;
  for (const std::string& p : paths) tags.push_back(ReadTags(p));
  return tags;
}

std::optional<std::uint32_t> NativeFiles::SoundLength(const std::string& path, const std::string& where) {
  auto known = opened_.find(path);
  if (known == opened_.end()) {
    known = opened_.emplace(path, nullptr).first;  // one that fails is not tried again
    known->second = OpenSoundFile(path, where);
  }
  if (!known->second) return std::nullopt;
  return known->second->frames();
}

std::uint32_t NativeFiles::SheetFileLength(const std::string& path, const std::string& type, const std::string& where) {
  auto known = opened_.find(path);
  if (known == opened_.end() || !known->second) {
    known = opened_.insert_or_assign(path, OpenAudioFile(path, type, where)).first;
  }
  return known->second->frames();
}

// libcue reads the sheet too (with its keywords in upper case, as it needs them): a
// second opinion that this is a CUE sheet of as many tracks. It reports syntax errors on
// stderr itself; the sheet has been checked line by line already, so its own messages
// are kept out of the user's terminal.
bool NativeFiles::SheetAgrees(const SheetLines& lines) {
  Cd* parsed = nullptr;
  {
    const QuietStderr quiet;
    parsed = cue_parse_string(lines.normalized.c_str());
  }
  const std::unique_ptr<Cd, void (*)(Cd*)> cd(parsed, cd_delete);
  return cd && cd_get_ntrack(cd.get()) == static_cast<int>(lines.tracks.size());
}

void NativeFiles::Say(const std::string& line) { std::cerr << line << '\n'; }

void NativeFiles::Keep(const std::string& path, std::unique_ptr<AudioFile> file) {
  opened_.insert_or_assign(path, std::move(file));
}

OpenedDisc NativeFiles::Open(DiscPlan plan) {
  std::vector<std::unique_ptr<AudioFile>> files;
  for (const std::string& path : plan.files) {
    auto known = opened_.find(path);
    if (known == opened_.end() || !known->second) DiscFail(path, "was not opened for its disc");
    files.push_back(std::move(known->second));
  }
  OpenedDisc opened;
  opened.titles = std::move(plan.titles);
  opened.files = std::move(plan.read);
  MakeFilesDisc(opened, std::move(plan.layout), std::move(files));
  return opened;
}

}  // namespace host
