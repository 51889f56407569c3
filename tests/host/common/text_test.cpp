// Text and paths from outside, row by row.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/common/decimal.h"
#include "host/common/text.h"
#include "tests/support/test_dir.h"

namespace {

namespace fs = std::filesystem;

// Text from outside never carries control characters or broken UTF-8 to a terminal or a
// window title.
TEST(Text, OutsideTextIsMadeSafe) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"Plain", "Plain"},
      {"\x1b]2;evil\x07", bad + "]2;evil" + bad},
      {"a\x1b[2Jb", "a" + bad + "[2Jb"},
      {"caf\xE9", "caf" + bad},  // Latin-1 where UTF-8 belongs
      {"\xC2\x9B"
       "31m",
       bad + "31m"},                         // C1 CSI
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},  // the euro sign stays
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
      {"\xC0\xAF", bad + bad},            // an overlong slash
      {"\xED\xA0\x80", bad + bad + bad},  // a surrogate
      {"  tab\there  ", "tab here"},
      {"line\nbreak", "line" + bad + "break"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::CleanText(c.in), c.out) << c.in;
  EXPECT_EQ(host::Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_FALSE(host::IsUtf8("caf\xE9"));
}

TEST(Text, CaseOrderAndMarks) {
  EXPECT_EQ(host::Lower("AbC-\xC9"), "abc-\xC9");  // ASCII only: other bytes stand
  EXPECT_EQ(host::Upper("mode1/2352"), "MODE1/2352");
  struct Same {
    const char* a;
    const char* b;
    bool same;
  };
  const Same same[] = {{"Track.WAV", "track.wav", true}, {"a", "ab", false}, {"", "", true}, {"a1", "A2", false}};
  for (const Same& c : same) EXPECT_EQ(host::SameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
  struct Order {
    const char* a;
    const char* b;  // a comes before b
  };
  const Order order[] = {
      {"2 - Two", "10 - Ten"},  // numbers by value
      {"track2", "Track10"},    // case aside
      {"01 a", "1 b"},          // leading zeros aside
      {"a", "B"},               // letters case aside
      {"Disc 1/9", "Disc 1/10"},
      {"A", "a"},   // equal but for case: by bytes, so the order is total
      {"x", "x1"},  // shorter first
      {"99", "100"},
  };
  for (const Order& c : order) {
    EXPECT_TRUE(host::NaturalLess(c.a, c.b)) << c.a << " < " << c.b;
    EXPECT_FALSE(host::NaturalLess(c.b, c.a)) << c.b << " < " << c.a;
  }
  EXPECT_FALSE(host::NaturalLess("same", "same"));
  EXPECT_EQ(host::WithoutByteOrderMark("\xEF\xBB\xBFREM"), "REM");
  EXPECT_EQ(host::WithoutByteOrderMark("\xEF\xBBREM"), "\xEF\xBBREM");  // not a whole mark
  EXPECT_EQ(host::WithoutByteOrderMark(""), "");
  EXPECT_EQ(host::Extension("a/B.FLAC"), "flac");
  EXPECT_EQ(host::Extension("a.b/c"), "");
  // A name's stem and extension, as fs::path gives them.
  for (const char* name : {"01 Song.FLAC", "a.tar.gz", ".hidden", "plain", "dot.", "..", "x.y.", "C:\\a.b\\c.MP3"}) {
    const std::filesystem::path p(name);
    EXPECT_EQ(host::StemOf(name), p.stem().string()) << name;
    EXPECT_EQ(host::ExtensionOf(name), host::Lower(p.extension().string().substr(p.extension().empty() ? 0 : 1)))
        << name;
  }
  EXPECT_EQ(host::Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_FALSE(host::IsUtf8("caf\xE9"));
  EXPECT_TRUE(host::IsUtf8("caf\xC3\xA9"));
}

// What a message quotes from outside is safe, and cut at a character's boundary.
TEST(Text, MessagesQuoteOutsideTextSafelyAndShort) {
  EXPECT_EQ(host::Shown("a\x1b]2;evil\x07.flac"), "a\xEF\xBF\xBD]2;evil\xEF\xBF\xBD.flac");
  EXPECT_EQ(host::Shown(std::string(10, 'x'), 4), "xxxx...");
  EXPECT_EQ(host::Shown("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9...") << "never half a character";
  EXPECT_EQ(host::Shown("short", 5), "short");
  const std::string huge(16 << 20, 'a');  // a tag of 16 MB
  EXPECT_EQ(host::TitleText(huge).size(), host::kMostTitleBytes + 3);
}

// Lines said at once from several threads (the decoders' messages under --verbose while
// the player says its own) each reach stderr whole.
TEST(Text, LinesSaidTogetherStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  testing::internal::CaptureStderr();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) host::SayLine("thread " + std::to_string(t) + std::string(40, 'x'));
      });
  }
  std::istringstream said(testing::internal::GetCapturedStderr());
  std::vector<int> counts(kThreads);
  for (std::string line; std::getline(said, line);) {
    int t = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "cdaudio: thread %d", &t), 1) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line, "cdaudio: thread " + std::to_string(t) + std::string(40, 'x'));
    ++counts[static_cast<std::size_t>(t)];
  }
  for (const int n : counts) EXPECT_EQ(n, kLines);
}

}  // namespace

TEST(Decimal, AsToStringWritesIt) {
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{7}, std::int64_t{10}, std::int64_t{99}, std::int64_t{-1},
                               std::int64_t{-40}, std::int64_t{4'294'967'296}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(host::Decimal(n), std::to_string(n)) << n;
  }
}
