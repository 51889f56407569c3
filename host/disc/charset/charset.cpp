#include "host/disc/charset/charset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <memory>
#include <set>

#include "host/common/text.h"

namespace host {

std::string CharsetOf(std::string_view text) {
  if (IsUtf8(text)) return "UTF-8";
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  std::string found;
  if (detector && uchardet_handle_data(detector.get(), text.data(), text.size()) == 0) {
    uchardet_data_end(detector.get());
    found = uchardet_get_charset(detector.get());
  }
  // A sheet's few lines tell the Latin single-byte charsets apart poorly (uchardet takes
  // "Caf\xE9 \x96 Se\xF1or" for Windows-1250): among those, Windows-1252 is read, the one
  // Windows writes in Western Europe and the Americas, which holds Latin-1's letters and
  // gives the C1 range its quotes, dashes and euro sign. Other scripts (Cyrillic, Greek,
  // Japanese, ...) are taken as detected.
  static const std::set<std::string> kLatin = {
      "", "ASCII", "ISO-8859-1", "ISO-8859-2", "ISO-8859-15", "ISO-8859-16", "WINDOWS-1250", "WINDOWS-1252"};
  if (kLatin.count(found) != 0) return "WINDOWS-1252";
  return found;
}

std::string ToUtf8(std::string_view text, const std::string& charset) {
  if (charset == "UTF-8") return std::string(text);
  const iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Latin1ToUtf8(text);
  std::string out;
  std::string in(text);
  char* src = in.data();
  std::size_t left = in.size();
  char buffer[4096];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += "\xEF\xBF\xBD";  // a byte the charset does not have
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace host
