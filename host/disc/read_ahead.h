#pragma once
// A disc whose audio is decoded (and converted) ahead of the play on a thread of its own,
// so that the sound card's callback only copies. The sound card never waits: a frame not
// yet ready is silence to it. Any other reader (a recording) waits for the frame, at most
// a few seconds.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/cdrom/disc.h"

namespace host {

class ReadAheadDisc final : public platform::DiscSource {
 public:
  static constexpr std::uint32_t kReadAhead = 150;  // two seconds of audio
  static constexpr std::uint32_t kChunk = 13;       // frames a read
  static constexpr std::chrono::seconds kLongestWait{3};

  explicit ReadAheadDisc(std::unique_ptr<platform::DiscSource> inner);
  ReadAheadDisc(const ReadAheadDisc&) = delete;
  ReadAheadDisc& operator=(const ReadAheadDisc&) = delete;

  const platform::DiscToc& Toc() const override { return inner_->Toc(); }
  bool ReadAudio(std::uint32_t frame, platform::Sector& out) const override;
  // Forgets what was read ahead: the disc's sound has changed (a track's gain).
  void ReadAgain();

 private:
  struct Frame {
    platform::Sector audio;
    bool read;
  };
  void Reader(std::stop_token stop);
  void Wake() const;  // with the lock held: the reader looks again at what is wanted

  std::unique_ptr<platform::DiscSource> inner_;
  mutable std::mutex mutex_;
  mutable std::condition_variable_any wake_;  // the reader: a new place to read from
  mutable bool woken_ = false;
  mutable std::condition_variable ready_;  // readers that wait: more frames are in
  mutable std::uint32_t wanted_ = 0;
  std::uint32_t filledTo_ = 0;  // read from `wanted_` up to here when the reader last rested
  mutable std::map<std::uint32_t, Frame> cache_;
  std::uint64_t readings_ = 0;  // how often the cache was forgotten: a chunk read before is not kept
  std::jthread reader_;         // last: asked to stop and joined before the rest goes
};

}  // namespace host
