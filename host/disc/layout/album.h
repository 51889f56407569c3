#pragma once
// What the tags of an album's files make of it, for a disc of files natively and in the
// page alike: the order its tracks play in, and the titles the disc shows.
#include <span>
#include <string_view>

#include "host/common/titles.h"
#include "host/disc/tags/tags.h"

namespace host {

// Whether the file named `nameA`, tagged `a`, plays before `nameB`: by disc number, then
// track number, then name in natural order; a file without a number after those with one.
bool PlaysBefore(const Tags& a, std::string_view nameA, const Tags& b, std::string_view nameB);

// A disc's titles from its tracks' tags, each track's `fallback` (a playlist's title, else
// its file's name) where its tags name none; the album and its performer from the first
// tags that name them, else the performer every track shares.
DiscTitles TitlesFromTags(std::span<const Tags> tags, std::span<const TrackTitle> fallbacks);

}  // namespace host
