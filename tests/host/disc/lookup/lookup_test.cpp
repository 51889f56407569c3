// What the world knows of a disc: MusicBrainz's and CDDB's answers read, and the lookup
// against a server of the tests' own that answers as the services do, or slowly, or with
// junk, or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/disc/identity/disc_ids.h"
#include "host/disc/lookup/answers.h"
#include "host/disc/lookup/lookup.h"
#include "host/disc/lookup/title_cache.h"
#include "tests/support/test_dir.h"
#include "tests/support/web_stub.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::StubReply;
using testing_support::WebStub;

// MusicBrainz's documented example disc: six tracks.
host::DiscIds Example() {
  // Each pregap equals its start, so no track has a pregap. The lead-out 95462 also appears as
  // "sectors" in the answers built below.
  platform::DiscToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = 6;
  const std::uint32_t starts[] = {150, 15363, 32314, 46592, 63414, 80489};
  for (std::size_t i = 0; i < 6; ++i) toc.tracks[i].start = toc.tracks[i].pregap = starts[i];
  toc.leadOut = 95462;
  return *host::DiscIdsOf(toc);
}

// A release as MusicBrainz's web service gives it (JSON, with artist credits and
// recordings): one CD medium of `tracks` tracks holding the disc IDs given.
std::string Release(const std::string& id, const std::string& title, int tracks, const std::string& discId,
                    const std::string& trackWord = "Song") {
  // The discs array gets an entry only when discId is non-empty. An empty ID leaves the medium to
  // be matched by its track count alone.
  std::string media = R"({"position":1,"format":"CD","track-count":)" + std::to_string(tracks) + R"(,"discs":[)";
  if (!discId.empty()) media += R"({"id":")" + discId + R"(","sectors":95462})";
  media += R"(],"tracks":[)";
  for (int t = 1; t <= tracks; ++t) {
    // A comma precedes every track but the first. Titles read "<trackWord> <n>", for example "Song
    // 3". Each track is credited to "Band" alone, so tests can tell track credits from the
    // release's.
    media +=
        std::string(t > 1 ? "," : "") + R"({"number":")" + std::to_string(t) + R"(","position":)" + std::to_string(t) +
        R"(,"title":")" + trackWord + " " + std::to_string(t) +
        R"(","length":200000,"artist-credit":[{"name":"Band","joinphrase":""}],"recording":{"id":"r","title":"x"}})";
  }
  media += "]}";
  // The release credit joins names with their joinphrases: "Band" + " & " + "Friends" + "" gives
  // "Band & Friends", as the tests expect.
  return R"({"id":")" + id + R"(","title":")" + title +
         R"(","date":"1991","country":"GB","artist-credit":[{"name":"Band","joinphrase":" & "},{"name":"Friends","joinphrase":""}],"media":[)" +
         media + "]}";
}

// The disc ID and sector count here are the ones the expected MusicBrainz request carries in the
// FoundOnceThenFromTheCache test.
std::string Answer(const std::vector<std::string>& releases) {
  std::string json = R"({"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-","sectors":95462,"offset-count":6,"releases":[)";
  for (std::size_t i = 0; i < releases.size(); ++i) json += (i ? "," : "") + releases[i];
  return json + "]}";
}

