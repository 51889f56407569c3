#pragma once
// What MusicBrainz and a CDDB server answer about a disc, read into its titles. Plain
// text in, plain data out: no network here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/titles.h"
#include "host/disc/identity/disc_ids.h"

namespace host {

struct FoundTitles {
  DiscTitles titles;                // album, performer and track titles only
  std::string from;                 // the release or entry they came from, for messages
  std::vector<std::string> others;  // the other releases the answer held, one line each
};

// MusicBrainz's answer to /ws/2/discid/ID?toc=...&inc=artist-credits+recordings (JSON):
// the release whose medium holds the disc ID; where none does (a rip found by its
// table), the first whose CD medium has as many tracks as the disc. Nothing, with `why`,
// for an answer that is not such JSON, a release with fewer tracks than the disc, or
// titles holding control characters.
std::optional<FoundTitles> FromMusicBrainz(std::string_view json, const DiscIds& ids, std::string& why);

// The CDDB query for the disc (its ID, track count, each track's frame, its seconds).
std::string CddbQuery(const DiscIds& ids);

struct CddbMatch {
  std::string genre;
  std::string id;
  std::string title;
};
// A CDDB server's answer to the query: its matches, exact ones (200, 210) before
// inexact ones (211); none for 202 or anything else, with `why`.
std::vector<CddbMatch> CddbMatches(std::string_view reply, std::string& why);

// A CDDB server's answer to a read (210, then the xmcd entry up to "."): DTITLE
// "Artist / Album", TTITLEn; a key given on several lines is joined. Nothing, with
// `why`, where the entry has fewer tracks than the disc or is not one.
std::optional<FoundTitles> FromCddbEntry(std::string_view reply, const DiscIds& ids, std::string& why);

}  // namespace host
