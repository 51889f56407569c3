#include "host/disc/cdio/cdio_log.h"

#include <cdio/logging.h>

#include <atomic>
#include <iostream>

#include "host/common/text.h"

namespace host {
namespace {

std::atomic<bool> gSay{false};

void Handler(cdio_log_level_t level, const char message[]) {
  if (!gSay.load() || level < CDIO_LOG_WARN || message == nullptr) return;
  std::cerr << "cdaudio: libcdio: " << Shown(message) << '\n';
}

}  // namespace

void RouteCdioLog() {
  cdio_loglevel_default = CDIO_LOG_WARN;
  cdio_log_set_handler(Handler);
}

void SayCdioLog(bool say) { gSay.store(say); }

}  // namespace host
