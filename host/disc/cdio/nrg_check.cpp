#include "host/disc/cdio/nrg_check.h"

#include <cdio/cdtext.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

#include "host/common/text.h"

namespace host {
namespace {

constexpr std::uint64_t kMostTail = 64 << 10;
// The CD-Text chunk holds whole packs of 18 bytes.
constexpr std::uint64_t kCdTextPack = 18;

std::uint64_t BigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

std::string_view Id(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), 4}; }

// Whether libcdio reads the CD-Text: its NRG reader frees memory twice when it cannot, so
// the same reading is tried here first, on a copy.
bool CdTextReads(std::span<const std::uint8_t> packs) {
  std::vector<std::uint8_t> copy(packs.begin(), packs.end());
  cdtext_t* text = cdtext_init();
  if (text == nullptr) return false;
  const int result = cdtext_data_init(text, copy.data(), copy.size());
  cdtext_destroy(text);
  return result == 0;
}

// What is wrong with a chunk of kind `id` holding `body`, in an image whose sectors end
// where its chunk list begins (`data`); nothing for one Nero could have written.
std::optional<std::string> ChunkProblem(const std::string& id, std::span<const std::uint8_t> body, std::uint64_t data) {
  const std::size_t n = body.size();
  if (id == "CUEX" || id == "CUES") {
    if (n < 16 || n % 8 != 0) return std::string("is not whole 8-byte entries");
  } else if (id == "DAOX" || id == "DAOI") {
    // A 22-byte header, then a record per track, its offsets (index 0, index 1, the end)
    // at its end: 8 bytes each in DAOX, 4 in DAOI.
    const std::size_t width = id == "DAOX" ? 8 : 4;
    const std::size_t record = 18 + 3 * width;
    if (n < 22 + record || (n - 22) % record != 0) return std::string("is not a header and whole track records");
    for (std::size_t r = 22; r < n; r += record) {
      const auto offsets = body.subspan(r + 18);
      const std::uint64_t index0 = BigEndian(offsets.subspan(0, width));
      const std::uint64_t index1 = BigEndian(offsets.subspan(width, width));
      const std::uint64_t end = BigEndian(offsets.subspan(2 * width, width));
      if (index0 > index1 || index1 > end || end > data)
        return std::string("places a track outside the image's sectors");
    }
  } else if (id == "CDTX") {
    if (n % kCdTextPack != 0) return std::string("is not whole 18-byte packs");
    if (!CdTextReads(body)) return std::string("holds CD-Text that cannot be read");
  } else if (id == "ETNF" || id == "ETN2") {
    if (n % (id == "ETNF" ? 20 : 32) != 0) return std::string("is not whole track records");
  } else if (id == "SINF" || id == "MTYP") {
    if (n != 4) return std::string("is not 4 bytes");
  } else if (id != "DINF" && id != "TOCT" && id != "RELO" && id != "AFNM") {
    return std::string("is of no kind Nero writes");
  }
  return std::nullopt;
}

bool NamedNrg(const std::string& path) {
  return path.size() >= 4 && SameIgnoringCase(std::string_view(path).substr(path.size() - 4), ".nrg");
}

}  // namespace

std::optional<std::string> NrgProblem(std::span<const std::uint8_t> tail, std::uint64_t size, bool named) {
  // The footer: "NER5" and an 8-byte offset (version 2), or "NERO" and a 4-byte one.
  std::uint64_t footer = 0;
  std::uint64_t chunks = 0;
  if (tail.size() >= 12 && Id(tail.subspan(tail.size() - 12)) == "NER5") {
    footer = size - 12;
    chunks = BigEndian(tail.subspan(tail.size() - 8, 8));
  } else if (tail.size() >= 8 && Id(tail.subspan(tail.size() - 8)) == "NERO") {
    footer = size - 8;
    chunks = BigEndian(tail.subspan(tail.size() - 4, 4));
  } else {
    // libcdio reads a file named .nrg as one, footer or not.
    return named ? std::optional<std::string>("it has no NRG footer") : std::nullopt;
  }
  const std::uint64_t tailStart = size - tail.size();
  if (chunks >= footer) return std::string("its chunk list lies outside the file");
  if (chunks < tailStart) return std::string("its chunk list is longer than any image's");
  // Every chunk within the list and of a kind and size Nero writes, the list ending in
  // END!. (libcdio takes sizes and offsets as they come: one that does not fit its kind
  // makes it allocate or read what is not there.)
  for (std::uint64_t at = chunks; at + 8 <= footer;) {
    const auto header = tail.subspan(static_cast<std::size_t>(at - tailStart), 8);
    const std::string id(Id(header));
    const std::uint64_t length = BigEndian(header.subspan(4, 4));
    if (id == "END!") return std::nullopt;
    if (length > footer - at - 8) return "its " + Shown(id) + " chunk runs past the end of the chunk list";
    const auto body = tail.subspan(static_cast<std::size_t>(at - tailStart + 8), static_cast<std::size_t>(length));
    if (const auto why = ChunkProblem(id, body, chunks)) return "its " + Shown(id) + " chunk " + *why;
    at += 8 + length;
  }
  return std::string("its chunk list has no end");
}

std::optional<std::string> NrgFileProblem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;  // the opening that follows says why
  struct stat st {};
  std::vector<std::uint8_t> tail;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 8) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t want = size < kMostTail ? size : kMostTail;
    tail.resize(static_cast<std::size_t>(want));
    const ssize_t got = pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - want));
    tail.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    close(fd);
    if (tail.size() != want) return std::nullopt;
    return NrgProblem(tail, size, NamedNrg(path));
  }
  close(fd);
  // Too short for an NRG image's footer: libcdio reads it as one all the same when it is
  // named .nrg.
  return NamedNrg(path) ? std::optional<std::string>("it is too short to be one") : std::nullopt;
}

}  // namespace host
