/*
 * Turns the text of two lookup answers into disc titles. MusicBrainz JSON is parsed with
 * nlohmann::json and searched for the release and medium that match the disc. CDDB replies are
 * split into lines: first a match list, then an xmcd entry named by a match's genre and ID. Both
 * readers pad the track list with one empty entry per track before the disc's first. Both then
 * pass the titles through Checked, which refuses control characters, turns non-UTF-8 text from
 * Latin-1 into UTF-8 and refuses an answer that names nothing.
 */
#include "host/disc/lookup/answers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "host/common/text.h"

namespace host {
namespace {

using Json = nlohmann::json;

// There is one offset more than the disc has tracks, so 11 offsets mean 10 tracks; an empty list
// gives -1, and the track loops below then run zero times.
int DiscTracks(const DiscIds& ids) { return static_cast<int>(ids.offsets.size()) - 1; }

// Only bytes below 0x20 and DEL count, so bytes of 0x80 and above, as in UTF-8 or Latin-1 letters,
// pass.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// A string member, "" where there is none or it is not a string.
std::string Text(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// MusicBrainz's artist credit: each name and the phrase that joins it to the next.
std::string Credit(const Json& object) {
  const auto it = object.find("artist-credit");
  if (it == object.end() || !it->is_array()) return "";
  std::string credit;
  // Parts are joined in array order: [{name A, joinphrase " & "}, {name B}] gives "A & B", and a
  // part that is not an object adds nothing.
  for (const Json& part : *it) credit += Text(part, "name") + Text(part, "joinphrase");
  return credit;
}

// Titles as the desktop is given them; false, with `why`, when one holds a control
// character (no service gives such a title: the answer is not trusted) or none is named.
bool Checked(DiscTitles& titles, std::string& why) {
  // Pointers let one pass both check and rewrite every text in place, the empty padding entries
  // included.
  std::vector<std::string*> all{&titles.album, &titles.performer};
  for (TrackTitle& t : titles.tracks) {
    all.push_back(&t.title);
    all.push_back(&t.performer);
  }
  for (std::string* text : all) {
    if (HasControl(*text)) {
      why = "a title holds control characters";
      return false;
    }
    *text = TitleText(IsUtf8(*text) ? *text : Latin1ToUtf8(*text));
  }
  // Checked after the rewrite, so an answer fails here only when every album, performer and track
  // text is empty.
  if (std::all_of(all.begin(), all.end(), [](const std::string* text) { return text->empty(); })) {
    why = "the answer names nothing";
    return false;
  }
  return true;
}

// By ID, a medium whose discs list holds the disc's MusicBrainz ID; otherwise one whose
// track-count equals the disc's tracks and whose format is missing or contains "CD". The first
// medium in array order that matches is taken.
const Json* MediumHolding(const Json& release, const DiscIds& ids, bool byId) {
  const auto media = release.find("media");
  if (media == release.end() || !media->is_array()) return nullptr;
  for (const Json& medium : *media) {
    if (!medium.is_object()) continue;
    if (byId) {
      const auto discs = medium.find("discs");
      if (discs == medium.end() || !discs->is_array()) continue;
      for (const Json& disc : *discs)
        if (Text(disc, "id") == ids.musicBrainz) return &medium;
    } else {
      const auto count = medium.find("track-count");
      const std::string format = Text(medium, "format");
      if (count != medium.end() && count->is_number_integer() && count->get<int>() == DiscTracks(ids) &&
          (format.empty() || format.find("CD") != std::string::npos))
        return &medium;
    }
  }
  return nullptr;
}

// Credit A, title T, date 1999, country GB and id X give "A / T (1999 GB) X"; with only a country
// it is "(GB)", and with neither the parentheses are left out.
std::string ReleaseLine(const Json& release) {
  std::string line = Credit(release);
  line += (line.empty() ? "" : " / ") + Text(release, "title");
  const std::string date = Text(release, "date");
  const std::string country = Text(release, "country");
  if (!date.empty() || !country.empty())
    line += " (" + date + (date.empty() || country.empty() ? "" : " ") + country + ")";
  return Shown(line + " " + Text(release, "id"));
}

}  // namespace

std::optional<FoundTitles> FromMusicBrainz(std::string_view json, const DiscIds& ids, std::string& why) {
  // The non-throwing parse: bad JSON yields a discarded value instead of an exception.
  const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    why = "MusicBrainz's answer is not JSON";
    return std::nullopt;
  }
  const auto releases = root.find("releases");
  if (releases == root.end() || !releases->is_array() || releases->empty()) {
    why = "MusicBrainz knows no release of this disc";
    return std::nullopt;
  }
  const Json* chosen = nullptr;
  const Json* medium = nullptr;
  // Every release is tried by ID before any is tried by track count, so an ID match in a later
  // release beats a count match in an earlier one.
  for (const bool byId : {true, false}) {
    for (const Json& release : *releases) {
      if (!release.is_object()) continue;
      if (const Json* m = MediumHolding(release, ids, byId)) {
        chosen = &release;
        medium = m;
        break;
      }
    }
    if (chosen != nullptr) break;
  }
  if (chosen == nullptr) {
    why = "no release MusicBrainz gave has a medium of this disc";
    return std::nullopt;
  }
  FoundTitles found;
  found.from = "MusicBrainz release " + ReleaseLine(*chosen);
  for (const Json& release : *releases)
    if (&release != chosen && release.is_object()) found.others.push_back(ReleaseLine(release));
  DiscTitles& titles = found.titles;
  titles.album = Text(*chosen, "title");
  titles.performer = Credit(*chosen);
  const auto tracks = medium->find("tracks");
  // More tracks than the disc are allowed; only the first DiscTracks of them are read.
  if (tracks == medium->end() || !tracks->is_array() || static_cast<int>(tracks->size()) < DiscTracks(ids)) {
    why = "the release " + Text(*chosen, "id") + " has fewer tracks than the disc";
    return std::nullopt;
  }
  // For a disc starting at track 3 this adds two empty entries, so track 3 sits at index 2.
  titles.tracks.resize(static_cast<std::size_t>(ids.firstTrack - 1));
  for (int i = 0; i < DiscTracks(ids); ++i) {
    const Json& track = (*tracks)[static_cast<std::size_t>(i)];
    std::string title = Text(track, "title");
    if (title.empty() && track.is_object()) title = Text(track.value("recording", Json::object()), "title");
    std::string performer = Credit(track.is_object() ? track : Json::object());
    // A track credit equal to the album's is dropped, so only differing performers are kept per
    // track.
    if (performer == titles.performer) performer.clear();
    titles.tracks.push_back({title, performer});
  }
  if (!Checked(titles, why)) return std::nullopt;
  return found;
}

// A disc with ID X, two tracks at frames 150 and 20000 and offsets[0] of 30000 gives "cddb query X
// 2 150 20000 400": 30000 frames at 75 a second.
std::string CddbQuery(const DiscIds& ids) {
  // Appended piece by piece: g++ 12 at -O3 warns (falsely) of a literal put before a
  // temporary string.
  std::string query = "cddb query ";
  query.append(ids.cddb).append(" ").append(std::to_string(DiscTracks(ids)));
  for (std::size_t i = 1; i < ids.offsets.size(); ++i) query.append(" ").append(std::to_string(ids.offsets[i]));
  return query.append(" ").append(std::to_string(ids.offsets.empty() ? 0 : ids.offsets[0] / 75));
}

std::vector<CddbMatch> CddbMatches(std::string_view reply, std::string& why) {
  std::istringstream lines{std::string(reply)};
  std::string first;
  std::getline(lines, first);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  const int code = std::atoi(first.c_str());
  std::vector<CddbMatch> matches;
  const auto take = [&](const std::string& line) {
    std::istringstream words(line);
    CddbMatch m;
    if (!(words >> m.genre >> m.id)) return;
    std::getline(words >> std::ws, m.title);
    // Only a lower-case genre and an eight-digit lower-case hex ID are kept, since both are put
    // into the read command later.
    if (m.genre.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos &&
        m.id.find_first_not_of("0123456789abcdef") == std::string::npos && m.id.size() == 8)
      matches.push_back(m);
  };
  if (code == 200) {
    // A 200 reply carries its one match on the status line itself, after the three-digit code and
    // a space.
    take(first.substr(4));
  } else if (code == 210 || code == 211) {
    // A 210 or 211 reply lists one match per line up to a lone "."; matches keep the server's
    // order.
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line == ".") break;
      take(line);
    }
  }
  if (matches.empty())
    why = code == 202 ? "the CDDB server knows no such disc" : "the CDDB server's answer is not a match list";
  return matches;
}

