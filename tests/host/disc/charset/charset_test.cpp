// Text in the charsets sheets and playlists are written in, as UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "host/common/text.h"
#include "host/disc/charset/charset.h"

namespace {

// The page reads Windows-1252 without iconv: byte for byte, the same as iconv reads it
// (the euro sign, curly quotes, dashes; the five bytes the charset leaves undefined).
TEST(Charset, Windows1252AsIconvReadsIt) {
  for (int b = 1; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(host::Windows1252ToUtf8(byte), host::ToUtf8(byte, "WINDOWS-1252")) << "byte " << b;
  }
  EXPECT_EQ(host::Windows1252ToUtf8("\x93"
                                    "Caf\xE9\x94 \x96 5 \x80"),
            "\u201C"
            "Caf\u00E9\u201D \u2013 5 \u20AC");
}

TEST(Charset, SheetsAreReadInTheCharsetTheyWereWrittenIn) {
  EXPECT_EQ(host::CharsetOf("plain"), "UTF-8");
  EXPECT_EQ(host::CharsetOf("caf\xC3\xA9"), "UTF-8");
  EXPECT_EQ(host::CharsetOf("TITLE \"Caf\xE9 \x96 Se\xF1or\"\n"), "WINDOWS-1252");
}

}  // namespace
