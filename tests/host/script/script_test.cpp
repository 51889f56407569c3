// The script's lines as the headless mode and the page read them.
#include "host/script/script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Each case puts one value after "wait " and gives the nanoseconds it must parse to, or nothing
// where the line must be refused.
struct WaitCase {
  const char* text;
  std::optional<std::int64_t> ns;  // nothing: the line is refused
};

TEST(Script, WaitTakesDecimalSeconds) {
  // Worked: "0.0000000015" is 1.5 ns, so the tenth decimal rounds it up to 2, while "0.0000000014"
  // rounds down to 1. One million seconds, 10^15 ns, is the largest accepted, so even one
  // nanosecond more is refused.
  const WaitCase cases[] = {
      {"3", 3'000'000'000},
      {"0.5", 500'000'000},
      {".25", 250'000'000},
      {"5.", 5'000'000'000},
      {"2920", 2'920'000'000'000},
      {"0.000000001", 1},
      {"0.0000000015", 2},  // the tenth decimal rounds the ninth
      {"0.0000000014", 1},
      {"1000000", 1'000'000'000'000'000},
      {"1000000.000000001", std::nullopt},  // past a million seconds
      {"1000001", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"nan", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("wait ") + c.text + "\n";
    // A refused line throws instead of returning a shorter list.
    if (!c.ns) {
      EXPECT_THROW(host::ParseScript(text), host::ScriptError);
      continue;
    }
    const auto lines = host::ParseScript(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, host::ScriptLine::Kind::Wait);
    EXPECT_EQ(lines[0].wait.count(), *c.ns);
  }
}

TEST(Script, ABadLineIsNamedByItsNumber) {
  try {
    host::ParseScript("key p\n\n# a comment\nwait soon\n");
    FAIL() << "not refused";
  } catch (const host::ScriptError& e) {
    EXPECT_STREQ(e.what(), "line 4: wait takes a number of seconds");
  }
}

}  // namespace
