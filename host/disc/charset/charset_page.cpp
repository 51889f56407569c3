// Sheets' and playlists' charsets in the page: a browser has no charset detector, so text
// that is not UTF-8 is read as Windows-1252, the charset Windows writes in the West.
#include "host/common/text.h"
#include "host/disc/charset/charset.h"

namespace host {

std::string CharsetOf(std::string_view text) { return IsUtf8(text) ? "UTF-8" : "WINDOWS-1252"; }

std::string ToUtf8(std::string_view text, const std::string& charset) {
  return charset == "UTF-8" ? std::string(text) : Windows1252ToUtf8(text);
}

}  // namespace host
