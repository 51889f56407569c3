#include "host/disc/read_ahead.h"

#include <algorithm>
#include <array>

#include "host/common/realtime.h"

namespace host {

ReadAheadDisc::ReadAheadDisc(std::unique_ptr<platform::DiscSource> inner) : inner_(std::move(inner)) {
  // The first play most likely starts at track 1: its start is read before anyone asks.
  const platform::DiscToc& toc = inner_->Toc();
  if (const platform::TrackEntry* first = toc.Track(toc.firstTrack)) wanted_ = first->start;
  reader_ = std::jthread([this](std::stop_token stop) { Reader(stop); });
}

bool ReadAheadDisc::ReadAudio(std::uint32_t frame, platform::Sector& out) const {
  std::unique_lock lock(mutex_);
  if (frame >= Toc().leadOut) {
    out.fill(0);
    return false;
  }
  // The reader is woken for a jump, and once the play has used up half of what it read
  // ahead, so that it reads on before the sound card runs out.
  const bool far = frame + 8 < wanted_ || frame > wanted_ + kReadAhead / 2;
  wanted_ = frame;
  if (far || frame + kReadAhead / 2 >= filledTo_) Wake();
  auto it = cache_.find(frame);
  if (it == cache_.end()) {
    Wake();
    if (OnRealtimeThread()) {
      out.fill(0);
      return false;
    }
    // A drive that hangs must not hold the program for ever.
    const bool in = ready_.wait_for(lock, kLongestWait, [&] { return (it = cache_.find(frame)) != cache_.end(); });
    if (!in) {
      out.fill(0);
      return false;
    }
  }
  out = it->second.audio;
  return it->second.read;
}

void ReadAheadDisc::ReadAgain() {
  std::lock_guard lock(mutex_);
  cache_.clear();
  ++readings_;
  Wake();
}

void ReadAheadDisc::Wake() const {
  woken_ = true;
  wake_.notify_all();
}

void ReadAheadDisc::Reader(std::stop_token stop) {
  const std::uint32_t leadOut = Toc().leadOut;
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const std::uint32_t from = wanted_;
    // Forget what lies behind the play or beyond the read-ahead.
    for (auto it = cache_.begin(); it != cache_.end();) {
      it = (it->first + 75 < from || it->first > from + kReadAhead) ? cache_.erase(it) : std::next(it);
    }
    std::uint32_t next = from;
    while (next < from + kReadAhead && next < leadOut && cache_.count(next) != 0) ++next;
    if (next >= from + kReadAhead || next >= leadOut) {
      filledTo_ = next;
      wake_.wait(lock, stop, [this] { return woken_; });
      woken_ = false;
      continue;
    }
    // Decode a chunk without holding the lock: the sound card must never wait for it. It
    // ends within the read-ahead, so that nothing read is forgotten as lying beyond it
    // and read again (a file decoded twice over, from a seek back, is not always the same).
    std::array<Frame, kChunk> chunk{};
    std::uint32_t count = 0;
    const std::uint32_t end = std::min(leadOut, from + kReadAhead);
    const std::uint64_t reading = readings_;
    lock.unlock();
    for (; count < kChunk && next + count < end; ++count) {
      chunk[count].read = inner_->ReadAudio(next + count, chunk[count].audio);
    }
    lock.lock();
    if (reading != readings_) continue;
    for (std::uint32_t i = 0; i < count; ++i) cache_[next + i] = chunk[i];
    ready_.notify_all();
  }
  ready_.notify_all();
}

}  // namespace host
