/*
 * Performs one HTTP GET through libcurl's multi interface, so that the transfer runs in slices of
 * at most kWaitMs and the asker's stop callback is checked between them. A Transfer record ties
 * the two libcurl callbacks to the answer being filled and to the limits: Body appends data and
 * refuses it past mostBytes, and Header picks out Retry-After. libcurl is initialised once per
 * process before the first handle is made.
 */
#include "host/disc/lookup/http_get.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include "host/common/identity.h"

namespace host {
namespace {

// The longest the exchange goes on unwatched.
constexpr int kWaitMs = 20;

struct Transfer {
  HttpAnswer* answer;
  const HttpLimits* limits;
  bool tooBig = false;
};

// Returning fewer bytes than given makes libcurl abort the transfer; tooBig later tells this cause
// apart from others.
std::size_t Body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->answer->body.size() + n > t->limits->mostBytes) {
    t->tooBig = true;
    return 0;  // ends the transfer
  }
  t->answer->body.append(data, n);
  return n;
}

// The name is matched case-insensitively, and only a whole, non-negative number of seconds is
// kept, so a date value leaves retryAfter unset.
std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  std::string line(data, n);
  constexpr std::string_view kRetry = "retry-after:";
  if (line.size() > kRetry.size()) {
    std::string name = line.substr(0, kRetry.size());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kRetry) {
      int seconds = -1;
      if (std::sscanf(line.c_str() + kRetry.size(), "%d", &seconds) == 1 && seconds >= 0)
        t->answer->retryAfter = seconds;
    }
  }
  return n;
}

// call_once makes concurrent first lookups share a single curl_global_init call.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string UrlEncoded(const std::string& text) {
  // libcurl's escape: every byte but the unreserved ones (letters, digits, -._~).
  const std::unique_ptr<char, void (*)(void*)> escaped(
      curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())), curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

HttpAnswer HttpGet(const std::string& url, const HttpLimits& limits) {
  HttpAnswer answer;
  // The scheme is checked before libcurl is touched, so no other scheme reaches a handle.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    answer.error = "not an http:// or https:// address";
    return answer;
  }
  InitOnce();
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    answer.error = "libcurl cannot start";
    return answer;
  }
  Transfer transfer{&answer, &limits};
  const std::string agent = "cdaudio/" + std::string(kPlayerVersion) + " ( " + std::string(kPlayerContact) + " )";
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // safe on the lookup's own thread
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.most.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.most.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.mostBytes));
  // An empty string offers every encoding libcurl supports and has it decode the body, so Body and
  // mostBytes count decoded bytes.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  // Driven a short wait at a time, so that an asker who ends it (a player quitting) is
  // answered within one wait, not at libcurl's next progress call, a second apart.
  const std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    answer.error = "libcurl cannot start";
    return answer;
  }
  CURLcode done = CURLE_OK;
  // Each pass lets libcurl do what it can without blocking, checks stop, then waits up to kWaitMs
  // for socket activity.
  for (int running = 1; running > 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      done = CURLE_FAILED_INIT;
      break;
    }
    if (running > 0 && limits.stop && limits.stop()) {
      done = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, kWaitMs, nullptr);
  }
  int left = 0;
  // The transfer's own result arrives as a DONE message; when the loop was broken off there may be
  // none, and done keeps the code set above.
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == c) done = message->data.result;
  }
  curl_multi_remove_handle(multi.get(), c);
  // An HTTP error status such as 503 is not a failure here: libcurl reports the transfer as done,
  // and the status and body reach the caller.
  if (done != CURLE_OK || transfer.tooBig) {
    answer.error = transfer.tooBig || done == CURLE_FILESIZE_EXCEEDED
                       ? "the answer is larger than " + std::to_string(limits.mostBytes) + " bytes"
                       : curl_easy_strerror(done);
    // A failed or oversized transfer returns no partial body and status 0.
    answer.body.clear();
    answer.status = 0;
    return answer;
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

}  // namespace host
