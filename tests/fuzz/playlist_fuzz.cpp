// Any playlist text, in any of its kinds: the readers give entries within their bounds,
// never longer than the text, and the file:// reader gives absolute paths only.
#include <string>
#include <string_view>

#include "host/common/text.h"
#include "host/disc/lists/playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = host::ReadPlaylist(text);
  if (entries.size() > host::kMostPlaylistEntries) __builtin_trap();
  for (const host::PlaylistEntry& e : entries) {
    if (e.line < 1 || e.location.empty()) __builtin_trap();
    if (e.location.size() > size + 4) __builtin_trap();
    if (!host::IsUtf8(e.title.title) || !host::IsUtf8(e.title.performer)) __builtin_trap();
  }
  if (const auto path = host::FileUriPath(text); path && (path->empty() || path->front() != '/')) __builtin_trap();
  // Natural order is a strict weak order: never both ways, never a name before itself.
  const std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
  if (host::NaturalLess(a, b) && host::NaturalLess(b, a)) __builtin_trap();
  if (host::NaturalLess(a, a)) __builtin_trap();
  return 0;
}
