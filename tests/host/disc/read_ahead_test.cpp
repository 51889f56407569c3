// The read-ahead: decoding ahead of the play on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/common/realtime.h"
#include "host/disc/read_ahead.h"
#include "platform/cdrom/disc.h"

namespace {

// Played by the sound card at its pace, a disc is read on ahead of it: after the first
// frame (asked for perhaps before it is read), no frame finds the read-ahead empty.
TEST(ReadAhead, KeepsAheadOfThePlay) {
  host::ReadAheadDisc disc(
      std::make_unique<platform::TocDisc>(platform::MakeToc(std::vector<platform::TrackSpec>{{4500}})));
  std::thread card([&] {
    const host::RealtimeScope realtime;
    platform::Sector s{};
    int missed = 0;
    for (std::uint32_t f = 150; f < 150 + 600; ++f) {
      if (!disc.ReadAudio(f, s)) ++missed;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      if (f == 150) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first read-ahead
    }
    EXPECT_LE(missed, 1);
  });
  card.join();
}

// A play straight through reads each frame from the disc once, in order: a file decoded
// again from a seek back is not always the same (some decoders' state runs on), so the
// read-ahead never forgets what it read ahead and reads it again.
TEST(ReadAhead, APlayStraightThroughReadsEachFrameOnceInOrder) {
  class CountingDisc final : public platform::DiscSource {
   public:
    explicit CountingDisc(std::vector<std::uint32_t>& order)
        : toc_(platform::MakeToc(std::vector<platform::TrackSpec>{{1500}})), order_(order) {}
    const platform::DiscToc& Toc() const override { return toc_; }
    bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
      order_.push_back(frame);  // only the reader's thread reads
      out.fill(static_cast<std::uint8_t>(frame));
      return true;
    }

   private:
    platform::DiscToc toc_;
    std::vector<std::uint32_t>& order_;
  };
  std::vector<std::uint32_t> order;
  {
    host::ReadAheadDisc disc(std::make_unique<CountingDisc>(order));
    platform::Sector s{};
    for (std::uint32_t f = 150; f < 150 + 1000; ++f) {
      ASSERT_TRUE(disc.ReadAudio(f, s));
      ASSERT_EQ(s[0], static_cast<std::uint8_t>(f));
    }
  }  // the reader stopped: `order` is the test's alone
  ASSERT_GE(order.size(), 1000u);
  for (std::size_t i = 1; i < order.size(); ++i) {
    ASSERT_EQ(order[i], order[i - 1] + 1) << "frame " << order[i] << " read after " << order[i - 1];
  }
}

// When the disc's sound changes (a track's gain set), what was read ahead is forgotten,
// and so is a stretch being read while it changed: every frame read after it is new.
TEST(ReadAhead, ReadAgainForgetsWhatWasReadBefore) {
  class ChangingDisc final : public platform::DiscSource {
   public:
    const platform::DiscToc& Toc() const override { return toc_; }
    bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
      const std::uint8_t v = level;  // the sound as it is when the frame's read begins
      if (frame == 150 + 13 && !held.exchange(true)) {
        entered = true;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      out.fill(v);
      return true;
    }
    mutable std::atomic<std::uint8_t> level{1};
    mutable std::atomic<bool> held{false}, entered{false}, released{false};

   private:
    platform::DiscToc toc_ = platform::MakeToc(std::vector<platform::TrackSpec>{{1500}});
  };
  auto inner = std::make_unique<ChangingDisc>();
  ChangingDisc& changing = *inner;
  host::ReadAheadDisc disc(std::move(inner));
  // The first stretch is in; the reader is held within the second.
  while (!changing.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  changing.level = 2;
  disc.ReadAgain();
  changing.released = true;
  platform::Sector s{};
  for (std::uint32_t f = 150; f < 150 + 300; ++f) {
    ASSERT_TRUE(disc.ReadAudio(f, s));
    ASSERT_EQ(s[0], 2) << "frame " << f << " read before the change";
  }
}

// The sound card's thread never waits for the decoder: a frame not yet decoded is
// silence to it; a recording's reads wait for the frame itself.
TEST(ReadAhead, TheSoundCardNeverWaitsARecordingDoes) {
  class SlowDisc final : public platform::DiscSource {
   public:
    SlowDisc() : toc_(platform::MakeToc(std::vector<platform::TrackSpec>{{750}})) {}
    const platform::DiscToc& Toc() const override { return toc_; }
    bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      out.fill(static_cast<std::uint8_t>(frame));
      return true;
    }

   private:
    platform::DiscToc toc_;
  };
  host::ReadAheadDisc disc(std::make_unique<SlowDisc>());
  platform::Sector s{};
  std::thread card([&] {
    const host::RealtimeScope realtime;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(disc.ReadAudio(600, s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
    EXPECT_EQ(s[0], 0);
  });
  card.join();
  EXPECT_TRUE(disc.ReadAudio(300, s));
  EXPECT_EQ(s[0], static_cast<std::uint8_t>(300));
  EXPECT_TRUE(disc.ReadAudio(301, s));
  EXPECT_EQ(s[0], static_cast<std::uint8_t>(301));
}

}  // namespace
