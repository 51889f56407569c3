// A table of contents is checked whole before it reaches the drive.
#include <gtest/gtest.h>

#include <functional>

#include "host/common/errors.h"
#include "host/disc/layout/toc_check.h"

namespace {

// Each case copies a valid three-track table, changes one field and runs CheckToc. A null `says`
// means the table must pass. Otherwise CheckToc must throw DiscError, and its message must contain
// `says`. Matching only a fragment lets the two lead-out cases share one message.
TEST(TocCheck, OnlyADiscsTableReachesTheDrive) {
  const platform::DiscToc good = platform::MakeToc(std::vector<platform::TrackSpec>{{750}, {750}, {750}});
  struct Case {
    const char* what;
    std::function<void(platform::DiscToc&)> change;
    const char* says;  // nullptr: accepted
  };
  // The cases set the bounds. A lead-out equal to the last track's start is refused, so it must
  // lie strictly after it. A lead-out at kLastAddressableFrame is accepted, so that upper limit is
  // inclusive.
  const Case cases[] = {
      {"three tracks", [](platform::DiscToc&) {}, nullptr},
      {"no track", [](platform::DiscToc& t) { t.lastTrack = 0; }, "no tracks 1 to 99"},
      {"the lead-out before the first track", [](platform::DiscToc& t) { t.leadOut = 75; },
       "the lead-out lies before the last track's start"},
      {"the lead-out at the last start", [](platform::DiscToc& t) { t.leadOut = t.tracks[2].start; },
       "the lead-out lies before"},
      {"tracks out of order", [](platform::DiscToc& t) { t.tracks[1].start = t.tracks[1].pregap = 100; },
       "track 2 does not follow"},
      {"a pregap after its start", [](platform::DiscToc& t) { t.tracks[2].pregap = t.tracks[2].start + 1; },
       "track 3 does not follow"},
      {"beyond 99:59:74", [](platform::DiscToc& t) { t.leadOut = host::kLastAddressableFrame + 1; }, "beyond 99:59:74"},
      {"to 99:59:74 exactly", [](platform::DiscToc& t) { t.leadOut = host::kLastAddressableFrame; }, nullptr},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so no change leaks into the next case.
    platform::DiscToc toc = good;
    c.change(toc);
    if (c.says == nullptr) {
      EXPECT_NO_THROW(host::CheckToc("d", toc)) << c.what;
      continue;
    }
    // Only DiscError is caught. If nothing is thrown, ADD_FAILURE records it. Any other exception
    // type escapes the loop and fails the whole test.
    try {
      host::CheckToc("d", toc);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const host::DiscError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
