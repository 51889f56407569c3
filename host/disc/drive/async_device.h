#pragma once
// A drive whose commands run on a thread of their own, so that a slow or hanging drive
// never freezes the program: a command not done within the time allowed answers "not
// ready" (the drive finishes it in the background), and commands that come while one is
// still running answer "not ready" at once. Audio reads go straight to the drive: they
// come from the read-ahead thread, never from the program's.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "host/disc/drive/cd_device.h"

namespace host {

class AsyncDevice final : public CdDevice {
 public:
  AsyncDevice(CdDevice& inner, std::chrono::milliseconds timeout);
  AsyncDevice(const AsyncDevice&) = delete;
  AsyncDevice& operator=(const AsyncDevice&) = delete;

  DeviceCaps Capabilities() override { return caps_; }
  bool ReadToc(platform::DiscToc& toc) override;
  DeviceStatus ReadAudio(std::uint32_t frame, platform::Sector& out) override { return inner_.ReadAudio(frame, out); }
  DeviceStatus PlayAudio(std::uint32_t start, std::uint32_t end) override;
  DeviceStatus Pause() override;
  DeviceStatus Resume() override;
  DeviceStatus Stop() override;
  DeviceStatus ReadSubChannel(SubChannel& out) override;
  DeviceStatus Eject() override;
  DeviceStatus CloseTray() override;
  DeviceStatus Lock(bool lock) override;
  int MediaChanged() override;

 private:
  // Runs `task` on the worker; the results it leaves in the members below are valid
  // when it returns true in time.
  bool Run(std::function<void()> task);
  DeviceStatus Command(std::function<DeviceStatus()> call);
  void Worker(std::stop_token stop);

  CdDevice& inner_;
  const std::chrono::milliseconds timeout_;
  DeviceCaps caps_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> task_;
  bool busy_ = false;
  std::uint64_t finished_ = 0;  // tasks done
  // Results, written by the worker.
  DeviceStatus status_ = DeviceStatus::Ok;
  SubChannel subChannel_;
  platform::DiscToc toc_;
  bool tocRead_ = false;
  int mediaChanged_ = -1;
  std::jthread worker_;  // last: asked to stop and joined before the rest goes
};

}  // namespace host
