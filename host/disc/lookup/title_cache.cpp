/*
 * Keeps found titles as one small JSON file per disc in a cache folder, named by the disc's
 * MusicBrainz ID. CachedTitles reads and validates such a file, and CacheTitles writes it through
 * a temporary file and a rename. Both refuse an empty folder or an ID that is not 28 characters
 * from the allowed set, so a file name cannot leave the folder.
 */
#include "host/disc/lookup/title_cache.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/common/text.h"

namespace host {
namespace {

using Json = nlohmann::json;

// A disc ID names its file: MusicBrainz's 28 characters of [A-Za-z0-9._-], never a path.
bool IsDiscId(const std::string& id) {
  return id.size() == 28 &&
         id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::string::npos;
}

constexpr std::size_t kMostCacheBytes = 1 << 20;

}  // namespace

std::filesystem::path TitleCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Only absolute values are used; a relative or empty one falls through to HOME, and then to an
  // empty path, which both functions take as no cache.
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "cdaudio";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "cdaudio";
  return {};
}

std::optional<DiscTitles> CachedTitles(const std::filesystem::path& folder, const std::string& discId) {
  if (folder.empty() || !IsDiscId(discId)) return std::nullopt;
  const std::filesystem::path file = folder / (discId + ".json");
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  // A missing file fails here too; the size is checked before anything is read, and the whole file
  // is then read at once.
  if (ec || size > kMostCacheBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  const Json root = Json::parse(text, nullptr, false);
  // The file must name the same disc, so a file under the wrong name is not used.
  if (root.is_discarded() || !root.is_object() || root.value("disc", Json()) != Json(discId)) return std::nullopt;
  const auto str = [](const Json& o, const char* key) {
    const auto it = o.find(key);
    // TitleText is applied again to what is read; a missing or non-string key gives an empty text.
    return it != o.end() && it->is_string() ? TitleText(it->get<std::string>()) : std::string();
  };
  DiscTitles titles;
  titles.album = str(root, "album");
  titles.performer = str(root, "performer");
  const auto tracks = root.find("tracks");
  // More than 99 tracks, or any track that is not an object, rejects the whole file.
  if (tracks == root.end() || !tracks->is_array() || tracks->size() > 99) return std::nullopt;
  for (const Json& t : *tracks) {
    if (!t.is_object()) return std::nullopt;
    titles.tracks.push_back({str(t, "title"), str(t, "performer")});
  }
  return titles;
}

bool CacheTitles(const std::filesystem::path& folder, const std::string& discId, const DiscTitles& titles,
                 std::string& why) {
  if (folder.empty()) {
    why = "no folder for the cache ($XDG_CACHE_HOME and $HOME are not set)";
    return false;
  }
  if (!IsDiscId(discId)) {
    why = "not a disc ID";
    return false;
  }
  Json root{{"disc", discId}, {"album", titles.album}, {"performer", titles.performer}, {"tracks", Json::array()}};
  // Every entry is written, the empty padding before the first track included, so a later read
  // keeps the same indices.
  for (const TrackTitle& t : titles.tracks) root["tracks"].push_back({{"title", t.title}, {"performer", t.performer}});
  std::error_code ec;
  // A failure here is left to show up as the write below failing.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / (discId + ".json");
  // Written beside its place, then moved there: a reader sees the old file or the new.
  const std::filesystem::path part = folder / (discId + ".json." + std::to_string(getpid()) + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    // The replace handler writes invalid UTF-8 as a replacement character instead of throwing.
    out << root.dump(1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
    if (!out) {
      why = Shown(part.string()) + ": cannot be written";
      std::filesystem::remove(part, ec);
      return false;
    }
  }
  // rename replaces the old file in one step on the same filesystem, which writing the temporary
  // in the same folder ensures.
  std::filesystem::rename(part, file, ec);
  if (ec) {
    why = Shown(file.string()) + ": " + ec.message();
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace host