std::optional<FoundTitles> FromCddbEntry(std::string_view reply, const DiscIds& ids, std::string& why) {
  std::istringstream lines{std::string(reply)};
  std::string first;
  std::getline(lines, first);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (std::atoi(first.c_str()) != 210) {
    why = "the CDDB server gave no entry";
    return std::nullopt;
  }
  std::map<std::string, std::string> keys;
  bool ended = false;
  // Blank lines and # comments are skipped; a key repeated on several lines is appended, so
  // TTITLE0=Long then TTITLE0= Song gives "Long Song".
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == ".") {
      ended = true;
      break;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    keys[line.substr(0, eq)] += line.substr(eq + 1);
  }
  // Without the closing "." the reply was cut off, and a partial entry is refused.
  if (!ended) {
    why = "the CDDB entry is cut short";
    return std::nullopt;
  }
  FoundTitles found;
  DiscTitles& titles = found.titles;
  const std::string dtitle = keys["DTITLE"];
  // Only the first " / " splits: "A / B / C" gives performer A and album "B / C"; with no
  // separator both get the whole DTITLE, and with no DTITLE both are empty.
  const std::size_t slash = dtitle.find(" / ");
  titles.performer = slash == std::string::npos ? dtitle : dtitle.substr(0, slash);
  titles.album = slash == std::string::npos ? dtitle : dtitle.substr(slash + 3);
  titles.tracks.resize(static_cast<std::size_t>(ids.firstTrack - 1));
  for (int i = 0; i < DiscTracks(ids); ++i) {
    // TTITLE keys count from 0, so the disc's i-th track in order reads TTITLEi; keys past the
    // disc's tracks are ignored.
    const auto it = keys.find("TTITLE" + std::to_string(i));
    if (it == keys.end()) {
      why = "the CDDB entry has fewer tracks than the disc";
      return std::nullopt;
    }
    titles.tracks.push_back({it->second, ""});
  }
  found.from = "CDDB entry " + Shown(first.substr(std::min<std::size_t>(4, first.size())));
  if (!Checked(titles, why)) return std::nullopt;
  return found;
}

}  // namespace host
