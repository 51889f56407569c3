#pragma once
// The CD-ROM driver of a real drive that plays audio itself (its analog output): every
// request is translated into the drive's own commands, and its answers back into bytes.
#include "host/disc/drive/cd_device.h"
#include "platform/cdrom/driver.h"

namespace host {

class PassThroughDrive final : public platform::CdromDriver {
 public:
  explicit PassThroughDrive(CdDevice& device);
  void Strategy(std::span<std::uint8_t> request, platform::Memory& memory) override;

 private:
  std::uint16_t Dispatch(std::span<std::uint8_t> request, platform::Memory& memory);
  std::uint16_t Play(std::span<const std::uint8_t> request);
  std::uint16_t IoctlInput(std::span<std::uint8_t> request, platform::Memory& memory);
  std::uint16_t IoctlOutput(std::span<std::uint8_t> request, platform::Memory& memory);
  bool Playing();

  CdDevice& device_;
  platform::DiscToc toc_;
  bool haveToc_ = false;
  bool paused_ = false;
  bool trayOpen_ = false;
  bool locked_ = false;
  std::uint32_t playStart_ = 0;  // the range held for RESUME and the audio status
  std::uint32_t playEnd_ = 0;
};

}  // namespace host
