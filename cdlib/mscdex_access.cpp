// MSCDEX access and the basic drive commands.
#include <algorithm>

#include "cdlib/binding.h"
#include "platform/bytes.h"

namespace cdlib {
namespace {

using platform::Get16;
using platform::Get32;
using platform::Get8;
using platform::Put16;
using platform::Put32;
using platform::Put8;

// Command bytes placed at RequestHeader::kCommand: play, stop and resume go in the audio request
// record, while the two IOCTL commands go in the IOCTL record and carry a control block.
constexpr std::uint8_t kPlayAudio = 0x84;
constexpr std::uint8_t kStopAudio = 0x85;
constexpr std::uint8_t kResumeAudio = 0x88;
constexpr std::uint8_t kIoctlInputCommand = 0x03;
constexpr std::uint8_t kIoctlOutputCommand = 0x0C;
// ResultOf keeps only the low byte, and only when this bit is set: a status of 0x8002 gives 2, and
// any status with bit 15 clear gives 0.
constexpr std::uint16_t kStatusError = 0x8000;  // bit 15: the low byte is an error code
// CdRomDriveCheck counts a drive as a CD-ROM only when BX comes back as this value and AX is
// nonzero.
constexpr std::uint16_t kMscdexPresent = 0xADAD;

// The one module state; every record MSCDEX sees lives here, so the addresses mapped in CdAttach
// point into this object for the whole run.
CdModuleState gState;
Binding gBinding;
// Port() and MemoryMap() hand these out while nothing is attached, so entry points called before
// CdAttach or after CdDetach still have an object to call.
platform::AbsentMscdex gNoMscdex;
platform::Memory gNoMemory;  // until the library is attached nothing is addressable

// A record that cannot be mapped gets a default FarPtr instead of failing the attach.
platform::FarPtr MapRecord(platform::Memory& memory, std::span<std::uint8_t> bytes) {
  return memory.Map(bytes).value_or(platform::FarPtr{});
}

// Steps 1 and 3 of every request procedure: the header, then the call, then the result.
void FillHeader(std::span<std::uint8_t> record, std::uint8_t length, std::uint8_t subunit, std::uint8_t command) {
  // Records are reused from one request to the next, so the status word is cleared here; otherwise
  // ResultOf could read back the previous request's error.
  Put8(record, RequestHeader::kLength, length);
  Put8(record, RequestHeader::kSubunit, subunit);
  Put8(record, RequestHeader::kCommand, command);
  Put16(record, RequestHeader::kStatus, 0);
}

CdResult ResultOf(std::span<const std::uint8_t> record) {
  const std::uint16_t status = Get16(record, RequestHeader::kStatus);
  return (status & kStatusError) != 0 ? static_cast<CdResult>(status & 0xFFu) : 0;
}

// Stop and resume send only the header, so the length is 13 even though the shared audio record
// still holds the last play's fields past byte 13.
CdResult SendAudio(std::uint8_t subunit, std::uint8_t length, std::uint8_t command) {
  auto record = gState.audioRequest.span();
  FillHeader(record, length, subunit, command);
  SendDeviceRequest(Block{record, gBinding.audioRequest});
  return ResultOf(record);
}

// The request's header length is always the IOCTL record's 26 bytes; `length` is the control
// block's size and goes in the transfer count.
CdResult SendIoctl(std::uint8_t subunit, Block block, std::uint8_t controlCode, std::uint8_t length,
                   std::uint8_t command) {
  auto record = gState.ioctlRequest.span();
  FillHeader(record, IoctlRequest::kSize, subunit, command);
  Put8(record, IoctlRequest::kMediaDescriptor, 0);
  Put16(record, IoctlRequest::kTransferAddress, block.address.offset);
  Put16(record, IoctlRequest::kTransferAddress + 2, block.address.segment);
  // The control code is written into the control block at the transfer address, not into the
  // request record.
  Put8(block.bytes, kControlCode, controlCode);
  Put16(record, IoctlRequest::kTransferCount, length);
  Put16(record, IoctlRequest::kStartSector, 0);
  Put32(record, IoctlRequest::kVolumeIdPointer, 0);
  SendDeviceRequest(Block{record, gBinding.ioctlRequest});
  return ResultOf(record);
}

}  // namespace

CdModuleState& State() { return gState; }
const CdModuleState& CdState() { return gState; }
const Binding& CurrentBinding() { return gBinding; }
platform::Mscdex& Port() { return gBinding.mscdex != nullptr ? *gBinding.mscdex : gNoMscdex; }
platform::Memory& MemoryMap() { return gBinding.memory != nullptr ? *gBinding.memory : gNoMemory; }

// Detaching first unmaps the previous binding's records. The state is reset before mapping, and
// gBinding is set only after all ten records are mapped.
void CdAttach(platform::Mscdex& mscdex, platform::Memory& memory) {
  CdDetach();
  gState = CdModuleState{};
  Binding b;
  b.mscdex = &mscdex;
  b.memory = &memory;
  b.driveList = MapRecord(memory, gState.driveList);
  b.audioRequest = MapRecord(memory, gState.audioRequest.span());
  b.ioctlRequest = MapRecord(memory, gState.ioctlRequest.span());
  b.audioStatusInfo = MapRecord(memory, gState.audioStatusInfo.span());
  b.deviceStatusInfo = MapRecord(memory, gState.deviceStatusInfo.span());
  b.ejectControl = MapRecord(memory, gState.ejectControl.span());
  b.closeTrayControl = MapRecord(memory, gState.closeTrayControl.span());
  b.lockDoorControl = MapRecord(memory, gState.lockDoorControl.span());
  b.discInfo = MapRecord(memory, gState.discInfo.span());
  b.qChannelInfo = MapRecord(memory, gState.qChannelInfo.span());
  gBinding = b;
}

// Unmapping only when memory was bound; clearing the binding afterwards makes Port() and
// MemoryMap() fall back to the absent objects.
void CdDetach() {
  if (gBinding.memory != nullptr) {
    for (platform::FarPtr p :
         {gBinding.driveList, gBinding.audioRequest, gBinding.ioctlRequest, gBinding.audioStatusInfo,
          gBinding.deviceStatusInfo, gBinding.ejectControl, gBinding.closeTrayControl, gBinding.lockDoorControl,
          gBinding.discInfo, gBinding.qChannelInfo}) {
      gBinding.memory->Unmap(p);
    }
  }
  gBinding = Binding{};
}

// The request's ES:BX is the record's mapped address and CX the selected drive; the record itself
// is read and written in place.
void SendDeviceRequest(Block record) {
  platform::Registers r;
  r.ax = 0x1510;
  r.cx = gState.driveNumber;
  r.es = record.address.segment;
  r.bx = record.address.offset;
  Port().SendDeviceRequest(r);
}

CdResult PlayAudioRequest(std::uint8_t subunit, std::uint32_t startSector, std::uint32_t sectorCount,
                          std::uint8_t addressingMode) {
  auto record = gState.audioRequest.span();
  FillHeader(record, AudioRequest::kSize, subunit, kPlayAudio);
  Put8(record, AudioRequest::kAddressingMode, addressingMode);
  Put32(record, AudioRequest::kStartSector, startSector);
  Put32(record, AudioRequest::kSectorCount, sectorCount);
  SendDeviceRequest(Block{record, gBinding.audioRequest});
  return ResultOf(record);
}

CdResult StopAudioRequest(std::uint8_t subunit) { return SendAudio(subunit, RequestHeader::kSize, kStopAudio); }

CdResult ResumeAudioRequest(std::uint8_t subunit) { return SendAudio(subunit, RequestHeader::kSize, kResumeAudio); }

CdResult IoctlInput(std::uint8_t subunit, Block block, std::uint8_t controlCode, std::uint8_t length) {
  return SendIoctl(subunit, block, controlCode, length, kIoctlInputCommand);
}

CdResult IoctlOutput(std::uint8_t subunit, Block block, std::uint8_t controlCode, std::uint8_t length) {
  return SendIoctl(subunit, block, controlCode, length, kIoctlOutputCommand);
}

CdResult ReadAudioStatus(std::uint8_t subunit) {
  return IoctlInput(subunit, Block{gState.audioStatusInfo.span(), gBinding.audioStatusInfo}, AudioStatusInfo::kCode,
                    AudioStatusInfo::kSize);
}

CdResult ReadDeviceStatus(std::uint8_t subunit) {
  return IoctlInput(subunit, Block{gState.deviceStatusInfo.span(), gBinding.deviceStatusInfo}, DeviceStatusInfo::kCode,
                    DeviceStatusInfo::kSize);
}

// The media byte is preset to 0 (don't know), so a call that writes nothing reports 0. The record
// exists only for this call and is mapped just as long as `mapping` lives.
CdResult ReadMediaChanged(std::uint8_t subunit, std::int16_t& value) {
  MediaChangedInfo info;
  Put8(info.span(), MediaChangedInfo::kMediaByte, 0);
  const platform::ScopedMapping mapping(MemoryMap(), info.span());
  const CdResult r =
      IoctlInput(subunit, Block{info.span(), mapping.address()}, MediaChangedInfo::kCode, MediaChangedInfo::kSize);
  // Read as signed, so a byte of 0xFF becomes -1 (changed).
  value = static_cast<std::int8_t>(Get8(info.span(), MediaChangedInfo::kMediaByte));
  return r;
}

CdResult EjectRequest(std::uint8_t subunit) {
  return IoctlOutput(subunit, Block{gState.ejectControl.span(), gBinding.ejectControl}, EjectControl::kCode,
                     EjectControl::kSize);
}

CdResult CloseTrayRequest(std::uint8_t subunit) {
  return IoctlOutput(subunit, Block{gState.closeTrayControl.span(), gBinding.closeTrayControl}, CloseTrayControl::kCode,
                     CloseTrayControl::kSize);
}

CdResult LockDoorRequest(std::uint8_t subunit, std::uint8_t lockFunction) {
  Put8(gState.lockDoorControl.span(), LockDoorControl::kLockFunction, lockFunction);
  return IoctlOutput(subunit, Block{gState.lockDoorControl.span(), gBinding.lockDoorControl}, LockDoorControl::kCode,
                     LockDoorControl::kSize);
}

// Copies the smallest of the three lengths: a count of 9 into a 6-byte destination copies 6 bytes.
void CopyBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, std::uint16_t count) {
  const std::size_t n = std::min<std::size_t>({count, destination.size(), source.size()});
  for (std::size_t i = 0; i < n; ++i) destination[i] = source[i];
}

