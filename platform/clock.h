#pragma once
// All time inside the machine comes from a Clock: a steady real clock for people, a
// manual one for tests and scripted runs, so that the same script gives the same run.
#include <chrono>
#include <cstdint>

namespace platform {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Nanoseconds Now() const = 0;
};

class RealClock final : public Clock {
 public:
  Nanoseconds Now() const override {
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

class ManualClock final : public Clock {
 public:
  Nanoseconds Now() const override { return now_; }
  void Advance(Nanoseconds step) { now_ += step; }

 private:
  Nanoseconds now_{0};
};

}  // namespace platform
