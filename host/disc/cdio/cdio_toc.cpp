/*
 * Reads a disc that libcdio has open into the player's types. ReadCdioToc fills a DiscToc with
 * each track's start, pregap and data flag, plus the lead-out. ReadCdioTitles first gathers the
 * MCN and each track's ISRC and pre-emphasis, then adds the CD-Text. Both store track t at index t
 * - 1 and stop when the numbering would pass track 99.
 */
#include "host/disc/cdio/cdio_toc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/disc.h>

#include <string>

#include "host/common/text.h"

namespace host {

bool ReadCdioToc(CdIo_t* cdio, platform::DiscToc& toc) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t n = cdio_get_num_tracks(cdio);
  // A count of zero, an invalid answer or a last track past 99 leaves `toc` untouched and reports
  // no playable table; for example, first 98 with 3 tracks gives a last track of 100 and fails.
  if (first == CDIO_INVALID_TRACK || n == CDIO_INVALID_TRACK || n == 0 || first + n - 1 > 99) return false;
  toc = platform::DiscToc{};
  toc.firstTrack = first;
  toc.lastTrack = static_cast<std::uint8_t>(first + n - 1);
  for (track_t t = first; t <= toc.lastTrack; ++t) {
    const lsn_t lsn = cdio_get_track_lsn(cdio, t);
    platform::TrackEntry& e = toc.tracks[static_cast<std::size_t>(t - 1)];
    // Adds CDIO_PREGAP_SECTORS to libcdio's LSN, the same shift the pregap and lead-out get, so
    // every position shares one base.
    e.start = static_cast<std::uint32_t>(lsn + CDIO_PREGAP_SECTORS);
    const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, t);
    // A missing pregap, or one after the track's start, makes the pregap equal the start.
    e.pregap = pregap != CDIO_INVALID_LSN && pregap <= lsn ? static_cast<std::uint32_t>(pregap + CDIO_PREGAP_SECTORS)
                                                           : e.start;
    e.data = cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO;
  }
  toc.leadOut = static_cast<std::uint32_t>(cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK) + CDIO_PREGAP_SECTORS);
  return true;
}

namespace {

// What the disc says of itself beside its titles: its catalogue number (MCN), each track's
// ISRC and pre-emphasis flag, where the drive or the image tells them.
void ReadCdioCodes(CdIo_t* cdio, DiscTitles& titles) {
  // Frees each string libcdio hands back, and returns an empty value for a null one.
  const auto text = [](char* s) {
    std::string value = s == nullptr ? std::string() : CleanText(s);
    cdio_free(s);
    return value;
  };
  titles.catalog = text(cdio_get_mcn(cdio));
  if (!IsCatalogNumber(titles.catalog)) titles.catalog.clear();
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || first + count - 1 > 99) return;
  const auto last = static_cast<track_t>(first + count - 1);
  // Sized to the last track number so that index t - 1 fits; with first 3 and 2 tracks, entries 0
  // and 1 stay empty.
  titles.codes.resize(last);
  for (track_t t = first; t <= last; ++t) {
    TrackCodes& c = titles.codes[t - 1u];
    c.isrc = text(cdio_get_track_isrc(cdio, t));
    if (!IsIsrc(c.isrc)) c.isrc.clear();
    c.preEmphasis = cdio_get_track_preemphasis(cdio, t) == CDIO_TRACK_FLAG_TRUE;
  }
}

}  // namespace

DiscTitles ReadCdioTitles(CdIo_t* cdio) {
  DiscTitles titles;
  ReadCdioCodes(cdio, titles);
  cdtext_t* text = cdio_get_cdtext(cdio);
  // Without CD-Text the codes read above are still returned.
  if (text == nullptr) return titles;
  const auto field = [&](cdtext_field_t f, track_t t) {
    const char* s = cdtext_get_const(text, f, t);
    return s == nullptr ? std::string() : TitleText(s);
  };
  // Track 0 asks for the disc-wide field.
  titles.album = field(CDTEXT_FIELD_TITLE, 0);
  titles.performer = field(CDTEXT_FIELD_PERFORMER, 0);
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || first + count - 1 > 99) return titles;
  const auto last = static_cast<track_t>(first + count - 1);
  titles.tracks.resize(last);
  for (track_t t = first; t <= last; ++t) {
    titles.tracks[t - 1u] = TrackTitle{field(CDTEXT_FIELD_TITLE, t), field(CDTEXT_FIELD_PERFORMER, t)};
  }
  return titles;
}

}  // namespace host
