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
  std::uint32_t length;            // as the chunk says
  std::vector<std::uint8_t> body;  // as it holds
};

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::uint64_t kSectors = 2352 * 4;  // the image's sound, before its chunks

Chunk Filled(const std::string& id, std::size_t bytes) {
  return Chunk{id, static_cast<std::uint32_t>(bytes), std::vector<std::uint8_t>(bytes, 0)};
}

// A DAOX chunk of one track whose sound lies at [from, to) of the image.
Chunk Dao(std::uint64_t from, std::uint64_t to) {
  Chunk c = Filled("DAOX", 22);
  c.body.resize(22 + 18, 0);
  for (const std::uint64_t offset : {from, from, to}) PutBigEndian(c.body, offset, 8);
  c.length = static_cast<std::uint32_t>(c.body.size());
  return c;
}

// An image of sound, then the chunks, then the footer (NER5, or NERO for the first
// version) pointing at them, or at `pointAt` where given.
std::vector<std::uint8_t> Image(const std::vector<Chunk>& chunks, bool version2 = true,
                                std::optional<std::uint64_t> pointAt = std::nullopt) {
  std::vector<std::uint8_t> image(kSectors, 0);
  for (const Chunk& c : chunks) {
    image.insert(image.end(), c.id.begin(), c.id.end());
    PutBigEndian(image, c.length, 4);
    image.insert(image.end(), c.body.begin(), c.body.end());
  }
  const std::string footer = version2 ? "NER5" : "NERO";
  image.insert(image.end(), footer.begin(), footer.end());
  PutBigEndian(image, pointAt.value_or(kSectors), version2 ? 8 : 4);
  return image;
}

std::optional<std::string> ProblemOf(const std::vector<std::uint8_t>& image) {
  return host::NrgProblem(image, image.size());
}

TEST(NrgCheck, ASoundChunkListPasses) {
  const std::vector<Chunk> sound{Filled("CUEX", 32), Dao(0, kSectors), Filled("MTYP", 4), Filled("END!", 0)};
  EXPECT_EQ(ProblemOf(Image(sound)), std::nullopt);
  // A file that is no NRG image is none of this check's business, unless it is named as
  // one: libcdio then reads it as one whatever it holds.
  const std::vector<std::uint8_t> other(4000, 7);
  EXPECT_EQ(host::NrgProblem(other, other.size()), std::nullopt);
  EXPECT_EQ(host::NrgProblem(other, other.size(), true), "it has no NRG footer");
}

TEST(NrgCheck, AForgedChunkListIsRefusedWithWhy) {
  struct Case {
    std::vector<Chunk> chunks;
    std::optional<std::uint64_t> pointAt;
    std::string why;
  };
  const Chunk end = Filled("END!", 0);
  Chunk overlong = Filled("CUEX", 16);
  overlong.length = 4000;
  const std::vector<Case> cases{
      // libcdio frees memory twice for these two.
      {{Filled("CDTX", 4), end}, std::nullopt, "its CDTX chunk is not whole 18-byte packs"},
      {{Filled("CDTX", 36), end}, std::nullopt, "its CDTX chunk holds CD-Text that cannot be read"},
      {{overlong, end}, std::nullopt, "its CUEX chunk runs past the end of the chunk list"},
      {{Filled("CUEX", 12), end}, std::nullopt, "its CUEX chunk is not whole 8-byte entries"},
      {{Filled("DAOX", 50), end}, std::nullopt, "its DAOX chunk is not a header and whole track records"},
      {{Dao(0, kSectors + 2352), end}, std::nullopt, "its DAOX chunk places a track outside the image's sectors"},
      {{Dao(2352, 0), end}, std::nullopt, "its DAOX chunk places a track outside the image's sectors"},
      {{Filled("WHAT", 4), end}, std::nullopt, "its WHAT chunk is of no kind Nero writes"},
      {{Filled("CUEX", 16)}, std::nullopt, "its chunk list has no end"},
      {{end}, std::uint64_t{1} << 40, "its chunk list lies outside the file"},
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
