#pragma once
// A recording MSCDEX for tests: every INT 2Fh call and every device request's bytes are
// captured, and requests can be failed or left unanswered before the machine behind
// sees them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/cdrom/driver.h"
#include "platform/memory/memory.h"
#include "platform/mscdex/mscdex.h"

namespace testing_support {

struct Call {
  std::uint16_t function = 0;  // 0x1500, 0x1501, 0x150B, 0x1510
  platform::Registers in;
  std::vector<std::uint8_t> request;  // 1510h: the record as the library sent it
  std::vector<std::uint8_t> block;    // IOCTL: the control block as sent
  std::uint16_t status = 0;           // 1510h: the status word that came back
};

// What to do with a device request instead of passing it on.
struct Injection {
  std::uint16_t status = 0;  // written into the record; 0 leaves it unanswered
};

class RecordingMscdex final : public platform::Mscdex {
 public:
  RecordingMscdex(platform::Mscdex& inner, platform::Memory& memory) : inner_(inner), memory_(memory) {}

  std::vector<Call> calls;
  // Called for each device request before it goes on; an Injection replaces the driver.
  std::function<std::optional<Injection>(const Call&)> inject;
  // Called after the machine has answered a device request, to alter its answer: the
  // record and (for IOCTL) the control block, as the library will find them.
  std::function<void(std::span<std::uint8_t> request, std::span<std::uint8_t> block)> patch;
  // Called after the machine has answered 1500h, to alter its answer.
  std::function<void(platform::Registers&)> patchNumberOfDrives;

  void GetNumberOfDrives(platform::Registers& r) override {
    Record(0x1500, r);
    inner_.GetNumberOfDrives(r);
    if (patchNumberOfDrives) patchNumberOfDrives(r);
  }
  void GetDriveDeviceList(platform::Registers& r) override {
    Record(0x1501, r);
    inner_.GetDriveDeviceList(r);
  }
  void DriveCheck(platform::Registers& r) override {
    Record(0x150B, r);
    inner_.DriveCheck(r);
  }
  void SendDeviceRequest(platform::Registers& r) override;

  // Device requests only, as short descriptions: "STOP", "RESUME", "PLAY 00:02:00 +1234",
  // "IN 15", "OUT 0".
  std::vector<std::string> Requests() const;
  void Clear() { calls.clear(); }

 private:
  void Record(std::uint16_t function, const platform::Registers& r) {
    Call c;
    c.function = function;
    c.in = r;
    calls.push_back(c);
  }
  platform::Mscdex& inner_;
  platform::Memory& memory_;
};

std::string Describe(const Call& call);
// Error status words as drivers write them.
constexpr std::uint16_t ErrorStatus(std::uint8_t code) { return static_cast<std::uint16_t>(0x8100 | code); }

}  // namespace testing_support
