// The page's discs module: how the files given to the page become a disc (page_plan.h),
// built apart from the player and loaded only when the page is given files, so that the
// player stays small. It has no Asyncify: when the plan needs what only the browser can
// tell (a file's text, its decoded length), it says so and stops; the page finds out and
// asks again, until the plan is made.
#include <emscripten.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/common/decimal.h"
#include "host/common/errors.h"
#include "host/common/text.h"
#include "host/disc/layout/toc_check.h"
#include "host/web/page_plan.h"
#include "host/web/page_tags.h"

namespace {

// What the page has said of the disc being made.
struct Given {
  std::string name;
  bool loose = false;
  unsigned disc = 0;
  std::vector<host::GivenFile> files;
  std::map<int, double> sizes;
  std::map<int, std::string> texts;
  std::map<int, double> samples;  // -1: does not decode
  std::map<int, double> rawBytes;
  std::map<int, host::Tags> tags;
  std::string answer;
};

Given& given() {
  static Given g;
  return g;
}

// What the plan needs before it can go on.
struct Needed {
  std::string what;
};

class Known final : public host::PageFiles {
 public:
  std::string Text(int id, std::size_t most) override {
    const auto it = given().texts.find(id);
    if (it == given().texts.end())
      throw Needed{"text " + host::Decimal(id) + " " + host::Decimal(static_cast<std::int64_t>(most))};
    return it->second;
  }
  std::uint64_t Size(int id) override {
    const auto it = given().sizes.find(id);
    return it == given().sizes.end() ? 0 : static_cast<std::uint64_t>(it->second);
  }
  std::optional<std::uint64_t> Samples(int id) override {
    // A file's ends first: where its header states its length, it need not be decoded.
    if (given().tags.count(id) == 0) TagsOf(id);
    const auto it = given().samples.find(id);
    if (it == given().samples.end()) throw Needed{"samples " + host::Decimal(id)};
    if (it->second < 0) return std::nullopt;
    return static_cast<std::uint64_t>(it->second);
  }
  std::uint64_t RawBytes(int id, host::FileForm form) override {
    const auto it = given().rawBytes.find(id);
    if (it == given().rawBytes.end()) {
      throw Needed{"raw " + host::Decimal(id) + (form == host::FileForm::RawBigEndian ? " 1" : " 0")};
    }
    return static_cast<std::uint64_t>(it->second);
  }
  host::Tags TagsOf(int id) override {
    const auto it = given().tags.find(id);
    if (it == given().tags.end()) throw Needed{"tags " + host::Decimal(id) + " " + host::Decimal(host::kTagBytes)};
    return it->second;
  }
  void Say(const std::string& line) override { said += "said " + line + "\n"; }
  std::string said;
};

}  // namespace

extern "C" {

// A new disc: its folder's name ("" for files chosen together); of an album of several
// discs, which (0: the first, or the only one).
EMSCRIPTEN_KEEPALIVE void discs_begin(const char* name, int loose, int disc) {
  given() = Given{name, loose != 0, static_cast<unsigned>(disc), {}, {}, {}, {}, {}, {}, {}};
}
// A file given: its page's id, its path within what was given, its size in bytes.
EMSCRIPTEN_KEEPALIVE void discs_file(int id, const char* path, double size) {
  given().files.push_back(host::GivenFile{path, id});
  given().sizes[id] = size;
}
EMSCRIPTEN_KEEPALIVE void discs_text(int id, const char* bytes, int size) {
  given().texts[id] = std::string(bytes, static_cast<std::size_t>(size));
}
EMSCRIPTEN_KEEPALIVE void discs_samples(int id, double samples) { given().samples[id] = samples; }
EMSCRIPTEN_KEEPALIVE void discs_raw(int id, double bytes) { given().rawBytes[id] = bytes; }
// The first and last bytes of a file of `size`, for its tags and, where its header states
// it, its length.
EMSCRIPTEN_KEEPALIVE void discs_tags(int id, const char* head, int headSize, const char* tail, int tailSize,
                                     double size) {
  const host::FileEnds ends{std::string_view(head, static_cast<std::size_t>(headSize)),
                            std::string_view(tail, static_cast<std::size_t>(tailSize)),
                            static_cast<std::uint64_t>(size)};
  given().tags[id] = host::TagsOfBytes(ends);
  if (const std::optional<std::uint64_t> samples = host::CdRateSamples(ends)) {
    given().samples[id] = static_cast<double>(*samples);
  }
}

// Whether the files given hold music of their own (1), or only folders of it may.
EMSCRIPTEN_KEEPALIVE int discs_holds_music() { return host::HoldsMusic(given().files) ? 1 : 0; }

// The ids of the files given, their paths in natural order.
EMSCRIPTEN_KEEPALIVE const char* discs_natural_order() {
  std::vector<host::GivenFile> sorted;
  for (const host::GivenFile& f : given().files) {
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), f,
                                   [](const host::GivenFile& a, const host::GivenFile& b) {
                                     return host::NaturalLess(a.path, b.path);
                                   }),
                  f);
  }
  given().answer.clear();
  for (const host::GivenFile& f : sorted) given().answer += host::Decimal(f.id) + " ";
  return given().answer.c_str();
}

// "need text ID MOST", "need samples ID", "need raw ID BIG", "need tags ID BYTES"; else the disc (plan_text.h)
// or "none", each followed by what the listener is told, one "said" line each.
EMSCRIPTEN_KEEPALIVE const char* discs_plan() {
  Known known;
  Given& g = given();
  try {
    const std::optional<host::PlannedDisc> disc = host::PlanPageDisc(g.name, g.files, g.loose, g.disc, known);
    // The table of contents checked whole, as natively before a disc reaches the drive,
    // and named as natively: a folder by its name, files chosen by the sheet or playlist
    // they were read as.
    if (disc) host::CheckToc(g.loose ? disc->source : g.name, disc->layout.toc);
    g.answer = (disc ? host::PlanText(*disc) : std::string("none\n")) + known.said;
  } catch (const Needed& needed) {
    g.answer = "need " + needed.what;
  } catch (const host::DiscError& e) {
    // A disc that cannot be laid out says why, as natively, and is no disc.
    g.answer = "none\n" + known.said + "said cdaudio: " + host::Shown(e.what()) + "\n";
  }
  return g.answer.c_str();
}

}  // extern "C"
