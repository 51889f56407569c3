// NRG images looked over before libcdio parses them, and libcdio's messages as lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/disc/cdio/cdio_log.h"
#include "host/disc/cdio/nrg_check.h"

namespace {

struct Chunk {
  std::string id;
  std::uint32_t length;  // as the chunk says
  std::size_t bytes;     // as it holds
};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An image of `sectors` of sound, then the chunks, then the footer (NER5, or NERO for
// the first version) pointing at them, or at `pointAt` where given.
std::vector<std::uint8_t> Image(const std::vector<Chunk>& chunks, bool version2 = true,
                                std::optional<std::uint64_t> pointAt = std::nullopt) {
  std::vector<std::uint8_t> image(2352 * 4, 0);
  const std::uint64_t start = image.size();
  for (const Chunk& c : chunks) {
    image.insert(image.end(), c.id.begin(), c.id.end());
    PutBigEndian(image, c.length, 4);
    image.insert(image.end(), c.bytes, 0x20);
  }
  image.insert(image.end(), version2 ? "NER5" : "NERO", (version2 ? "NER5" : "NERO") + 4);
  PutBigEndian(image, pointAt.value_or(start), version2 ? 8 : 4);
  return image;
}

std::optional<std::string> ProblemOf(const std::vector<std::uint8_t>& image) {
  return host::NrgProblem(image, image.size());
}

TEST(NrgCheck, ASoundChunkListPasses) {
  const std::vector<Chunk> sound{{"CUEX", 32, 32}, {"DAOX", 64, 64}, {"CDTX", 36, 36}, {"END!", 0, 0}};
  EXPECT_EQ(ProblemOf(Image(sound)), std::nullopt);
  EXPECT_EQ(ProblemOf(Image(sound, false)), std::nullopt);
  // A file that is no NRG image is none of this check's business.
  EXPECT_EQ(ProblemOf(std::vector<std::uint8_t>(4000, 7)), std::nullopt);
}

TEST(NrgCheck, AForgedChunkListIsRefusedWithWhy) {
  struct Case {
    std::vector<Chunk> chunks;
    std::optional<std::uint64_t> pointAt;
    std::string why;
  };
  const std::vector<Case> cases{
      // libcdio frees memory twice for this one.
      {{{"CDTX", 4, 4}, {"END!", 0, 0}}, std::nullopt, "its CD-Text chunk is not whole 18-byte packs"},
      {{{"CUEX", 4000, 16}, {"END!", 0, 0}}, std::nullopt, "its CUEX chunk runs past the end of the chunk list"},
      {{{"CUEX", 16, 16}}, std::nullopt, "its chunk list has no end"},
      {{{"END!", 0, 0}}, std::uint64_t{1} << 40, "its chunk list lies outside the file"},
  };
  for (const Case& c : cases) {
    const auto problem = ProblemOf(Image(c.chunks, true, c.pointAt));
    ASSERT_TRUE(problem.has_value()) << c.why;
    EXPECT_EQ(*problem, c.why);
  }
}

TEST(CdioLog, EachLineOfAMessageIsALineOfOurs) {
  EXPECT_EQ(host::CdioLogLines("could not read the TOC\n"), (std::vector<std::string>{"could not read the TOC"}));
  EXPECT_EQ(host::CdioLogLines("first\r\nsecond\n\n  \nthird"), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(host::CdioLogLines("\n").empty());
}

}  // namespace
