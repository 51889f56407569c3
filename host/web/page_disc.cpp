#include "host/web/page_disc.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>

#include "host/web/plan_text.h"

// clang-format off
EM_JS(int, page_discs_waiting, (), { return Module.cdDiscsWaiting(); });
// The next disc of the changer as the page's discs module makes it (plan_text.h), in
// memory the program frees.
EM_ASYNC_JS(char*, page_plan_disc, (), {
  const text = await Module.cdPlanDisc();
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// Tells the page which files the disc in the drive plays, in order.
EM_JS(void, page_disc_playing, (const int* ids, int count), {
  Module.cdDiscPlaying(Array.from(HEAP32.subarray(ids >> 2, (ids >> 2) + count)));
});
EM_JS(int, page_read_audio, (int id, double first, std::int16_t* out), {
  return Module.cdReadAudio(id, first, HEAP16.subarray(out >> 1, (out >> 1) + 588 * 2)) ? 1 : 0;
});
// clang-format on

namespace host {
bool PageDisc::ReadAudio(std::uint32_t frame, platform::Sector& out) const {
  out.fill(0);
  const Segment* s = SegmentAt(layout_.segments, frame);
  if (s == nullptr || s->file < 0) return true;  // silence
  std::array<std::int16_t, platform::kSamplesPerFrame * 2> samples{};
  const std::uint64_t first = std::uint64_t{s->offset + (frame - s->start)} * platform::kSamplesPerFrame;
  if (page_read_audio(files_[static_cast<std::size_t>(s->file)], static_cast<double>(first), samples.data()) == 0) {
    return false;  // not decoded yet: silence, as a read-ahead not yet in
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    out[i * 2] = static_cast<std::uint8_t>(v & 0xFF);
    out[i * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return true;
}

int PageDiscsWaiting() { return page_discs_waiting(); }

std::optional<LoadedDisc> LoadPageDisc() {
  char* text = page_plan_disc();
  std::optional<PlannedDisc> planned = ParsePlan(text);
  std::free(text);
  if (!planned) return std::nullopt;
  page_disc_playing(planned->ids.data(), static_cast<int>(planned->ids.size()));
  LoadedDisc loaded;
  loaded.titles = std::move(planned->titles);
  loaded.disc = std::make_unique<PageDisc>(std::move(planned->layout), std::move(planned->ids));
  return loaded;
}

}  // namespace host
