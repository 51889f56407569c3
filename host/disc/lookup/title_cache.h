#pragma once
// Titles found for a disc, kept by its disc ID so that the next play needs no network:
// a file a disc under $XDG_CACHE_HOME/cdaudio/ (else ~/.cache/cdaudio/).
#include <filesystem>
#include <optional>
#include <string>

#include "host/common/titles.h"

namespace host {

// The cache's folder; empty when neither $XDG_CACHE_HOME (an absolute path) nor $HOME
// is set.
std::filesystem::path TitleCacheFolder();

// What was kept for the disc, made safe as any title is; nothing for a disc never kept,
// or a file that is not what this program writes.
std::optional<DiscTitles> CachedTitles(const std::filesystem::path& folder, const std::string& discId);

// Keeps the disc's album, performer and track titles (written whole or not at all);
// false, with `why`, when that cannot be done.
bool CacheTitles(const std::filesystem::path& folder, const std::string& discId, const DiscTitles& titles,
                 std::string& why);

}  // namespace host
