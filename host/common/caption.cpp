/*
 * Builds the window's or terminal's caption from the player's name and the known parts, each
 * non-empty one joined by " - ". With no track it adds the album, then the performer only when an
 * album exists; with a track it adds the numbered title and that track's performer, or nothing
 * when the title is unknown.
 */
#include "host/common/caption.h"

#include "host/common/decimal.h"
#include "host/common/identity.h"

namespace host {

std::string Caption(const DiscTitles& titles, int track) {
  std::string caption(kPlayerName);
  const auto add = [&](const std::string& part) {
    if (!part.empty()) caption += " - " + part;
  };
  if (track == 0) {
    add(titles.album);
    if (!titles.album.empty()) add(titles.performer);
    return caption;
  }
  const TrackTitle* t = titles.Track(track);
  if (t == nullptr || t->title.empty()) return caption;
  add(Decimal(track) + ". " + t->title);
  add(titles.PerformerOf(track));
  return caption;
}

}  // namespace host
