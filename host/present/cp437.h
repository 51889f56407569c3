#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "host/common/text.h"  // AppendUtf8, for the characters of this table

namespace host {

extern const std::array<char32_t, 256> kCp437;

}  // namespace host