// GetDriveCount and GetFirstDriveLetter make the same 0x1500 call: BX holds the drive count, CX
// the first drive letter.
std::uint16_t GetDriveCount() {
  platform::Registers r;
  r.ax = 0x1500;
  r.bx = 0;
  Port().GetNumberOfDrives(r);
  return r.bx;
}

std::uint16_t GetFirstDriveLetter() {
  platform::Registers r;
  r.ax = 0x1500;
  r.bx = 0;
  Port().GetNumberOfDrives(r);
  return r.cx;
}

std::uint16_t GetDriveDeviceList(Block buffer) {
  platform::Registers r;
  r.ax = 0x1501;
  r.es = buffer.address.segment;
  r.bx = buffer.address.offset;
  r.carry = true;  // stays set where nothing answers
  Port().GetDriveDeviceList(r);
  return r.carry ? 1 : 0;
}

std::uint16_t CdRomDriveCheck(std::uint8_t drive) {
  platform::Registers r;
  r.ax = 0x150B;
  r.bx = 0;
  r.cx = drive;
  Port().DriveCheck(r);
  return (r.bx == kMscdexPresent && r.ax != 0) ? 1 : 0;
}

// gState.driveCount is stored even on failure, but the caller's driveCount is written only on
// success. A count of 0 returns before the drive number or the device list is touched.
CdResult CdInit(std::uint16_t& driveCount) {
  gState.driveCount = GetDriveCount();
  if (gState.driveCount == 0) return CdErrUnavailable;
  gState.driveNumber = GetFirstDriveLetter();
  if (GetDriveDeviceList(Block{gState.driveList, gBinding.driveList}) != 0) {
    return CdErrUnavailable;
  }
  driveCount = gState.driveCount;
  return 0;
}

