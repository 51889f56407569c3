/*
 * Reads a file's title, artist, album, track number and album artist through TagLib, cleaning each
 * text with CleanText; a file TagLib cannot open, or one with no tag, gives default Tags.
 */
#include "host/disc/files/tags.h"

#include <taglib/fileref.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>

#include "host/common/text.h"

namespace host {
namespace {

// TagLib reports what it cannot parse on stderr; unreadable tags are no tags.
class QuietTagLib final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

}  // namespace

Tags ReadTags(const std::string& path) {
  // A function-local static, so the listener outlives the pointer TagLib keeps to it.
  static QuietTagLib quiet;
  TagLib::setDebugListener(&quiet);
  Tags tags;
  // false: TagLib reads only the tags, not the audio properties.
  const TagLib::FileRef ref(path.c_str(), false);
  if (ref.isNull() || ref.tag() == nullptr) return tags;
  const TagLib::Tag& tag = *ref.tag();
  const auto text = [](const TagLib::String& s) { return CleanText(s.to8Bit(true)); };
  tags.title = {text(tag.title()), text(tag.artist())};
  tags.album = text(tag.album());
  // TagLib gives 0 when there is no track number, which OpenFolder sorts last.
  tags.number = tag.track();
  const TagLib::PropertyMap properties = ref.file()->properties();
  // The album artist has no plain Tag accessor, so it is looked up in the property map, taking the
  // first value.
  const auto albumArtist = properties.find("ALBUMARTIST");
  if (albumArtist != properties.end() && !albumArtist->second.isEmpty()) {
    tags.albumPerformer = text(albumArtist->second.front());
  }
  return tags;
}

}  // namespace host
