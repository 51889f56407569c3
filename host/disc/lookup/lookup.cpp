/*
 * Runs the title lookup: the cache, then MusicBrainz, then a CDDB server, all within one deadline
 * and stop callback held by an Asker. Asker::Get wraps HttpGet with MusicBrainz's
 * one-request-a-second pacing, shared process-wide through a mutex and a timestamp, and with
 * retries after 503. TitleLookup runs LookUpTitles on a jthread and hands its result to the owner
 * through a mutex, a done flag and a condition variable.
 */
#include "host/disc/lookup/lookup.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "host/common/identity.h"
#include "host/common/text.h"
#include "host/disc/lookup/answers.h"
#include "host/disc/lookup/http_get.h"
#include "host/disc/lookup/title_cache.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMostAnswerBytes = 1 << 20;
constexpr int kMostTries = 3;  // a server that answers 503 is asked again, at most this often

// MusicBrainz asks for at most one request a second from a client: each of this
// program's requests to it waits for the second since the last one to pass.
std::mutex gPaceMutex;
// It starts at the clock's epoch, so the first paced request does not wait.
Clock::time_point gLastRequest{};

class Asker {
 public:
  // Settings and stop are held by reference, so both must outlive the Asker, as they do in
  // LookUpTitles.
  Asker(const LookupSettings& settings, Clock::time_point deadline, const std::function<bool()>& stop)
      : settings_(settings), deadline_(deadline), stop_(stop) {}

  void Say(const std::string& line) const {
    if (settings_.verbose) SayLine("lookup: " + line);
  }
  bool Ended() const { return Clock::now() >= deadline_ || (stop_ && stop_()); }

  // Waits until `until`, or the end; false when the end came first.
  bool WaitUntil(Clock::time_point until) const {
    while (Clock::now() < until) {
      // A wait that would end past the deadline fails at once instead of sleeping to no purpose.
      if (Ended() || until > deadline_) return false;
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
    }
    return !Ended();
  }

  // A GET, paced when `paced`, asked again after a 503 (after its Retry-After, else a
  // second) while the deadline allows.
  HttpAnswer Get(const std::string& url, bool paced) const {
    HttpAnswer answer;
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
      if (paced) {
        // The lock is held through the wait, so concurrent lookups queue and each gets its own
        // second; the time is stamped before the request, so one sent at 10.3 s makes the next
        // wait until 11.3 s.
        std::unique_lock lock(gPaceMutex);
        if (!WaitUntil(gLastRequest + std::chrono::seconds(1))) return HttpAnswer{0, {}, {}, "no time left"};
        gLastRequest = Clock::now();
      }
      if (Ended()) return HttpAnswer{0, {}, {}, "no time left"};
      HttpLimits limits;
      limits.most = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
      // libcurl takes a zero timeout as no limit, so a deadline less than a millisecond away still
      // gets 1 ms.
      limits.most = std::max(limits.most, std::chrono::milliseconds(1));
      limits.mostBytes = kMostAnswerBytes;
      // Only stop is passed on; the deadline is already in limits.most.
      limits.stop = [this] { return stop_ && stop_(); };
      answer = HttpGet(url, limits);
      if (answer.status != 503) return answer;
      // A Retry-After of 0 or none waits 1 s, and one of 120 waits 60 s.
      const int wait = std::clamp(answer.retryAfter.value_or(1), 1, 60);
      Say(Shown(url) + ": 503, asked again in " + std::to_string(wait) + " s");
      // When the wait would outrun the deadline, the last 503 answer is returned.
      if (!WaitUntil(Clock::now() + std::chrono::seconds(wait))) break;
    }
    return answer;
  }

 private:
  const LookupSettings& settings_;
  Clock::time_point deadline_;
  const std::function<bool()>& stop_;
};

