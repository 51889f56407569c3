#pragma once
// One GET over HTTP or HTTPS (libcurl), bounded in time and in size, that the asker may
// end at any moment; the program's own work never waits on it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace host {

struct HttpAnswer {
  long status = 0;  // 0 when no answer came (refused, timed out, too big)
  std::string body;
  std::optional<int> retryAfter;  // seconds, from a Retry-After header
  std::string error;              // why no answer came
};

struct HttpLimits {
  std::chrono::milliseconds most{10000};  // the whole exchange
  std::size_t mostBytes = 1 << 20;        // a larger answer is refused
  std::function<bool()> stop;             // true: end now
};

// The User-Agent names the program, its version and where to reach its developers, as
// MusicBrainz asks of every client. Only http:// and https:// addresses are fetched, and
// no redirection leads elsewhere.
HttpAnswer HttpGet(const std::string& url, const HttpLimits& limits);

// The address with each of `text`'s bytes that is not unreserved percent-encoded.
std::string UrlEncoded(const std::string& text);

}  // namespace host
