#include "host/desktop/mpris_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/keyboard/keyboard.h"

namespace host {

KeyPresses PlayKeys(PlayerNow::Status status) {
  switch (status) {
    case PlayerNow::Status::Stopped: return {'p', 1};
    case PlayerNow::Status::Paused: return {'c', 1};
    case PlayerNow::Status::Playing: break;
  }
  return {};
}

KeyPresses PlayPauseKeys(PlayerNow::Status status) {
  switch (status) {
    case PlayerNow::Status::Playing: return {'a', 1};
    case PlayerNow::Status::Paused: return {'c', 1};
    case PlayerNow::Status::Stopped: return {'p', 1};
  }
  return {};
}

KeyPresses SeekKeys(std::int64_t offsetUs) {
  if (offsetUs == 0) return {};
  const auto steps = std::max<std::int64_t>(1, std::llround(std::abs(static_cast<double>(offsetUs)) / kSeekStepUs));
  constexpr auto kMost = static_cast<std::int64_t>(platform::KeyboardBuffer::kCapacity);
  return {offsetUs > 0 ? 'f' : 'r', static_cast<int>(std::min(steps, kMost))};
}

BusNews WhatChanged(const PlayerNow& before, const PlayerNow& now) {
  BusNews news;
  news.status = now.status != before.status;
  news.metadata = now.track != before.track || now.lengthUs != before.lengthUs;
  const bool moving = before.status == PlayerNow::Status::Playing;
  const std::int64_t expected = before.positionUs + (moving ? now.clockUs - before.clockUs : 0);
  news.seeked = now.track == before.track && now.status != PlayerNow::Status::Stopped &&
                std::abs(now.positionUs - expected) > 1'000'000;
  return news;
}

}  // namespace host