TEST(Lookup, MusicBrainzAnswersBecomeTitles) {
  const host::DiscIds ids = Example();
  const std::string other = "xxxxxxxxxxxxxxxxxxxxxxxxxxx-";
  struct Case {
    const char* what;
    std::string json;
    const char* album;  // nullptr: nothing taken
  };
  const Case cases[] = {
      {"the release whose medium holds the disc",
       Answer({Release("a", "Other", 6, other), Release("b", "Ours", 6, ids.musicBrainz)}), "Ours"},
      {"found by its table: the medium with as many tracks",
       Answer({Release("a", "Seven", 7, ""), Release("b", "Six", 6, "")}), "Six"},
      {"a release with fewer tracks than the disc", Answer({Release("a", "Short", 5, ids.musicBrainz)}), nullptr},
      {"a title with a control character", Answer({Release("a", "Bad\\u001b]2;x\\u0007", 6, ids.musicBrainz)}),
       nullptr},
      {"no release", R"({"releases":[]})", nullptr},
      {"an error", R"({"error":"Not Found","help":"..."})", nullptr},
      {"not JSON", "<html>busy</html>", nullptr},
      {"JSON of the wrong shape", R"({"releases":[3,"x",{"media":7}]})", nullptr},
      {"tracks that are not objects",
       R"({"releases":[{"id":"a","media":[{"format":"CD","track-count":6,"tracks":[1,2,3,4,5,6]}]}]})", nullptr},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto found = host::FromMusicBrainz(c.json, ids, why);
    ASSERT_EQ(found.has_value(), c.album != nullptr) << c.what << ": " << why;
    if (!found) {
      EXPECT_FALSE(why.empty()) << c.what;
      continue;
    }
    EXPECT_EQ(found->titles.album, c.album) << c.what;
    EXPECT_EQ(found->titles.performer, "Band & Friends") << c.what;
    ASSERT_EQ(found->titles.tracks.size(), 6u) << c.what;
    EXPECT_EQ(found->titles.tracks[0].title, "Song 1");
    EXPECT_EQ(found->titles.tracks[5].title, "Song 6");
    // Track 6 keeps its own credit "Band", not the album's "Band & Friends".
    EXPECT_EQ(found->titles.tracks[5].performer, "Band") << "the track's own credit, not the album's";
  }
  std::string why;
  // Releases that were not chosen appear in `others` as "title (date country) id".
  const auto both = host::FromMusicBrainz(
      Answer({Release("a", "Other", 6, other), Release("b", "Ours", 6, ids.musicBrainz)}), ids, why);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->others.size(), 1u) << "the other release is named";
  EXPECT_NE(both->others[0].find("Other (1991 GB) a"), std::string::npos) << both->others[0];
}

TEST(Lookup, CddbAnswersBecomeTitles) {
  const host::DiscIds ids = Example();
  // The query lists the CDDB ID, the track count and each start. It ends with 1272, which is
  // 95462/75 truncated.
  EXPECT_EQ(host::CddbQuery(ids), "cddb query " + ids.cddb + " 6 150 15363 32314 46592 63414 80489 1272");
  struct QueryCase {
    const char* reply;
    std::vector<std::string> ids;
  };
  // Reply 200 gives one exact match. Replies 210 and 211 give a list ended by ".", and inexact
  // matches are taken too. Reply 202 gives none. The category later goes into the read request (as
  // in "cddb+read+rock+..."), so "../../etc" is refused. A non-CDDB reply gives nothing.
  const QueryCase queries[] = {
      {"200 rock 3404f606 Band / Record\r\n", {"3404f606"}},
      {"210 Found exact matches, list follows (until terminating `.')\r\nrock 3404f606 Band / A\r\n"
       "misc 3404f607 Band / B\r\n.\r\n",
       {"3404f606", "3404f607"}},
      {"211 Found inexact matches, list follows (until terminating `.')\r\nblues 3404f6aa Band / C\r\n.\r\n",
       {"3404f6aa"}},
      {"202 No match found\r\n", {}},
      {"200 ../../etc 3404f606 x\r\n", {}},
      {"<html>", {}},
  };
  for (const QueryCase& q : queries) {
    std::string why;
    const auto matches = host::CddbMatches(q.reply, why);
    std::vector<std::string> got;
    for (const auto& m : matches) got.push_back(m.id);
    EXPECT_EQ(got, q.ids) << q.reply;
    // `why` is set exactly when no match is returned.
    EXPECT_EQ(matches.empty(), !why.empty()) << q.reply;
  }
  // DTITLE spans two lines, and the lines are joined before splitting at " / " into performer and
  // album. TTITLE2 is split the same way and joins to "Three".
  const std::string entry =
      "210 rock 3404f606 CD database entry follows (until terminating `.')\r\n# xmcd\r\n#\r\n"
      "DISCID=3404f606\r\nDTITLE=Band / A Very Long\r\nDTITLE= Record\r\nDYEAR=1991\r\n"
      "TTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Thr\r\nTTITLE2=ee\r\nTTITLE3=Four\r\nTTITLE4=Five\r\nTTITLE5=Six\r\n"
      "EXTD=\r\nPLAYORDER=\r\n.\r\n";
  std::string why;
  const auto found = host::FromCddbEntry(entry, ids, why);
  ASSERT_TRUE(found) << why;
  EXPECT_EQ(found->titles.performer, "Band");
  EXPECT_EQ(found->titles.album, "A Very Long Record") << "a key on two lines is joined";
  ASSERT_EQ(found->titles.tracks.size(), 6u);
  EXPECT_EQ(found->titles.tracks[2].title, "Three");
  std::string cut = entry;
  // This removes the TTITLE5 line, leaving five titles for a six-track disc.
  cut.erase(cut.find("TTITLE5"), cut.find("EXTD") - cut.find("TTITLE5"));
  EXPECT_FALSE(host::FromCddbEntry(cut, ids, why)) << "fewer tracks than the disc";
  // Dropping the last three characters removes the ".\r\n" terminator, so an entry with no end is
  // refused.
  EXPECT_FALSE(host::FromCddbEntry(entry.substr(0, entry.size() - 3), ids, why)) << "cut before its end";
  EXPECT_FALSE(host::FromCddbEntry("401 No such CD entry in database\r\n", ids, why));
  // The byte \xF6 is Latin-1 and not valid UTF-8 here. It must come back as the two UTF-8 bytes C3
  // B6.
  const std::string latin1 =
      "210 rock 3404f606 x\r\nDTITLE=Bj\xF6rk / Debut\r\nTTITLE0=a\r\nTTITLE1=b\r\n"
      "TTITLE2=c\r\nTTITLE3=d\r\nTTITLE4=e\r\nTTITLE5=f\r\n.\r\n";
  const auto old = host::FromCddbEntry(latin1, ids, why);
  ASSERT_TRUE(old) << why;
  EXPECT_EQ(old->titles.performer, "Bj\xC3\xB6rk") << "an old entry in Latin-1 is shown as UTF-8";
}

