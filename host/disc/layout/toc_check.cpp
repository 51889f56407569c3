/*
 * Validates a table of contents from any source, failing through DiscFail with the source's name
 * and the first rule broken.
 */
#include "host/disc/layout/toc_check.h"

#include "host/common/errors.h"

namespace host {

void CheckToc(const std::string& where, const platform::DiscToc& toc) {
  const auto fail = [&](const std::string& why) { DiscFail(where, "makes no disc's table of contents: " + why); };
  if (toc.firstTrack < 1 || toc.lastTrack > 99 || toc.lastTrack < toc.firstTrack) fail("no tracks 1 to 99");
  std::uint32_t before = platform::kProgramAreaStart;
  for (int n = toc.firstTrack; n <= toc.lastTrack; ++n) {
    const platform::TrackEntry& t = *toc.Track(n);
    // Each pregap lies between the previous start and its own start, with the walk beginning at
    // the program area, so no track goes backwards or starts in the lead-in.
    if (t.pregap > t.start || t.pregap < before || t.start < platform::kProgramAreaStart) {
      fail("track " + std::to_string(n) + " does not follow the one before");
    }
    before = t.start;
  }
  if (toc.leadOut <= before) fail("the lead-out lies before the last track's start");
  if (toc.leadOut > kLastAddressableFrame) fail("the lead-out lies beyond 99:59:74");
}

}  // namespace host