std::string Trimmed(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::optional<FoundTitles> AskMusicBrainz(const DiscIds& ids, const LookupSettings& settings, const Asker& asker) {
  const std::string url = Trimmed(settings.musicBrainz) + "/ws/2/discid/" + UrlEncoded(ids.musicBrainz) +
                          "?toc=" + MusicBrainzToc(ids, '+') + "&cdstubs=no&inc=artist-credits+recordings&fmt=json";
  const HttpAnswer answer = asker.Get(url, true);
  if (answer.status != 200) {
    asker.Say("MusicBrainz: " + (answer.status == 0 ? Shown(answer.error) : "HTTP " + std::to_string(answer.status)));
    return std::nullopt;
  }
  std::string why;
  std::optional<FoundTitles> found = FromMusicBrainz(answer.body, ids, why);
  if (!found) asker.Say(why);
  return found;
}

std::string CddbUrl(const LookupSettings& settings, const std::string& command) {
  std::string words;
  std::size_t from = 0;
  // Each space-separated word is escaped and the words are joined with '+': "cddb read rock
  // 0a0b0c0d" becomes "cddb+read+rock+0a0b0c0d"; the <= takes the last word, after the final
  // space.
  while (from <= command.size()) {
    const std::size_t space = std::min(command.find(' ', from), command.size());
    if (!words.empty()) words += '+';
    words += UrlEncoded(command.substr(from, space - from));
    from = space + 1;
  }
  // The CGI address may already hold a query string, and cmd is then joined with & instead of ?.
  return settings.cddb + (settings.cddb.find('?') == std::string::npos ? "?" : "&") + "cmd=" + words +
         "&hello=anonymous+localhost+cdaudio+" + std::string(kPlayerVersion) + "&proto=6";
}

std::optional<FoundTitles> AskCddb(const DiscIds& ids, const LookupSettings& settings, const Asker& asker) {
  // CDDB requests are not paced; only MusicBrainz's are.
  const HttpAnswer query = asker.Get(CddbUrl(settings, CddbQuery(ids)), false);
  if (query.status != 200) {
    asker.Say("CDDB: " + (query.status == 0 ? Shown(query.error) : "HTTP " + std::to_string(query.status)));
    return std::nullopt;
  }
  std::string why;
  const std::vector<CddbMatch> matches = CddbMatches(query.body, why);
  if (matches.empty()) {
    asker.Say(why);
    return std::nullopt;
  }
  for (std::size_t i = 1; i < matches.size(); ++i) asker.Say("CDDB also: " + Shown(matches[i].title));
  // Only the first match is read; the others were only reported above.
  const HttpAnswer read = asker.Get(CddbUrl(settings, "cddb read " + matches[0].genre + " " + matches[0].id), false);
  if (read.status != 200) {
    asker.Say("CDDB: " + (read.status == 0 ? Shown(read.error) : "HTTP " + std::to_string(read.status)));
    return std::nullopt;
  }
  std::optional<FoundTitles> found = FromCddbEntry(read.body, ids, why);
  if (!found) asker.Say(why);
  return found;
}

}  // namespace

std::optional<DiscTitles> LookUpTitles(const DiscIds& ids, const LookupSettings& settings, Clock::time_point deadline,
                                       const std::function<bool()>& stop) {
  const Asker asker(settings, deadline, stop);
  // A cached answer is returned without asking any server and is not written again.
  if (std::optional<DiscTitles> kept = CachedTitles(settings.cache, ids.musicBrainz)) {
    asker.Say("disc " + ids.musicBrainz + ": titles from the cache");
    return kept;
  }
  std::optional<FoundTitles> found = AskMusicBrainz(ids, settings, asker);
  // CDDB is asked only when MusicBrainz found nothing and neither the deadline nor stop has ended
  // the lookup.
  if (!found && !asker.Ended()) found = AskCddb(ids, settings, asker);
  if (!found) return std::nullopt;
  asker.Say("disc " + ids.musicBrainz + ": " + found->from);
  for (const std::string& other : found->others) asker.Say("also: " + other);
  std::string why;
  // A cache that cannot be written costs only a message; the titles are returned anyway.
  if (!CacheTitles(settings.cache, ids.musicBrainz, found->titles, why)) asker.Say("not cached: " + why);
  return std::move(found->titles);
}

// The thread gets its own copies of ids and settings, so the caller's may go; its result and done_
// are set under one lock, which Take and WaitFor take as well.
TitleLookup::TitleLookup(DiscIds ids, LookupSettings settings)
    : thread_([this, ids = std::move(ids), settings = std::move(settings)](std::stop_token stop) {
        // A lookup in the background has a minute at most; the player never waits on it.
        std::optional<DiscTitles> found = LookUpTitles(ids, settings, Clock::now() + std::chrono::seconds(60),
                                                       [&stop] { return stop.stop_requested(); });
        std::lock_guard lock(mutex_);
        found_ = std::move(found);
        done_ = true;
        ended_.notify_all();
      }) {}

// request_stop makes the stop callback true, so the HTTP exchange and the waits end within about
// 20 ms and join need not wait out the minute.
TitleLookup::~TitleLookup() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

std::optional<DiscTitles> TitleLookup::Take() {
  std::lock_guard lock(mutex_);
  if (!done_) return std::nullopt;
  // exchange empties found_, so a second Take gives nothing.
  return std::exchange(found_, std::nullopt);
}

bool TitleLookup::WaitFor(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // The predicate covers a lookup that ended before the wait began and wakeups with nothing done.
  return ended_.wait_for(lock, most, [this] { return done_; });
}

}  // namespace host
