/*
 * Hands drive commands to one worker thread, one at a time, and waits a bounded time for each. Run
 * places a task in the slot under the mutex and wakes the worker. The worker empties the slot and
 * runs the task unlocked, then marks itself idle and counts the task finished, which is what the
 * waiting caller watches for. Results come back through members the tasks write, not through the
 * caller's own variables.
 */
#include "host/disc/drive/async_device.h"

namespace host {

AsyncDevice::AsyncDevice(CdDevice& inner, std::chrono::milliseconds timeout)
    : inner_(inner), timeout_(timeout), caps_(inner.Capabilities()) {
  worker_ = std::jthread([this](std::stop_token stop) { Worker(stop); });
}

void AsyncDevice::Worker(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The stop-aware wait returns false once stop is requested, which ends the thread. A task
    // still running finishes before the join completes.
    if (!changed_.wait(lock, stop, [this] { return task_ != nullptr; })) return;
    auto task = std::move(task_);
    task_ = nullptr;
    lock.unlock();
    task();
    lock.lock();
    // busy_ is cleared only here. After a timeout, later commands keep answering not ready until
    // the drive has really finished.
    busy_ = false;
    ++finished_;
    changed_.notify_all();
  }
}

bool AsyncDevice::Run(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (busy_) return false;  // the drive is still on an earlier command
  busy_ = true;
  // Only one task runs at a time, so this task is done when the finished count passes its current
  // value. Example: finished_ 3 gives ticket 4.
  const std::uint64_t ticket = finished_ + 1;
  task_ = std::move(task);
  changed_.notify_all();
  // False on timeout, while busy_ stays true.
  return changed_.wait_for(lock, timeout_, [&] { return finished_ >= ticket; });
}

DeviceStatus AsyncDevice::Command(std::function<DeviceStatus()> call) {
  // The call holds only values and `this`: it may finish after the caller has gone on.
  if (!Run([this, call = std::move(call)] { status_ = call(); })) return DeviceStatus::NotReady;
  return status_;
}

bool AsyncDevice::ReadToc(platform::DiscToc& toc) {
  // The table goes into toc_, not the caller's toc, because the worker may still write it after
  // the caller has timed out and gone.
  if (!Run([this] { tocRead_ = inner_.ReadToc(toc_); })) return false;
  std::lock_guard lock(mutex_);
  if (tocRead_) toc = toc_;
  return tocRead_;
}

DeviceStatus AsyncDevice::PlayAudio(std::uint32_t start, std::uint32_t end) {
  return Command([this, start, end] { return inner_.PlayAudio(start, end); });
}

DeviceStatus AsyncDevice::Pause() {
  return Command([this] { return inner_.Pause(); });
}

DeviceStatus AsyncDevice::Resume() {
  return Command([this] { return inner_.Resume(); });
}

DeviceStatus AsyncDevice::Stop() {
  return Command([this] { return inner_.Stop(); });
}

DeviceStatus AsyncDevice::ReadSubChannel(SubChannel& out) {
  // The same reasoning applies to subChannel_: the worker writes the member, and the caller copies
  // it out only after a finished run.
  if (!Run([this] { status_ = inner_.ReadSubChannel(subChannel_); })) return DeviceStatus::NotReady;
  std::lock_guard lock(mutex_);
  out = subChannel_;
  return status_;
}

DeviceStatus AsyncDevice::Eject() {
  return Command([this] { return inner_.Eject(); });
}

DeviceStatus AsyncDevice::CloseTray() {
  return Command([this] { return inner_.CloseTray(); });
}

DeviceStatus AsyncDevice::Lock(bool lock) {
  return Command([this, lock] { return inner_.Lock(lock); });
}

int AsyncDevice::MediaChanged() {
  // A drive that does not answer in time is reported as -1, the same as cannot tell.
  if (!Run([this] { mediaChanged_ = inner_.MediaChanged(); })) return -1;
  return mediaChanged_;
}

}  // namespace host
