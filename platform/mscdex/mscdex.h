#pragma once
// The MSCDEX port: the four INT 2Fh functions (AH = 15h) that the CD audio library calls.
// Registers go in and come back as on the PC; far pointers in ES:BX name regions of the
// machine's memory map.
#include <cstdint>

namespace platform {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t es = 0;
  bool carry = false;
};

class Mscdex {
 public:
  virtual ~Mscdex() = default;
  // 1500h: BX = number of CD-ROM drive letters, CX = the first one (0 = A).
  virtual void GetNumberOfDrives(Registers& r) = 0;
  // 1501h: writes 5 bytes per drive letter at ES:BX (subunit, device header far address).
  virtual void GetDriveDeviceList(Registers& r) = 0;
  // 150Bh: CX = drive letter; BX = ADADh, AX non-zero when the letter is a CD-ROM drive.
  virtual void DriveCheck(Registers& r) = 0;
  // 1510h: CX = drive letter, ES:BX = device request; carry with AX = 000Fh for a letter
  // that is not a CD-ROM drive.
  virtual void SendDeviceRequest(Registers& r) = 0;
};

// A PC where MSCDEX is not loaded: nothing answers INT 2Fh AH = 15h, so every register
// stays as the caller set it.
class AbsentMscdex final : public Mscdex {
 public:
  void GetNumberOfDrives(Registers&) override {}
  void GetDriveDeviceList(Registers&) override {}
  void DriveCheck(Registers&) override {}
  void SendDeviceRequest(Registers&) override {}
};

}  // namespace platform
