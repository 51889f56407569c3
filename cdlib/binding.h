#pragma once
// Where the library's module-level records sit in the machine's memory, and the MSCDEX
// port it calls: the library's link to the machine it runs on.
#include "cdlib/internal.h"

namespace cdlib {

struct Binding {
  platform::Mscdex* mscdex = nullptr;
  platform::Memory* memory = nullptr;
  platform::FarPtr driveList, audioRequest, ioctlRequest, audioStatusInfo, deviceStatusInfo, ejectControl,
      closeTrayControl, lockDoorControl, discInfo, qChannelInfo;
};

const Binding& CurrentBinding();
platform::Mscdex& Port();
platform::Memory& MemoryMap();

}  // namespace cdlib
