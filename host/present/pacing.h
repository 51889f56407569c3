#pragma once
// The pacing of an interactive presenter, done inside the program's keyboard poll: the
// program polls an empty keyboard buffer as fast as it can, and the presenter gives the
// processor back meanwhile, the way DOS idle helpers did under multitasking systems.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

namespace host {

class Pacing {
 public:
  using Clock = std::chrono::steady_clock;
  // An idle poll waits for input, or for the drive to move on, this long at most; input
  // ends the wait at once. The program keeps no time of its own: what it shows changes
  // only with a key, a control from outside (which ends the wait too) or the drive.
  static constexpr int kRestingWaitMs = 250;

  explicit Pacing(int pictureHertz) { SetPictureRate(pictureHertz); }
  void SetPictureRate(int hertz) {
    picture_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(hertz, 1);
  }

  // A keyboard poll begins.
  void Poll() { ++polls_; }
  // How long the poll may wait for input once it has done its work: nothing while keys
  // wait or when a page flip came since the last poll (an animation runs at the pace of
  // its flips); else until the drive next moves (`untilMoves`, a millisecond late so that
  // the wait never ends just before it; nothing when no play runs), kRestingWaitMs at most.
  int IdleWaitMs(std::size_t keysWaiting, std::optional<std::chrono::nanoseconds> untilMoves) {
    const bool idle = keysWaiting == 0 && !flipped_;
    flipped_ = false;
    if (!idle) return 0;
    if (!untilMoves) return kRestingWaitMs;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(*untilMoves, std::chrono::nanoseconds(0)));
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(ms.count() + 1, kRestingWaitMs));
  }
  // A page flip reaches the screen at the picture rate, as a VGA shows a new page only
  // at vertical retrace: waits for the next picture time.
  void AwaitPicture() {
    if (Clock::now() < next_) std::this_thread::sleep_until(next_);
    next_ = std::max(next_, Clock::now()) + picture_;
    flipped_ = true;
  }
  std::uint64_t polls() const { return polls_; }

 private:
  Clock::duration picture_{};
  Clock::time_point next_{};
  bool flipped_ = false;
  std::uint64_t polls_ = 0;
};

}  // namespace host