// Only the low byte is used, so 0x0104 checks drive 4. On a failed check the selected drive stays
// as it was.
CdResult CdSelectDrive(std::uint16_t drive) {
  const auto d = static_cast<std::uint8_t>(drive & 0xFFu);
  if (CdRomDriveCheck(d) == 0) return CdErrNotCdRom;
  gState.driveNumber = d;
  return 0;
}

// The second stop is sent only if the first succeeded; the result is the first failure, or else
// the second stop's result.
CdResult CdStop() {
  const CdResult r = StopAudioRequest(gState.subunit);
  if (r != 0) return r;
  return StopAudioRequest(gState.subunit);
}

// The status read's own result is ignored. Bit 0 set (already paused) refuses with
// CdErrUnavailable; otherwise a single stop is sent.
CdResult CdPause() {
  std::uint16_t s = 0;
  CdAudioStatus(s);
  if ((s & 1u) != 0) return CdErrUnavailable;
  return StopAudioRequest(gState.subunit);
}

// The check mirrors CdPause: bit 0 clear means there is nothing to resume.
CdResult CdResume() {
  std::uint16_t s = 0;
  CdAudioStatus(s);
  if ((s & 1u) == 0) return CdErrNotPaused;
  return ResumeAudioRequest(gState.subunit);
}

