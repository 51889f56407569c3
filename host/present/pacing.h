#pragma once
// The pacing of an interactive presenter, done inside the program's keyboard poll: the
// program polls an empty keyboard buffer as fast as it can, and the presenter gives the
// processor back meanwhile, the way DOS idle helpers did under multitasking systems.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace host {

class Pacing {
 public:
  using Clock = std::chrono::steady_clock;
  // An idle poll waits for input this long at most, so that the readout is still
  // refreshed more than 30 times a second; input ends the wait at once.
  static constexpr int kIdleWaitMs = 30;

  explicit Pacing(int pictureHertz) { SetPictureRate(pictureHertz); }
  void SetPictureRate(int hertz) {
    picture_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(hertz, 1);
  }

  // A keyboard poll begins.
  void Poll() { ++polls_; }
  // How long the poll may wait for input once it has done its work: nothing while keys
  // wait or when a page flip came since the last poll (an animation runs at the pace of
  // its flips), else kIdleWaitMs.
  int IdleWaitMs(std::size_t keysWaiting) {
    const bool idle = keysWaiting == 0 && !flipped_;
    flipped_ = false;
    return idle ? kIdleWaitMs : 0;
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
