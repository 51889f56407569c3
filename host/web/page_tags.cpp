#include "host/web/page_tags.h"

#include <algorithm>
#include <string>

#include "host/common/decimal.h"
#include "host/common/text.h"
#include "host/disc/loudness/replay_gain.h"
#include "host/disc/pcm/stream_heads.h"

namespace host {
namespace {

// The fields as a tag holds them, before they are made safe to show.
struct Fields {
  std::string title, artist, album, albumArtist, track, disc;
  GainTags gain;  // ReplayGain's (and R128's) tags, under their own names in every format
};

std::uint32_t Be(std::string_view b, std::size_t at, std::size_t bytes) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bytes && at + i < b.size(); ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::uint32_t Le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = v << 8 | (at + i < b.size() ? static_cast<unsigned char>(b[at + i]) : 0u);
  return v;
}

// The number a field starts with ("3/12" is 3); 0 for none.
unsigned LeadingNumber(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  unsigned n = 0;
  for (std::size_t i = 0; i < s.size() && i < 6 && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + unsigned(s[i] - '0');
  return std::min(n, 999u);
}

// ---- Vorbis comments: FLAC, Ogg Vorbis, Opus ----

void ReadVorbisComments(std::string_view b, Fields& f) {
  if (Le32(b, 0) > b.size()) return;
  std::size_t at = 4 + std::size_t{Le32(b, 0)};  // past the vendor's name
  const std::uint32_t count = Le32(b, at);
  at += 4;
  for (std::uint32_t i = 0; i < count && at + 4 <= b.size(); ++i) {
    const std::size_t length = Le32(b, at);
    at += 4;
    if (length > b.size() - at) return;
    const std::string_view comment = b.substr(at, length);
    at += length;
    const std::size_t eq = comment.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = Upper(comment.substr(0, eq));
    const std::string_view value = comment.substr(eq + 1);
    std::string* field = key == "TITLE"         ? &f.title
                         : key == "ARTIST"      ? &f.artist
                         : key == "ALBUM"       ? &f.album
                         : key == "ALBUMARTIST" ? &f.albumArtist
                         : key == "TRACKNUMBER" ? &f.track
                         : key == "DISCNUMBER"  ? &f.disc
                                                : nullptr;
    if (field != nullptr && field->empty()) *field = value;
    if (field == nullptr) TakeGainTag(key, value, f.gain);
  }
}

// FLAC: "fLaC", then metadata blocks, the comments one of them.
void ReadFlac(std::string_view b, Fields& f) {
  for (std::size_t at = 4; at + 4 <= b.size();) {
    const auto type = static_cast<unsigned char>(b[at]);
    const std::size_t length = Be(b, at + 1, 3);
    if ((type & 0x7F) == 4) return ReadVorbisComments(b.substr(at + 4, length), f);
    if (type & 0x80) return;  // the last block
    at += 4 + length;
  }
}

// Ogg: the second packet is the comments (after "\x03vorbis" or "OpusTags").
void ReadOgg(std::string_view b, Fields& f) {
  std::string packet;
  int packets = 0;
  for (std::size_t at = 0; at + 27 <= b.size() && b.substr(at, 4) == "OggS";) {
    const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
    std::size_t data = at + 27 + segments;
    for (std::size_t s = 0; s < segments && data <= b.size(); ++s) {
      const std::size_t length = static_cast<unsigned char>(b[at + 27 + s]);
      packet.append(b.substr(std::min(data, b.size()), length));
      data += length;
      if (length == 255) continue;
      if (++packets == 2) {
        const std::string_view p = packet;
        if (p.substr(0, 7) == "\x03vorbis") ReadVorbisComments(p.substr(7), f);
        if (p.substr(0, 8) == "OpusTags") ReadVorbisComments(p.substr(8), f);
        return;
      }
      packet.clear();
    }
    at = data;
  }
}

// ---- ID3 ----

// A text frame's text: its first string, as UTF-8.
std::string Id3Text(std::string_view b) {
  if (b.empty()) return {};
  const auto encoding = static_cast<unsigned char>(b[0]);
  b.remove_prefix(1);
  if (encoding == 0 || encoding == 3) {
    const std::string_view s = b.substr(0, b.find('\0'));
    return encoding == 0 ? Latin1ToUtf8(s) : std::string(s);
  }
  // UTF-16: with a byte order mark (1), or big-endian without (2).
  bool little = false;
  if (encoding == 1 && b.size() >= 2) {
    little = b.substr(0, 2) == "\xFF\xFE";
    if (little || b.substr(0, 2) == "\xFE\xFF") b.remove_prefix(2);
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
    const auto unit = [&](std::size_t at) {
      const auto hi = static_cast<unsigned char>(b[little ? at + 1 : at]);
      const auto lo = static_cast<unsigned char>(b[little ? at : at + 1]);
      return static_cast<char32_t>(hi << 8 | lo);
    };
    char32_t c = unit(i);
    if (c == 0) break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < b.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::uint32_t SyncSafe(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4 && at + i < b.size(); ++i) v = v << 7 | (static_cast<unsigned char>(b[at + i]) & 0x7Fu);
  return v;
}

// ID3v2.2 to 2.4 at the start of the file.
void ReadId3v2(std::string_view b, Fields& f) {
  const int version = static_cast<unsigned char>(b[3]);
  const auto flags = static_cast<unsigned char>(b[5]);
  if (version < 2 || version > 4 || (flags & 0x80) != 0) return;  // unsynchronised tags are rare: left unread
  const std::size_t end = std::min<std::size_t>(10 + SyncSafe(b, 6), b.size());
  std::size_t at = 10;
  if (version > 2 && (flags & 0x40) != 0) {
    const std::uint64_t extended = version == 4 ? SyncSafe(b, 10) : 4 + std::uint64_t{Be(b, 10, 4)};
    if (extended > end) return;
    at += static_cast<std::size_t>(extended);
  }
  const std::size_t idBytes = version == 2 ? 3 : 4;
  const std::size_t headerBytes = version == 2 ? 6 : 10;
  while (at + headerBytes <= end) {
    const std::string_view id = b.substr(at, idBytes);
    if (id[0] == '\0') return;  // padding
    const std::size_t size = version == 2 ? Be(b, at + 3, 3) : version == 3 ? Be(b, at + 4, 4) : SyncSafe(b, at + 4);
    at += headerBytes;
    if (size > end - at) return;
    const std::string_view data = b.substr(at, size);
    at += size;
    std::string* field = id == "TIT2" || id == "TT2"   ? &f.title
                         : id == "TPE1" || id == "TP1" ? &f.artist
                         : id == "TALB" || id == "TAL" ? &f.album
                         : id == "TPE2" || id == "TP2" ? &f.albumArtist
                         : id == "TRCK" || id == "TRK" ? &f.track
                         : id == "TPOS" || id == "TPA" ? &f.disc
                                                       : nullptr;
    if (field != nullptr && field->empty()) *field = Id3Text(data);
    // TXXX (TXX): a description, then the value, in the frame's encoding.
    if ((id == "TXXX" || id == "TXX") && !data.empty()) {
      const std::string description = Id3Text(data);
      std::string_view rest = data.substr(1);
      const bool wide = data[0] == 1 || data[0] == 2;
      // Past the description's terminator: one NUL, or two on a 16-bit boundary.
      for (std::size_t i = 0; i + (wide ? 1 : 0) < rest.size(); i += wide ? 2 : 1) {
        if (rest[i] == '\0' && (!wide || rest[i + 1] == '\0')) {
          // The value in the frame's encoding: its encoding byte, then its text (appended:
          // g++ 12 at -O3 warns falsely of overlap on a sum of strings).
          std::string encoded(1, data[0]);
          encoded.append(rest.substr(i + (wide ? 2 : 1)));
          TakeGainTag(description, Id3Text(encoded), f.gain);
          break;
        }
      }
    }
  }
}

// ID3v1 in the last 128 bytes: what an ID3v2 tag does not say.
void ReadId3v1(std::string_view tail, Fields& f) {
  if (tail.size() < 128) return;
  const std::string_view t = tail.substr(tail.size() - 128);
  if (t.substr(0, 3) != "TAG") return;
  const auto text = [&](std::size_t at, std::size_t n) {
    std::string_view s = t.substr(at, n);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return Latin1ToUtf8(s);
  };
  if (f.title.empty()) f.title = text(3, 30);
  if (f.artist.empty()) f.artist = text(33, 30);
  if (f.album.empty()) f.album = text(63, 30);
  if (f.track.empty() && t[125] == '\0' && t[126] != '\0') f.track = Decimal(static_cast<unsigned char>(t[126]));
}

// ---- MP4 ----

// The boxes within `b`: each one's type and contents, until `visit` says it is done.
template <class Visit>
void Boxes(std::string_view b, Visit visit) {
  for (std::size_t at = 0; at + 8 <= b.size();) {
    std::uint64_t size = Be(b, at, 4);
    std::size_t header = 8;
    if (size == 1 && at + 16 <= b.size()) {
      size = std::uint64_t{Be(b, at + 8, 4)} << 32 | Be(b, at + 12, 4);
      header = 16;
    } else if (size == 0) {
      size = b.size() - at;
    }
    if (size < header) return;
    const std::string_view type = b.substr(at + 4, 4);
    if (size > b.size() - at) {
      visit(type, std::string_view(), at, size);  // its start alone is here
      return;
    }
    if (visit(type, b.substr(at + header, static_cast<std::size_t>(size) - header), at, size)) return;
    at += static_cast<std::size_t>(size);
  }
}

void ReadItems(std::string_view ilst, Fields& f) {
  Boxes(ilst, [&](std::string_view type, std::string_view item, std::size_t, std::uint64_t) {
    std::string_view value;
    std::string_view name;  // a freeform item's ("----"): com.apple.iTunes' replaygain_track_gain
    Boxes(item, [&](std::string_view t, std::string_view data, std::size_t, std::uint64_t) {
      if (t == "name" && data.size() >= 4) name = data.substr(4);
      if (t == "data" && data.size() >= 8) value = data.substr(8);
      return t == "data";
    });
    if (type == "----" && !name.empty()) TakeGainTag(name, value, f.gain);
    if (type == "trkn" || type == "disk") {
      const std::string number = Decimal(Be(value, 2, 2));
      (type == "trkn" ? f.track : f.disc) = value.size() >= 4 ? number : std::string();
    }
    // (The copyright sign starts the names of iTunes' own items.)
    static constexpr std::string_view kName = "\xA9nam",
                                      kArtist =
                                          "\xA9"
                                          "ART",
                                      kAlbum =
                                          "\xA9"
                                          "alb";
    std::string* field = type == kName     ? &f.title
                         : type == kArtist ? &f.artist
                         : type == kAlbum  ? &f.album
                         : type == "aART"  ? &f.albumArtist
                                           : nullptr;
    if (field != nullptr) *field = value;
    return false;
  });
}

// moov/udta/meta/ilst, the meta box a full box (4 bytes of version and flags first).
void ReadMoov(std::string_view moov, Fields& f) {
  Boxes(moov, [&](std::string_view type, std::string_view udta, std::size_t, std::uint64_t) {
    if (type != "udta") return false;
    Boxes(udta, [&](std::string_view t, std::string_view meta, std::size_t, std::uint64_t) {
      if (t != "meta" || meta.size() < 4) return false;
      Boxes(meta.substr(4), [&](std::string_view i, std::string_view ilst, std::size_t, std::uint64_t) {
        if (i == "ilst") ReadItems(ilst, f);
        return i == "ilst";
      });
      return true;
    });
    return true;
  });
}

// The top-level boxes from the head on; a moov beyond the head is looked for in the tail.
void ReadMp4(const FileEnds& file, Fields& f) {
  std::uint64_t next = 0;
  bool found = false;
  Boxes(file.head, [&](std::string_view type, std::string_view contents, std::size_t at, std::uint64_t size) {
    next = at + size;
    if (type == "moov" && !contents.empty()) {
      ReadMoov(contents, f);
      found = true;
    }
    return found;
  });
  const std::uint64_t tailStart = file.size - file.tail.size();
  while (!found && next >= tailStart && next + 8 <= file.size) {
    const std::string_view rest = file.tail.substr(static_cast<std::size_t>(next - tailStart));
    bool moved = false;
    Boxes(rest, [&](std::string_view type, std::string_view contents, std::size_t, std::uint64_t size) {
      if (type == "moov" && !contents.empty()) {
        ReadMoov(contents, f);
        found = true;
      }
      next += size;
      moved = true;
      return true;  // one box at a time
    });
    if (!moved) return;
  }
}

}  // namespace

std::optional<std::uint64_t> CdRateSamples(const FileEnds& file) {
  const std::string_view b = file.head;
  if (const std::optional<FlacStream> flac = FlacStreamOf(b)) {
    if (flac->rate != 44100 || flac->total == 0) return std::nullopt;
    // The stated length holds only where the file's last frame ends there: a copy cut
    // short, or a header that lies, is decoded to find what it holds.
    const std::string_view tail = file.tail;
    for (std::size_t at = tail.size(); at-- > 0;) {
      if (const std::optional<FlacFrame> last = FlacFrameAt(tail, at, flac->fixedBlock)) {
        return last->first + last->samples == flac->total ? std::optional(flac->total) : std::nullopt;
      }
    }
    return std::nullopt;
  }
  std::optional<std::uint64_t> samples;
  std::uint32_t blockAlign = 0;
  bool pcm = false;
  ForEachWavChunk(b, [&](std::string_view id, std::string_view contents, std::size_t at, std::uint64_t size) {
    if (id == "fmt " && contents.size() >= 16) {
      const std::uint32_t format = Le32(contents, 0) & 0xFFFF;
      pcm = (format == 1 || format == 0xFFFE) && Le32(contents, 4) == 44100;
      blockAlign = (Le32(contents, 12) & 0xFFFF);
    }
    if (id == "data") {
      // A data chunk longer than the file is a copy cut short: its length is what the
      // browser finds.
      if (pcm && blockAlign > 0 && at + 8 + size <= file.size && size >= blockAlign) samples = size / blockAlign;
      return true;
    }
    return false;
  });
  return samples;
}

Tags TagsOfBytes(const FileEnds& file) {
  Fields f;
  const std::string_view b = file.head;
  if (b.substr(0, 4) == "fLaC") {
    ReadFlac(b, f);
  } else if (b.substr(0, 4) == "OggS") {
    ReadOgg(b, f);
  } else if (b.size() >= 12 && b.substr(4, 4) == "ftyp") {
    ReadMp4(file, f);
  } else {
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") ReadId3v2(b, f);
    ReadId3v1(file.tail, f);
  }
  Tags tags;
  tags.title = {TitleText(f.title), TitleText(f.artist)};
  tags.album = TitleText(f.album);
  tags.albumPerformer = TitleText(f.albumArtist);
  tags.number = LeadingNumber(f.track);
  tags.disc = LeadingNumber(f.disc);
  tags.gain = f.gain;
  return tags;
}

}  // namespace host
