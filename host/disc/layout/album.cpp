/*
 * Orders an album's files for play and gathers the titles its disc shows from their tags.
 * PlaysBefore compares a disc-then-track key and breaks ties by name; TitlesFromTags keeps the
 * order its tags arrive in, pairing each with the fallback at the same index.
 */
#include "host/disc/layout/album.h"

#include <algorithm>
#include <utility>

#include "host/common/text.h"

namespace host {

bool PlaysBefore(const Tags& a, std::string_view nameA, const Tags& b, std::string_view nameB) {
  // A missing number (0) becomes the largest unsigned value, so unnumbered files sort last: disc 0
  // track 3 keys as (max, 3) and plays after disc 1 track 5.
  const auto key = [](const Tags& t) { return std::pair{t.disc != 0 ? t.disc : ~0u, t.number != 0 ? t.number : ~0u}; };
  if (key(a) != key(b)) return key(a) < key(b);
  return NaturalLess(nameA, nameB);
}

DiscTitles TitlesFromTags(std::span<const Tags> tags, std::span<const TrackTitle> fallbacks) {
  DiscTitles titles;
  if (tags.empty()) return titles;
  const std::string& firstPerformer = tags.front().title.performer;
  bool samePerformer = true;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    TrackTitle t = tags[i].title;
    if (t.title.empty()) t = {fallbacks[i].title, t.performer.empty() ? fallbacks[i].performer : t.performer};
    if (titles.album.empty()) titles.album = tags[i].album;
    if (titles.performer.empty()) titles.performer = tags[i].albumPerformer;
    samePerformer = samePerformer && t.performer == firstPerformer;
    titles.tracks.push_back(t);
  }
  if (titles.performer.empty() && samePerformer) titles.performer = firstPerformer;
  // Gain tags, where any file has them.
  if (std::any_of(tags.begin(), tags.end(), [](const Tags& t) { return t.gain != GainTags{}; })) {
    for (const Tags& t : tags) titles.codes.push_back({{}, false, t.gain});
  }
  return titles;
}

}  // namespace host
