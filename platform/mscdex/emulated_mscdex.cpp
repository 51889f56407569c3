/*
 * Serves the four MSCDEX calls from a list of drives, each pairing a letter and subunit with a
 * CdromDriver. Calls that take ES:BX first resolve it against the shared memory map to a byte
 * region and set carry when that fails. SendDeviceRequest passes the resolved request record to
 * the drive's driver.
 */
#include "platform/mscdex/emulated_mscdex.h"

#include <algorithm>

#include "platform/bytes.h"

namespace platform {
namespace {
constexpr std::uint16_t kPresentSignature = 0xADAD;
// Where the (pretend) device headers of the drivers live, for the device list.
constexpr std::uint16_t kDeviceHeaderSegment = 0x0070;
}  // namespace

void EmulatedMscdex::AddDrive(std::uint8_t letter, CdromDriver& driver, std::uint8_t subunit) {
  drives_.push_back(Drive{letter, subunit, &driver});
}

const EmulatedMscdex::Drive* EmulatedMscdex::Find(std::uint16_t letter) const {
  const auto it = std::find_if(drives_.begin(), drives_.end(), [letter](const Drive& d) { return d.letter == letter; });
  // The pointer points into drives_, so it holds only until the next AddDrive; with a repeated
  // letter the earliest drive added wins.
  return it == drives_.end() ? nullptr : &*it;
}

void EmulatedMscdex::GetNumberOfDrives(Registers& r) {
  r.bx = static_cast<std::uint16_t>(drives_.size());
  // With no drives CX stays as the caller set it; otherwise it is the first letter added, not the
  // lowest.
  if (!drives_.empty()) r.cx = drives_.front().letter;
}

void EmulatedMscdex::GetDriveDeviceList(Registers& r) {
  const auto list = memory_.Resolve(FarPtr{r.bx, r.es}, drives_.size() * 5);
  if (!list) {
    r.carry = true;
    return;
  }
  for (std::size_t i = 0; i < drives_.size(); ++i) {
    Put8(*list, i * 5, drives_[i].subunit);
    // Entries are 5 bytes each and header offsets step by 20h: drive 2 fills bytes 10 to 14 with
    // its subunit, offset 40h and segment 0070h.
    Put16(*list, i * 5 + 1, static_cast<std::uint16_t>(0x20 * i));  // header offset
    Put16(*list, i * 5 + 3, kDeviceHeaderSegment);
  }
  r.carry = false;
}

void EmulatedMscdex::DriveCheck(Registers& r) {
  r.bx = kPresentSignature;
  // CX is compared whole, so a value above FFh never matches a letter.
  r.ax = Find(r.cx) != nullptr ? 0x5AD8 : 0;
}

void EmulatedMscdex::SendDeviceRequest(Registers& r) {
  const Drive* drive = Find(r.cx);
  if (drive == nullptr) {
    r.carry = true;
    r.ax = kInvalidDrive;
    return;
  }
  const FarPtr at{r.bx, r.es};
  const auto header = memory_.Resolve(at, request::kHeaderSize);
  if (!header) {
    // There is no request to write a status into: MSCDEX refuses the call itself.
    r.carry = true;
    r.ax = 0x0001;
    return;
  }
  // The header must be read before the full length is known, hence the second Resolve; a length
  // byte of 0 still covers the header.
  const std::size_t length = std::max<std::size_t>(Get8(*header, request::kLength), request::kHeaderSize);
  const auto record = memory_.Resolve(at, length);
  if (!record) {
    r.carry = true;
    r.ax = 0x0001;
    return;
  }
  // The drive's own subunit replaces whatever the caller put there, so the driver always sees its
  // unit.
  Put8(*record, request::kSubunit, drive->subunit);
  drive->driver->Strategy(*record, memory_);
  r.carry = false;
}

}  // namespace platform
