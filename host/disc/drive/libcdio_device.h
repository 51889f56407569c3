#pragma once
// A real CD drive through libcdio.
#include <memory>
#include <string>

#include "host/disc/drive/cd_device.h"

namespace host {

// What a libcdio driver_return_code_t comes to.
DeviceStatus StatusFromLibcdio(int code);

// Opens a drive: a device path, or "auto" for the first drive found. Nothing, and the
// reason in `error`, when it cannot be opened.
std::unique_ptr<CdDevice> OpenLibcdioDevice(const std::string& device, std::string& error);

}  // namespace host