// A server that answers as MusicBrainz and gnudb do, each from the test's own answers.
struct Services {
  std::string musicBrainz;  // JSON for the disc, "" for a 404
  // The raw body returned for a CDDB query request.
  std::string cddbQuery;
  // The raw body returned for a CDDB read request.
  std::string cddbRead;
};

// Routes by request target. A path starting with /ws/2/discid/ is MusicBrainz, and an empty body
// there becomes a 404 with a JSON error. The substrings cmd=cddb+query and cmd=cddb+read pick the
// CDDB bodies. Anything else is an empty 404. StubReply holds the status, body, extra headers and
// a delay before answering, as the "slow" case shows.
StubReply Serve(const Services& s, const std::string& target) {
  if (target.rfind("/ws/2/discid/", 0) == 0)
    return s.musicBrainz.empty() ? StubReply{404, R"({"error":"Not Found"})", {}, {}}
                                 : StubReply{200, s.musicBrainz, {}, {}};
  if (target.find("cmd=cddb+query") != std::string::npos) return {200, s.cddbQuery, {}, {}};
  if (target.find("cmd=cddb+read") != std::string::npos) return {200, s.cddbRead, {}, {}};
  return {404, "", {}, {}};
}

// The fixture points both services at one stub and keeps the cache in a scratch directory shared
// by the whole test.
class LookupServer : public ::testing::Test {
 protected:
  // The MusicBrainz root ends in "/", so request targets begin "/ws/2/...". CDDB requests go to
  // /~cddb/cddb.cgi on the same stub.
  host::LookupSettings Settings(const WebStub& stub) const {
    host::LookupSettings settings;
    settings.musicBrainz = stub.root() + "/";
    settings.cddb = stub.root() + "/~cddb/cddb.cgi";
    settings.cache = dir_.path() / "cache";
    return settings;
  }
  // The deadline is absolute: now plus `most`.
  std::optional<host::DiscTitles> LookUp(const host::LookupSettings& settings, std::chrono::milliseconds most) {
    return host::LookUpTitles(Example(), settings, Clock::now() + most, nullptr);
  }
  testing_support::ScratchDir dir_;
};

