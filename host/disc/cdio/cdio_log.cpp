/*
 * Sends libcdio's log messages to SayLine as nonblank lines prefixed "libcdio: ", only while
 * SayCdioLog(true) is in effect. RouteCdioLog installs the handler and sets libcdio's default
 * level to warnings.
 */
#include "host/disc/cdio/cdio_log.h"

#include <cdio/logging.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/text.h"

namespace host {
namespace {

std::atomic<bool> gSay{false};

void Handler(cdio_log_level_t level, const char message[]) {
  // Messages below warning level are dropped, and so is everything while logging is off.
  if (!gSay.load() || level < CDIO_LOG_WARN || message == nullptr) return;
  for (const std::string& line : CdioLogLines(message)) SayLine("libcdio: " + line);
}

}  // namespace

std::vector<std::string> CdioLogLines(std::string_view message) {
  std::vector<std::string> lines;
  while (!message.empty()) {
    // The message is split at each CR or LF, so "a\r\nb" leaves an empty piece between the two,
    // which is skipped as blank.
    const std::size_t end = message.find_first_of("\r\n");
    const std::string_view line = message.substr(0, end);
    if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back(Shown(line));
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return lines;
}

void RouteCdioLog() {
  cdio_loglevel_default = CDIO_LOG_WARN;
  cdio_log_set_handler(Handler);
}

void SayCdioLog(bool say) { gSay.store(say); }

}  // namespace host
