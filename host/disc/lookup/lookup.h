#pragma once
// What the world knows of a disc with no titles of its own: its cache first, then
// MusicBrainz's web service, then a CDDB server (gnudb), asked by the disc's table of
// contents. The lookup runs on its own thread; the player plays on and takes the titles
// when they arrive.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/common/titles.h"
#include "host/disc/identity/disc_ids.h"

namespace host {

struct LookupSettings {
  std::string musicBrainz = "https://musicbrainz.org";          // the server's root
  std::string cddb = "https://gnudb.gnudb.org/~cddb/cddb.cgi";  // the HTTP CGI
  std::filesystem::path cache;                                  // empty: nothing kept
  bool verbose = false;                                         // say each step on stderr
};

// The lookup itself, on the caller's thread, until `deadline` or until `stop` says so.
// Found titles are kept in the cache.
std::optional<DiscTitles> LookUpTitles(const DiscIds& ids, const LookupSettings& settings,
                                       std::chrono::steady_clock::time_point deadline,
                                       const std::function<bool()>& stop);

// A lookup on a thread of its own, ended (its exchange cut) when it is destroyed.
class TitleLookup {
 public:
  TitleLookup(DiscIds ids, LookupSettings settings);
  TitleLookup(const TitleLookup&) = delete;
  TitleLookup& operator=(const TitleLookup&) = delete;
  ~TitleLookup();

  // The titles found, once: nothing while the lookup goes on, after it has been taken,
  // or when nothing was found.
  std::optional<DiscTitles> Take();
  // Waits until the lookup has ended or `most` has passed: true when it has ended.
  bool WaitFor(std::chrono::milliseconds most);

 private:
  std::mutex mutex_;
  std::condition_variable_any ended_;
  bool done_ = false;
  std::optional<DiscTitles> found_;
  std::jthread thread_;  // last: it ends before what it writes goes
};

}  // namespace host