// The first lookup makes one request and writes "<disc ID>.json" to the cache. With the stub
// stopped, the second lookup must answer from that file and send no request.
TEST_F(LookupServer, FoundOnceThenFromTheCache) {
  const host::DiscIds ids = Example();
  const Services services{Answer({Release("b", "Ours", 6, ids.musicBrainz)}), "", ""};
  WebStub stub([&](const std::string& t) { return Serve(services, t); });
  const host::LookupSettings settings = Settings(stub);
  const auto found = LookUp(settings, std::chrono::seconds(5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->album, "Ours");
  const auto asked = stub.requests();
  ASSERT_EQ(asked.size(), 1u);
  // The toc parameter is first track, last track, lead-out and then each start.
  EXPECT_EQ(asked[0].target,
            "/ws/2/discid/49HHV7Eb8UKF3aQiNmu1GR8vKTY-?toc=1+6+95462+150+15363+32314+46592+63414+80489"
            "&cdstubs=no&inc=artist-credits+recordings&fmt=json");
  EXPECT_EQ(asked[0].userAgent, "cdaudio/1.0.0 ( https://github.com/cdaudio/cdaudio )");
  EXPECT_TRUE(std::filesystem::exists(settings.cache / (ids.musicBrainz + ".json")));
  stub.Stop();
  const auto kept = LookUp(settings, std::chrono::seconds(5));
  ASSERT_TRUE(kept) << "the server gone, the titles come from the cache";
  EXPECT_EQ(kept->album, "Ours");
  EXPECT_EQ(kept->tracks[3].title, "Song 4");
  EXPECT_EQ(stub.requests().size(), 1u);
}

// MusicBrainz answers 404, so three requests follow in order: MusicBrainz, the CDDB query, then a
// CDDB read. The read uses the category and ID from the query's answer.
TEST_F(LookupServer, CddbWhenMusicBrainzKnowsNothing) {
  const Services services{"", "200 rock 3404f606 Band / Record\r\n",
                          "210 rock 3404f606 CD database entry follows\r\nDTITLE=Band / Record\r\nTTITLE0=a\r\n"
                          "TTITLE1=b\r\nTTITLE2=c\r\nTTITLE3=d\r\nTTITLE4=e\r\nTTITLE5=f\r\n.\r\n"};
  WebStub stub([&](const std::string& t) { return Serve(services, t); });
  const auto found = LookUp(Settings(stub), std::chrono::seconds(5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->album, "Record");
  EXPECT_EQ(found->tracks[5].title, "f");
  const auto asked = stub.requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].target,
            "/~cddb/cddb.cgi?cmd=cddb+query+3404f606+6+150+15363+32314+46592+63414+80489+1272"
            "&hello=anonymous+localhost+cdaudio+1.0.0&proto=6");
  EXPECT_EQ(asked[2].target,
            "/~cddb/cddb.cgi?cmd=cddb+read+rock+3404f606&hello=anonymous+localhost+cdaudio+1.0.0&proto=6");
}

// Whatever goes wrong, the lookup ends by its deadline, finds nothing and keeps nothing.
TEST_F(LookupServer, BadAnswersFindNothingAndKeepNothing) {
  const host::DiscIds ids = Example();
  const std::string good = Answer({Release("b", "Ours", 6, ids.musicBrainz)});
  // `refused` stops the stub before the lookup, so every connection fails.
  struct Case {
    const char* what;
    std::function<StubReply(const std::string&)> answer;
    bool refused;
  };
  const Case cases[] = {
      {"busy, always",
       [](const std::string&) {
         // Every request gets 503. Retrying after each Retry-After must still end by the deadline.
         return StubReply{503, "", {"Retry-After: 1"}, {}};
       },
       false},
      {"junk",
       [](const std::string&) {
         // 5000 bytes of 0x01: neither JSON nor a CDDB reply.
         return StubReply{200, std::string(5000, '\x01'), {}, {}};
       },
       false},
      {"10 MB",
       [&](const std::string&) {
         // A valid answer followed by 10 MiB of spaces must still find nothing, so the size alone
         // refuses it.
         return StubReply{200, good + std::string(10 << 20, ' '), {}, {}};
       },
       false},
      {"fewer tracks",
       [&](const std::string& t) {
         // Both services fail: MusicBrainz offers only five tracks and CDDB has no match.
         return Serve({Answer({Release("a", "Short", 5, ids.musicBrainz)}), "202 No match found\r\n", ""}, t);
       },
       false},
      {"control characters",
       [&](const std::string& t) {
         // trackWord carries a JSON-escaped BEL into every track title.
         return Serve({Answer({Release("a", "x", 6, ids.musicBrainz, "So\\u0007ng")}), "202 No match found\r\n", ""},
                      t);
       },
       false},
      {"slow",
       [&](const std::string&) {
         // The 10-second delay outlasts the 2.5-second deadline.
         return StubReply{200, good, {}, std::chrono::seconds(10)};
       },
       false},
      {"refused",
       [&](const std::string&) {
         return StubReply{200, good, {}, {}};
       },
       true},
  };
  for (const Case& c : cases) {
    WebStub stub(c.answer);
    host::LookupSettings settings = Settings(stub);
    settings.cache /= c.what;  // a cache of the case's own
    if (c.refused) stub.Stop();
    const auto started = Clock::now();
    // The deadline is 2.5 s and the check allows 3.5 s, leaving one second of slack for the lookup
    // to wind down.
    const auto found = LookUp(settings, std::chrono::milliseconds(2500));
    const auto took = Clock::now() - started;
    EXPECT_FALSE(found) << c.what;
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << c.what;
    // A failed lookup writes nothing to its cache.
    EXPECT_FALSE(std::filesystem::exists(settings.cache / (ids.musicBrainz + ".json"))) << c.what;
  }
}

