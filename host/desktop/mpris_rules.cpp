/*
 * Holds the bus's rules as pure functions of a PlayerNow snapshot. ReportedPosition clamps the
 * position into the track, and both PlanSeek and WhatChanged build on it. CapabilitiesOf gates the
 * seek plans and is compared between two snapshots to find Can* changes. The *Keys functions turn
 * a control into at most one key press for the current status. WhatChanged compares successive
 * looks at the drive to choose which properties changed and whether a Seeked is due.
 */
#include "host/desktop/mpris_rules.h"

#include <algorithm>
#include <cstdlib>

namespace host {

std::int64_t ReportedPosition(const PlayerNow& now) {
  // A negative position, as in the pregap, reports 0, and one past the length reports the length.
  // A negative length counts as 0, so the clamp range never inverts.
  return std::clamp<std::int64_t>(now.positionUs, 0, std::max<std::int64_t>(now.lengthUs, 0));
}

std::string TrackId(int track) {
  // Track 3 gives ".../Track/3"; PlanSetPosition compares a client's id against this same string.
  return track == 0 ? "/org/mpris/MediaPlayer2/TrackList/NoTrack" : "/io/github/cdaudio/Track/" + std::to_string(track);
}

Capabilities CapabilitiesOf(const PlayerNow& now) {
  Capabilities can;
  if (!now.ready) return can;
  can.canPlay = true;
  can.canPause = true;
  // Seeking and stepping need play under way on a real track, while play and pause need only a
  // ready disc.
  const bool moving = now.status != PlayerNow::Status::Stopped && now.track != 0;
  can.canSeek = moving;
  can.canGoNext = moving;
  can.canGoPrevious = moving;
  return can;
}

KeyPresses PlayKeys(PlayerNow::Status status) {
  switch (status) {
    case PlayerNow::Status::Stopped: return {'p', 1};
    case PlayerNow::Status::Paused: return {'c', 1};
    case PlayerNow::Status::Playing: break;
  }
  // Reached only after the Playing case: a player already playing gets no key.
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

KeyPresses PauseKeys(PlayerNow::Status status) {
  return status == PlayerNow::Status::Playing ? KeyPresses{'a', 1} : KeyPresses{};
}

KeyPresses StopKeys(PlayerNow::Status status) {
  return status == PlayerNow::Status::Stopped ? KeyPresses{} : KeyPresses{'s', 1};
}

SeekPlan PlanSeek(const PlayerNow& now, std::int64_t offsetUs) {
  if (!CapabilitiesOf(now).canSeek) return {};
  const std::int64_t from = ReportedPosition(now);
  // Saturating: an offset near the limits of 64 bits lands at an end, never wraps.
  const std::int64_t target = offsetUs > 0 ? (offsetUs > now.lengthUs - from ? now.lengthUs : from + offsetUs)
                                           : (offsetUs < -from ? 0 : from + offsetUs);
  // With a length of 180 s and a position of 170 s, an offset of +20 s exceeds the 10 s left, so
  // the target is the length and the plan is Next. An offset of −200 s from 170 s lands at 0.
  if (target >= now.lengthUs) return {SeekPlan::Kind::Next, 0};
  return {SeekPlan::Kind::Within, target};
}

SeekPlan PlanSetPosition(const PlayerNow& now, const std::string& trackId, std::int64_t positionUs) {
  if (!CapabilitiesOf(now).canSeek || trackId != TrackId(now.track)) return {};
  if (positionUs < 0 || positionUs > now.lengthUs) return {};
  // A position exactly at the track's end counts as stepping to the next track, as with PlanSeek.
  if (positionUs == now.lengthUs) return {SeekPlan::Kind::Next, 0};
  return {SeekPlan::Kind::Within, positionUs};
}

BusNews WhatChanged(const PlayerNow& before, const PlayerNow& now) {
  BusNews news;
  news.status = now.status != before.status;
  news.metadata = now.track != before.track || now.lengthUs != before.lengthUs ||
                  now.title.title != before.title.title || now.title.performer != before.title.performer ||
                  now.album != before.album;
  news.capabilities = CapabilitiesOf(now) != CapabilitiesOf(before);
  const bool moving = now.status != PlayerNow::Status::Stopped;
  if (!moving) return news;
  // Time counts only if the earlier look was playing; while paused, the play did not move.
  const std::int64_t elapsed = before.status == PlayerNow::Status::Playing ? now.clockUs - before.clockUs : 0;
  if (now.track != before.track || before.status == PlayerNow::Status::Stopped) {
    // Another track, or a start: expected at its beginning, with at most the time since
    // the last look already played.
    news.seeked = ReportedPosition(now) > std::max<std::int64_t>(elapsed, 0) + kJumpUs;
    return news;
  }
  // The same track. In its pregap the reported position holds at 0; at the pregap's end
  // it starts to move, which a client counting from 0 did not expect.
  if (now.positionUs < 0) return news;
  if (before.positionUs < 0) {
    // Leaving the pregap counts as a seek only if play went on since the last look.
    news.seeked = before.status == PlayerNow::Status::Playing;
    return news;
  }
  // If the position was 10 s at the last look and 33 ms have elapsed, a report of 26 s after F is
  // about 16 s off the expected point, well past 0.5 s, so the bus is sent a Seeked.
  news.seeked = std::abs(ReportedPosition(now) - (ReportedPosition(before) + elapsed)) > kJumpUs;
  return news;
}

}  // namespace host