// Both stops are sent on a best-effort basis and their results are discarded. Only the eject's
// result reaches the caller.
CdResult CdEject() {
  if (StopAudioRequest(gState.subunit) == 0) StopAudioRequest(gState.subunit);
  return EjectRequest(gState.subunit);
}

CdResult CdCloseTray() { return CloseTrayRequest(gState.subunit); }

CdResult CdLockDoor(std::uint16_t lock) {
  return LockDoorRequest(gState.subunit, static_cast<std::uint8_t>(lock & 0xFFu));
}

// The status word is read back whatever the result, so after a failed read it holds what the
// record held before.
CdResult CdAudioStatus(std::uint16_t& audioStatus) {
  const CdResult r = ReadAudioStatus(gState.subunit);
  audioStatus = Get16(gState.audioStatusInfo.span(), AudioStatusInfo::kAudioStatus);
  return r;
}

// Audio counts as active when the status word or either resume address is nonzero; a failed read
// is not reported and leaves the record's previous contents.
std::uint16_t CdAudioActive() {
  ReadAudioStatus(gState.subunit);
  const auto info = gState.audioStatusInfo.span();
  return (Get16(info, AudioStatusInfo::kAudioStatus) != 0 || Get32(info, AudioStatusInfo::kResumeStart) != 0 ||
          Get32(info, AudioStatusInfo::kResumeEnd) != 0)
             ? 1
             : 0;
}

// As in CdAudioStatus, the parameters are read back even when the request failed.
CdResult CdDeviceStatus(std::uint32_t& deviceParameters) {
  const CdResult r = ReadDeviceStatus(gState.subunit);
  deviceParameters = Get32(gState.deviceStatusInfo.span(), DeviceStatusInfo::kDeviceParameters);
  return r;
}

CdResult CdMediaChanged(std::int16_t& changed) {
  std::int16_t v = 0;
  const CdResult r = ReadMediaChanged(gState.subunit, v);
  changed = v;
  return r;
}

}  // namespace cdlib
