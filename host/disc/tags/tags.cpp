#include "host/disc/tags/tags.h"

#include <taglib/asffile.h>
#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cstdlib>

#include "host/common/text.h"
#include "host/disc/loudness/replay_gain.h"

namespace host {
namespace {

// TagLib reports what it cannot parse on stderr; unreadable tags are no tags.
class QuietTagLib final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

// The gain tags, wherever the format keeps them: TagLib's common names for ID3's TXXX
// frames, Vorbis comments and APE items; MP4's iTunes items ("----:com.apple.iTunes:
// replaygain_track_gain") and WMA's attributes under their own names.
GainTags GainTagsOf(TagLib::File& file, const TagLib::PropertyMap& properties) {
  GainTags gain;
  const auto take = [&](const TagLib::String& key, const TagLib::String& value) {
    TakeGainTag(key.to8Bit(true), value.to8Bit(true), gain);
  };
  for (const auto& [key, values] : properties) {
    if (!values.isEmpty()) take(key, values.front());
  }
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(&file); mp4 != nullptr && mp4->tag() != nullptr) {
    static const TagLib::String kItunes = "----:com.apple.iTunes:";
    for (const auto& [key, item] : mp4->tag()->itemMap()) {
      const TagLib::StringList values = item.toStringList();
      if (key.startsWith(kItunes) && !values.isEmpty()) take(key.substr(kItunes.size()), values.front());
    }
  }
  if (auto* asf = dynamic_cast<TagLib::ASF::File*>(&file); asf != nullptr && asf->tag() != nullptr) {
    for (const auto& [key, attributes] : asf->tag()->attributeListMap()) {
      if (!attributes.isEmpty()) take(key, attributes.front().toString());
    }
  }
  return gain;
}

}  // namespace

Tags ReadTags(const std::string& path) {
  static QuietTagLib quiet;
  TagLib::setDebugListener(&quiet);
  Tags tags;
  const TagLib::FileRef ref(path.c_str(), false);
  if (ref.isNull() || ref.tag() == nullptr) return tags;
  const TagLib::Tag& tag = *ref.tag();
  const auto text = [](const TagLib::String& s) { return TitleText(s.to8Bit(true)); };
  tags.title = {text(tag.title()), text(tag.artist())};
  tags.album = text(tag.album());
  tags.number = tag.track();
  const TagLib::PropertyMap properties = ref.file()->properties();
  // A WAV file's INFO chunk (where tools write its titles when it has no ID3 tag) is
  // read by TagLib apart from its main tag.
  if (const auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(ref.file()); wav != nullptr && wav->hasInfoTag()) {
    const TagLib::RIFF::Info::Tag& info = *wav->InfoTag();
    if (tags.title.title.empty()) tags.title.title = text(info.title());
    if (tags.title.performer.empty()) tags.title.performer = text(info.artist());
    if (tags.album.empty()) tags.album = text(info.album());
    if (tags.number == 0) tags.number = info.track();
  }
  if (const auto disc = properties.find("DISCNUMBER"); disc != properties.end() && !disc->second.isEmpty()) {
    // "2/3" is disc 2 of 3: the number before the slash.
    tags.disc = static_cast<unsigned>(std::clamp(std::atoi(disc->second.front().to8Bit(true).c_str()), 0, 999));
  }
  const auto albumArtist = properties.find("ALBUMARTIST");
  if (albumArtist != properties.end() && !albumArtist->second.isEmpty()) {
    tags.albumPerformer = text(albumArtist->second.front());
  }
  tags.gain = GainTagsOf(*ref.file(), properties);
  return tags;
}

}  // namespace host
