#pragma once
// The library's own procedures: the request builders and MSCDEX calls that the entry
// points are made of. Tests call them directly.
#include <cstdint>
#include <span>

#include "cdlib/cdaudio.h"

namespace cdlib {

// A record or control block together with its address in the machine's memory.
struct Block {
  std::span<std::uint8_t> bytes;
  platform::FarPtr address;
};

void SendDeviceRequest(Block record);
CdResult PlayAudioRequest(std::uint8_t subunit, std::uint32_t startSector, std::uint32_t sectorCount,
                          std::uint8_t addressingMode);
CdResult StopAudioRequest(std::uint8_t subunit);
CdResult ResumeAudioRequest(std::uint8_t subunit);
CdResult IoctlInput(std::uint8_t subunit, Block block, std::uint8_t controlCode, std::uint8_t length);
CdResult IoctlOutput(std::uint8_t subunit, Block block, std::uint8_t controlCode, std::uint8_t length);
CdResult ReadAudioStatus(std::uint8_t subunit);
CdResult ReadDeviceStatus(std::uint8_t subunit);
CdResult ReadMediaChanged(std::uint8_t subunit, std::int16_t& value);
CdResult EjectRequest(std::uint8_t subunit);
CdResult CloseTrayRequest(std::uint8_t subunit);
CdResult LockDoorRequest(std::uint8_t subunit, std::uint8_t lockFunction);
void CopyBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, std::uint16_t count);
std::uint16_t GetDriveCount();
std::uint16_t GetFirstDriveLetter();
std::uint16_t GetDriveDeviceList(Block buffer);
std::uint16_t CdRomDriveCheck(std::uint8_t drive);

CdResult ReadDiscInfo(std::uint8_t subunit);
CdResult ReadQChannel(std::uint8_t subunit);
CdResult ReadTrackTable(std::uint8_t subunit, std::span<RedBookAddress> table);

// What ReadTrackTable managed to write: the lead-out entry and the entries of tracks
// 1 to tracksWritten. Callers use no other entry.
struct TableFill {
  CdResult result = 0;
  bool leadOutWritten = false;
  std::uint16_t tracksWritten = 0;
};
TableFill FillTrackTable(std::uint8_t subunit, std::span<RedBookAddress> table);

CdResult PlayFromTrack(std::uint8_t subunit, std::uint8_t track, FrameCount offset, FrameCount maximum);

// The module state, writable, for the library's own files.
CdModuleState& State();

}  // namespace cdlib
