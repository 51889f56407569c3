// Any bytes as a file's two ends: the page's tag reader never reads past them, gives text
// that is safe to show, and states a length only for a file it can check.
#include <string_view>

#include "host/common/text.h"
#include "host/web/page_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The head and the tail as the page reads them, overlapping in a short file.
  const std::size_t half = size / 2;
  const host::FileEnds ends{bytes.substr(0, size - half / 2), bytes.substr(half), size};
  const host::Tags tags = host::TagsOfBytes(ends);
  for (const std::string* text : {&tags.title.title, &tags.title.performer, &tags.album, &tags.albumPerformer}) {
    if (!host::IsUtf8(*text) || text->size() > 4 * host::kMostTitleBytes) __builtin_trap();
  }
  if (tags.number > 999 || tags.disc > 999) __builtin_trap();
  if (const auto samples = host::CdRateSamples(ends); samples && *samples == 0) __builtin_trap();
  return 0;
}