// A 503 is asked again after its Retry-After; requests to MusicBrainz are at least a
// second apart, whichever lookup sends them.
TEST_F(LookupServer, BusyIsAskedAgainAndRequestsArePaced) {
  // The first request gets 503 with Retry-After 2, and later ones succeed. Clearing the cache path
  // makes the second lookup ask the server. The third request must still come at least a second
  // after the second, so pacing holds across separate LookUpTitles calls. The 1950 and 950 ms
  // bounds allow 50 ms of timer slack.
  const host::DiscIds ids = Example();
  int asked = 0;
  WebStub stub([&](const std::string& t) {
    if (++asked == 1) return StubReply{503, "", {"Retry-After: 2"}, {}};
    return Serve({Answer({Release("b", "Ours", 6, ids.musicBrainz)}), "", ""}, t);
  });
  host::LookupSettings settings = Settings(stub);
  ASSERT_TRUE(LookUp(settings, std::chrono::seconds(6)));
  settings.cache.clear();  // the second lookup asks again
  ASSERT_TRUE(LookUp(settings, std::chrono::seconds(6)));
  const auto requests = stub.requests();
  // The three requests are the 503, its retry, and the second lookup's request.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_GE(requests[1].when - requests[0].when, std::chrono::milliseconds(1950)) << "after its Retry-After";
  EXPECT_GE(requests[2].when - requests[1].when, std::chrono::milliseconds(950)) << "a second apart";
}

// A lookup in the background never holds the player up: ended while the server sleeps,
// it is gone at once.
TEST_F(LookupServer, ABackgroundLookupEndsAtOnce) {
  // The stub delays every answer by 10 s. Leaving the block destroys the TitleLookup while a
  // request is still pending. The 600 ms bound is the 300 ms wait plus 300 ms for teardown, so the
  // destructor must not wait for the server.
  WebStub stub([](const std::string&) { return StubReply{200, "", {}, std::chrono::seconds(10)}; });
  const auto started = Clock::now();
  {
    host::TitleLookup lookup(Example(), Settings(stub));
    EXPECT_FALSE(lookup.WaitFor(std::chrono::milliseconds(300)));
    EXPECT_FALSE(lookup.Take());
  }
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(600));
}

// The cache holds what this program wrote, for the disc it names; anything else is
// not taken.
TEST_F(LookupServer, TheCacheTakesOnlyItsOwn) {
  // CacheTitles writes the titles and CachedTitles reads them back, including a track's own
  // performer.
  const std::filesystem::path folder = dir_.path() / "cache";
  host::DiscTitles titles;
  titles.album = "Ours";
  titles.tracks = {{"One", ""}, {"Two", "Guest"}};
  std::string why;
  ASSERT_TRUE(host::CacheTitles(folder, Example().musicBrainz, titles, why)) << why;
  const auto kept = host::CachedTitles(folder, Example().musicBrainz);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->tracks[1].performer, "Guest");
  // "../" plus 25 letters is 28 characters, the length of the example disc ID. It is refused for
  // its characters, not its length.
  const std::string climbing = "../" + std::string(25, 'a');  // as long as a disc ID
  EXPECT_FALSE(host::CacheTitles(folder, climbing, titles, why)) << "a disc ID names no path";
  // Nothing was written into the parent of the cache folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / (std::string(25, 'a') + ".json")));
  EXPECT_FALSE(host::CachedTitles(folder, "../" + Example().musicBrainz.substr(3)));
  // A well-formed 28-character ID. The copied file's contents belong to the example disc, so
  // refusing it shows the cached file is checked against the ID asked for.
  const std::string other = "abcdefghijklmnopqrstuvwxyz0-";
  std::filesystem::copy_file(folder / (Example().musicBrainz + ".json"), folder / (other + ".json"));
  EXPECT_FALSE(host::CachedTitles(folder, other)) << "a file copied under another disc's name";
  // The same name now holds malformed JSON, which is refused too.
  std::ofstream(folder / (other + ".json")) << "{not json";
  EXPECT_FALSE(host::CachedTitles(folder, other));
  // A FIFO in a disc's place is not read (nothing would ever come).
  std::filesystem::remove(folder / (other + ".json"));
  // Opening a FIFO for reading blocks until a writer appears, so the test returning at all shows
  // CachedTitles does not read it.
  ASSERT_EQ(mkfifo((folder / (other + ".json")).c_str(), 0600), 0);
  EXPECT_FALSE(host::CachedTitles(folder, other));
}

}  // namespace
