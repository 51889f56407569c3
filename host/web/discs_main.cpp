// The page's discs module: how the files given to the page become a disc, by the same
// planner as the native player's (page_files.h), built apart from the player and loaded
// only when the page is given files, so that the player stays small. What only the
// browser can tell (a file's bytes, its decoded length) the planner asks of the page and
// waits for (Asyncify): one plan, each question asked once.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/decimal.h"
#include "host/common/text.h"
#include "host/disc/plan/planner.h"
#include "host/web/page_files.h"

namespace {

// Bytes the page wrote into the module's memory: a 32-bit little-endian length, then as
// many bytes, again and again; freed once read.
class Written {
 public:
  explicit Written(std::uint8_t* at) : at_(at) {}
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
  ~Written() { std::free(at_); }
  std::string Next() {
    const std::uint32_t size = std::uint32_t{at_[read_]} | std::uint32_t{at_[read_ + 1]} << 8 |
                               std::uint32_t{at_[read_ + 2]} << 16 | std::uint32_t{at_[read_ + 3]} << 24;
    std::string bytes(reinterpret_cast<const char*>(at_ + read_ + 4), size);
    read_ += 4 + std::size_t{size};
    return bytes;
  }

 private:
  std::uint8_t* at_;
  std::size_t read_ = 0;
};

// clang-format off
// The page answers through Module.discsAsk(what, ids, number): bytes as Written reads them,
// or a number.
EM_ASYNC_JS(std::uint8_t*, page_bytes, (const char* what, const int* ids, int count, double number), {
  return await Module.discsAsk(UTF8ToString(what), Array.from(HEAP32.subarray(ids >> 2, (ids >> 2) + count)), number);
});
EM_ASYNC_JS(double, page_number, (const char* what, int id, double number), {
  return await Module.discsAsk(UTF8ToString(what), [id], number);
});
EM_JS(void, page_say, (const char* line), { Module.discsSay(UTF8ToString(line)); });
// clang-format on

class PageBrowser final : public host::Browser {
 public:
  std::string Text(int id, std::size_t most) override {
    Written written(page_bytes("text", &id, 1, static_cast<double>(most)));
    return written.Next();
  }
  std::vector<std::pair<std::string, std::string>> Ends(std::span<const int> ids, std::size_t bytes) override {
    Written written(page_bytes("ends", ids.data(), static_cast<int>(ids.size()), static_cast<double>(bytes)));
    std::vector<std::pair<std::string, std::string>> ends;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string head = written.Next();
      ends.emplace_back(std::move(head), written.Next());
    }
    return ends;
  }
  void Decode(std::span<const int> ids) override {
    std::free(page_bytes("decode", ids.data(), static_cast<int>(ids.size()), 0));
  }
  std::optional<std::uint64_t> Samples(int id) override {
    const double samples = page_number("samples", id, 0);
    if (samples < 0) return std::nullopt;
    return static_cast<std::uint64_t>(samples);
  }
  std::uint64_t RawBytes(int id, bool bigEndian) override {
    return static_cast<std::uint64_t>(page_number("raw", id, bigEndian ? 1 : 0));
  }
  void Say(const std::string& line) override { page_say(line.c_str()); }
};

// The files of the disc being planned, as the page gives them.
std::vector<host::GivenFile>& given() {
  static std::vector<host::GivenFile> files;
  return files;
}

std::string& answer() {
  static std::string text;
  return text;
}

}  // namespace

extern "C" {

// A file of the next disc: its page's id, its path within what was given, its size.
EMSCRIPTEN_KEEPALIVE void discs_file(int id, const char* path, double size) {
  given().push_back(host::GivenFile{path, id, static_cast<std::uint64_t>(size)});
}

// The disc the files given make (plan_text.h), "none" when they make none; its folder's
// name ("" for files chosen together); of an album of several discs, which (0: the first,
// or the only one). Said lines go to Module.discsSay as they come.
EMSCRIPTEN_KEEPALIVE const char* discs_plan(const char* name, int loose, int disc) {
  PageBrowser browser;
  std::vector<host::GivenFile> files = std::move(given());
  given().clear();
  const std::optional<host::PlannedDisc> planned =
      host::PlanGiven(name, std::move(files), loose != 0, static_cast<unsigned>(disc), browser);
  answer() = planned ? host::PlanText(*planned) : std::string("none\n");
  return answer().c_str();
}

// Whether the files named (discs_file) hold music of their own (1), or only folders of
// it may.
EMSCRIPTEN_KEEPALIVE int discs_holds_music() {
  const bool holds =
      std::any_of(given().begin(), given().end(), [](const host::GivenFile& f) { return host::IsMusicName(f.path); });
  given().clear();
  return holds ? 1 : 0;
}

// The places of the names given (discs_file), in their natural order.
EMSCRIPTEN_KEEPALIVE const char* discs_natural_order() {
  std::vector<std::size_t> order(given().size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [](std::size_t a, std::size_t b) { return host::NaturalLess(given()[a].path, given()[b].path); });
  answer().clear();
  for (const std::size_t i : order) answer() += host::Decimal(static_cast<std::int64_t>(i)) + " ";
  given().clear();
  return answer().c_str();
}

}  // extern "C"
