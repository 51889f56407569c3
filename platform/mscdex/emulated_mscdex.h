#pragma once
// MSCDEX as the machine provides it: CD-ROM drive letters, each served by a driver.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/cdrom/driver.h"
#include "platform/memory/memory.h"
#include "platform/mscdex/mscdex.h"

namespace platform {

class EmulatedMscdex final : public Mscdex {
 public:
  static constexpr std::uint16_t kInvalidDrive = 0x000F;

  explicit EmulatedMscdex(Memory& memory) : memory_(memory) {}

  // Adds a drive letter (0 = A) served by `driver`. Letters should be consecutive, as
  // MSCDEX assigns them; the first one added is reported as the first letter.
  void AddDrive(std::uint8_t letter, CdromDriver& driver, std::uint8_t subunit = 0);

  void GetNumberOfDrives(Registers& r) override;
  void GetDriveDeviceList(Registers& r) override;
  void DriveCheck(Registers& r) override;
  void SendDeviceRequest(Registers& r) override;

 private:
  struct Drive {
    std::uint8_t letter;
    std::uint8_t subunit;
    CdromDriver* driver;
  };
  const Drive* Find(std::uint16_t letter) const;

  Memory& memory_;
  std::vector<Drive> drives_;
};

}  // namespace platform
