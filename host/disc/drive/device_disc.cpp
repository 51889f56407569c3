#include "host/disc/drive/device_disc.h"

namespace host {

DeviceDisc::DeviceDisc(CdDevice& device, const platform::DiscToc& toc) : device_(device), toc_(toc) {
  reader_ = std::thread([this] { Reader(); });
}

DeviceDisc::~DeviceDisc() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  reader_.join();
}

bool DeviceDisc::ReadAudio(std::uint32_t frame, platform::Sector& out) const {
  std::lock_guard lock(mutex_);
  const bool far = frame + 8 < wanted_ || frame > wanted_ + kReadAhead / 2;
  wanted_ = frame;
  if (far) wake_.notify_all();
  const auto it = cache_.find(frame);
  if (it == cache_.end()) {
    out.fill(0);
    wake_.notify_all();
    return false;
  }
  out = it->second;
  return true;
}

void DeviceDisc::Reader() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const std::uint32_t from = wanted_;
    // Forget what lies behind the play or beyond the read-ahead.
    for (auto it = cache_.begin(); it != cache_.end();) {
      it = (it->first + 75 < from || it->first > from + kReadAhead) ? cache_.erase(it) : std::next(it);
    }
    std::uint32_t next = from;
    while (next < from + kReadAhead && next < toc_.leadOut && cache_.count(next) != 0) ++next;
    if (next >= from + kReadAhead || next >= toc_.leadOut || from < platform::kProgramAreaStart) {
      wake_.wait_for(lock, std::chrono::milliseconds(50));
      continue;
    }
    // Read a chunk without holding the lock: the sound output must never wait for the drive.
    std::array<platform::Sector, kChunk> chunk{};
    std::uint32_t count = 0;
    lock.unlock();
    for (; count < kChunk && next + count < toc_.leadOut; ++count) {
      if (device_.ReadAudio(next + count, chunk[count]) != DeviceStatus::Ok) chunk[count].fill(0);
    }
    lock.lock();
    for (std::uint32_t i = 0; i < count; ++i) cache_[next + i] = chunk[i];
  }
}

std::uint8_t DeviceDisc::Eject() {
  if (!device_.Capabilities().eject) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.Eject());
}

std::uint8_t DeviceDisc::CloseTray() {
  if (!device_.Capabilities().close) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.CloseTray());
}

std::uint8_t DeviceDisc::Lock(bool lock) {
  if (!device_.Capabilities().lock) return DeviceErrorCode(DeviceStatus::Unsupported);
  return DeviceErrorCode(device_.Lock(lock));
}

}  // namespace host
