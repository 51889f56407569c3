#include "host/disc/cdio/nrg_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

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

}  // namespace

std::optional<std::string> NrgProblem(std::span<const std::uint8_t> tail, std::uint64_t size) {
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
    return std::nullopt;
  }
  const std::uint64_t tailStart = size - tail.size();
  if (chunks >= footer || chunks < tailStart) return std::string("its chunk list lies outside the file");
  // Every chunk within the list, the list ending in END!.
  for (std::uint64_t at = chunks; at + 8 <= footer;) {
    const auto header = tail.subspan(static_cast<std::size_t>(at - tailStart), 8);
    const std::string_view id = Id(header);
    const std::uint64_t length = BigEndian(header.subspan(4, 4));
    if (id == "END!") return std::nullopt;
    if (length > footer - at - 8) return "its " + std::string(id) + " chunk runs past the end of the chunk list";
    if (id == "CDTX" && length % kCdTextPack != 0) return std::string("its CD-Text chunk is not whole 18-byte packs");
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
    return NrgProblem(tail, size);
  }
  close(fd);
  return std::nullopt;
}

}  // namespace host
