/*
 * Reads the fixed-layout parts of FLAC and WAV files directly from their bytes. FlacStreamOf reads
 * STREAMINFO and prepares a 42-byte standalone header. FlacFramesAt skips the metadata blocks to
 * where the frames begin. FlacFrameAt validates one frame header. CdWavData walks RIFF chunks with
 * ForEachWavChunk to find a data chunk in CD format. The walkers take the file's head and its full
 * size and answer NeedMore when the answer lies past the head, so the caller reads further and
 * asks again.
 */
#include "host/disc/pcm/stream_heads.h"

#include <algorithm>

namespace host {
namespace {

// Big-endian; bytes past the end are dropped rather than zero-filled, so 01 02 read as 3 bytes at
// the end gives 0x0102.
std::uint32_t Be(std::string_view b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes && at + i < b.size(); ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Little-endian, with missing bytes counted as zero: 01 02 read as 4 bytes gives 0x0201.
std::uint32_t Le(std::string_view b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = bytes; i-- > 0;) v = v << 8 | (at + i < b.size() ? static_cast<unsigned char>(b[at + i]) : 0u);
  return v;
}

// CRC-8 with polynomial 0x07 and initial value 0, most significant bit first, over b[from, to), as
// FLAC frame headers use.
std::uint8_t Crc8(std::string_view b, std::size_t from, std::size_t to) {
  std::uint8_t crc = 0;
  for (std::size_t i = from; i < to; ++i) {
    crc = static_cast<std::uint8_t>(crc ^ static_cast<unsigned char>(b[i]));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

}  // namespace

std::optional<FlacFrame> FlacFrameAt(std::string_view b, std::size_t at, std::uint32_t fixedBlock) {
  // Sync is 0xFF followed by 0xF8 or 0xF9; the low bit of the second byte marks variable blocking.
  if (at + 6 > b.size() || static_cast<unsigned char>(b[at]) != 0xFF ||
      (static_cast<unsigned char>(b[at + 1]) & 0xFE) != 0xF8) {
    return std::nullopt;
  }
  const bool variable = (b[at + 1] & 1) != 0;
  const unsigned blockCode = static_cast<unsigned char>(b[at + 2]) >> 4;
  const unsigned rateCode = static_cast<unsigned char>(b[at + 2]) & 0x0F;
  // FLAC reserves block code 0 and rate code 15, and the low bit of byte 3 must be 0.
  if (blockCode == 0 || rateCode == 15 || (static_cast<unsigned char>(b[at + 3]) & 1) != 0) return std::nullopt;
  // The frame's or the sample's number, coded as UTF-8 codes a character (up to 36 bits).
  std::size_t p = at + 4;
  const auto lead = static_cast<unsigned char>(b[p++]);
  // The lead byte gives the count of continuation bytes: 0xC5 has 1 more. A lead of 0x80–0xBF is
  // itself a continuation byte, so it is rejected.
  int more = lead < 0x80    ? 0
             : lead >= 0xFE ? 6
             : lead >= 0xFC ? 5
             : lead >= 0xF8 ? 4
             : lead >= 0xF0 ? 3
             : lead >= 0xE0 ? 2
             : lead >= 0xC0 ? 1
                            : -1;
  if (more < 0) return std::nullopt;
  // The lead keeps 0x3F >> more bits: 5 bits with one continuation byte, and none at 0xFE, whose
  // six continuations carry all 36 bits.
  std::uint64_t number = more == 0 ? lead : lead & (0x3Fu >> more);
  for (; more > 0; --more) {
    if (p >= b.size() || (static_cast<unsigned char>(b[p]) & 0xC0) != 0x80) return std::nullopt;
    number = number << 6 | (static_cast<unsigned char>(b[p++]) & 0x3Fu);
  }
  // Code 1 gives 192, codes 2–5 give 576 to 4608, and codes 8–15 give 256 to 32768 (code 10: 256
  // << 2 = 1024). Codes 6 and 7 read 8 or 16 bits after the number, plus 1.
  std::uint64_t block = blockCode == 1   ? 192
                        : blockCode <= 5 ? 576u << (blockCode - 2)
                        : blockCode >= 8 ? 256u << (blockCode - 8)
                                         : 0;
  if (blockCode == 6 || blockCode == 7) {
    block = Be(b, p, blockCode - 5) + 1u;
    p += blockCode - 5;
  }
  // Skips the rate stored after the header (8 bits for code 12, 16 bits for 13 and 14), leaving p
  // on the CRC byte.
  p += rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;
  if (p >= b.size() || Crc8(b, at, p) != static_cast<unsigned char>(b[p])) return std::nullopt;
  // A fixed-block stream numbers frames rather than samples: frame 10 with blocks of 4096 starts
  // at sample 40960.
  return FlacFrame{variable ? number : number * fixedBlock, block};
}

std::optional<FlacStream> FlacStreamOf(std::string_view head) {
  // 42 bytes are the 4-byte magic, a 4-byte block header and the 34 of STREAMINFO. The first
  // block's type must be 0 (STREAMINFO), whatever its last-block bit.
  if (head.size() < 42 || head.substr(0, 4) != "fLaC" || (static_cast<unsigned char>(head[4]) & 0x7F) != 0) {
    return std::nullopt;
  }
  // STREAMINFO: 16 bits of minimum block, 16 of maximum, 24 and 24 of frame sizes, 20 of
  // rate, 3 of channels, 5 of bits, 36 of samples, 128 of MD5.
  const std::string_view info = head.substr(8, 34);
  FlacStream stream;
  // The 20-bit rate: bytes 0A C4 40 shifted right by 4 give 0xAC44, which is 44100.
  stream.rate = Be(info, 10, 3) >> 4;
  stream.total = std::uint64_t{Be(info, 13, 1) & 0x0Fu} << 32 | Be(info, 14, 4);
  // The maximum block size field.
  stream.fixedBlock = Be(info, 2, 2);
  std::copy_n(head.begin(), 42, stream.header.begin());
  stream.header[4] |= 0x80;  // the last metadata block
  // Keeps the high nibble of byte 21 (bits per sample) but clears the total sample count and the
  // MD5 after it, which FLAC reads as unknown.
  stream.header[8 + 13] &= 0xF0;
  std::fill(stream.header.begin() + 8 + 14, stream.header.end(), std::uint8_t{0});
  return stream;
}

InFile FlacFramesAt(std::string_view head, std::uint64_t size) {
  const bool whole = head.size() >= size;
  std::uint64_t at = 4;
  for (bool last = false; !last;) {
    // Metadata that claims to run past the file's size gives None.
    if (at >= size) return {};
    if (at + 4 > head.size()) return {whole ? InFile::Result::None : InFile::Result::NeedMore};
    last = (static_cast<unsigned char>(head[static_cast<std::size_t>(at)]) & 0x80) != 0;
    // Each block header has one type byte, then a 24-bit length: a picture of 128000 bytes moves
    // `at` by 128004.
    at += 4 + std::uint64_t{Be(head, static_cast<std::size_t>(at) + 1, 3)};
  }
  // The frames run to the end of the file.
  return {InFile::Result::Found, at, size};
}

InFile CdWavData(std::string_view head, std::uint64_t size) {
  const bool whole = head.size() >= size;
  InFile found;
  bool cd = false;
  bool more = false;
  // Just past "RIFF", its size and "WAVE".
  std::uint64_t next = 12;  // where the walk would go on
  const bool wave =
      ForEachWavChunk(head, [&](std::string_view id, std::string_view contents, std::size_t at, std::uint64_t length) {
        if (at + 8 > size) return true;
        if (id == "fmt ") {
          // An fmt chunk cut short by the head asks for more, unless the head is the whole file.
          if (contents.size() < 16 && at + 8 + 16 > head.size() && !whole) {
            more = true;
            return true;
          }
          // Format 1 (PCM) or 0xFFFE (extensible), 2 channels, 44100 Hz and 16 bits per sample at
          // offset 14.
          cd = contents.size() >= 16 && (Le(contents, 0, 2) == 1 || Le(contents, 0, 2) == 0xFFFE) &&
               Le(contents, 2, 2) == 2 && Le(contents, 4, 4) == 44100 && Le(contents, 14, 2) == 16;
        }
        if (id == "data") {
          // The end is capped at the file's size, so a data length of 0xFFFFFFFF ends at the
          // file's end. Data before any CD fmt leaves the result None.
          if (cd) found = {InFile::Result::Found, at + 8, std::min(size, at + 8 + length)};
          return true;
        }
        // Kept so the check after the walk can tell whether it stopped because the head ran out.
        next = at + 8 + length + (length & 1);
        return false;
      });
  // Not RIFF WAVE: NeedMore only when fewer than 12 bytes were read and the file holds more.
  if (!wave) return {head.size() < 12 && !whole ? InFile::Result::NeedMore : InFile::Result::None};
  // The walk stopped where the next chunk's head lies past what was read.
  if (more || (found.result == InFile::Result::None && !whole && next + 8 <= size && next + 8 > head.size())) {
    return {InFile::Result::NeedMore};
  }
  return found;
}

}  // namespace host
