// The page's tag reader against TagLib, the native player's, on files ffmpeg tags as
// people's tools tag them.
#include <gtest/gtest.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "host/disc/tags/tags.h"
#include "host/web/page_tags.h"
#include "tests/support/test_dir.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page's view of a file: its two ends.
host::Tags PageTags(const std::string& path) {
  const std::string bytes = Bytes(path);
  const std::size_t ends = std::min(bytes.size(), host::kTagBytes);
  return host::TagsOfBytes(
      {std::string_view(bytes).substr(0, ends), std::string_view(bytes).substr(bytes.size() - ends), bytes.size()});
}

std::string Shown(const host::Tags& t) {
  const auto number = [](const std::optional<double>& v) { return v ? std::to_string(*v) : std::string("none"); };
  return "title '" + t.title.title + "' artist '" + t.title.performer + "' album '" + t.album + "' album artist '" +
         t.albumPerformer + "' track " + std::to_string(t.number) + " disc " + std::to_string(t.disc) + " gains " +
         number(t.gain.trackGain) + " " + number(t.gain.trackPeak) + " " + number(t.gain.albumGain) + " " +
         number(t.gain.albumPeak);
}

TEST(PageTags, AsTagLibReadsThem) {
  const testing_support::ScratchDir dir;
  const std::string tags =
      "-metadata title='Caf\xC3\xA9 \xE2\x80\x98Noir\xE2\x80\x99 \xF0\x9F\x8E\xB5' -metadata artist='Trio' "
      "-metadata album='Live \xE2\x82\xAC' -metadata album_artist='Various' -metadata track='3/12' "
      "-metadata disc='2/2' -metadata 'REPLAYGAIN_TRACK_GAIN=-6.48 dB' -metadata REPLAYGAIN_TRACK_PEAK=0.977 "
      "-metadata 'REPLAYGAIN_ALBUM_GAIN=-7.10 dB' -metadata R128_ALBUM_GAIN=-512";
  struct Case {
    const char* file;
    std::string args;
    bool tagged = true;
    bool onlyId3v1 = false;  // its ID3v2 tag cut off, as old rips have none
    int seconds = 2;
  };
  const Case cases[] = {
      {"a.flac", tags},
      {"a.mp3", tags},                        // ID3v2.4, UTF-8
      {"b.mp3", tags + " -id3v2_version 3"},  // ID3v2.3, UTF-16
      {"c.mp3", "-metadata title='Old' -metadata artist='Band' -metadata track=7 -write_id3v1 1", true, true},
      {"d.mp3", "-metadata title='Wide'"},                       // its gain in UTF-16, as Mp3tag writes ID3v2.3 (below)
      {"a.m4a", tags + " -c:a aac -b:a 160k", true, false, 60},  // the index after the sound, past the head
      {"b.m4a", tags + " -c:a aac -movflags +faststart"},        // the index first
      {"c.m4a", tags + " -c:a alac"},
      {"a.ogg", tags + " -c:a libvorbis"},
      {"a.opus", tags + " -c:a libopus -ar 48000"},
      {"a.wav", "", false},
      {"b.flac", "", false},
  };
  for (const Case& c : cases) {
    const std::string path = (dir.path() / c.file).string();
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=440:duration=" + std::to_string(c.seconds) +
        " -ar 44100 " + c.args + " '" + path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    if (c.onlyId3v1) {
      std::string bytes = Bytes(path);
      const std::size_t size = 10 + (std::size_t(bytes[6]) << 21 | std::size_t(bytes[7]) << 14 |
                                     std::size_t(bytes[8]) << 7 | std::size_t(bytes[9]));
      ASSERT_EQ(bytes.substr(0, 3), "ID3");
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(size);
    }
    if (std::string(c.file).find(".m4a") != std::string::npos) {
      // MP4's gains are iTunes items, as taggers write them (ffmpeg writes none).
      TagLib::MP4::File f(path.c_str());
      f.tag()->setItem("----:com.apple.iTunes:replaygain_track_gain", TagLib::MP4::Item(TagLib::StringList("-3.5 dB")));
      f.tag()->setItem("----:com.apple.iTunes:REPLAYGAIN_ALBUM_PEAK", TagLib::MP4::Item(TagLib::StringList("0.8")));
      ASSERT_TRUE(f.save());
    }
    if (std::string(c.file) == "d.mp3") {
      TagLib::MPEG::File f(path.c_str());
      auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF16);
      frame->setDescription("REPLAYGAIN_TRACK_GAIN");
      frame->setText("-2.25 dB");
      f.ID3v2Tag(true)->addFrame(frame.release());  // the tag owns it
      ASSERT_TRUE(f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
    }
    const host::Tags native = host::ReadTags(path);
    EXPECT_EQ(!native.title.title.empty(), c.tagged) << c.file << ": " << Shown(native);
    EXPECT_EQ(native.gain.trackGain.has_value(), c.tagged && !c.onlyId3v1) << c.file << ": " << Shown(native);
    EXPECT_EQ(Shown(PageTags(path)), Shown(native)) << c.file;
  }
}

// A FLAC's or WAV's length read from its header where it is exact, else none: the page
// then decodes the file to learn it.
TEST(PageTags, LengthsTheHeaderStatesExactly) {
  const testing_support::ScratchDir dir;
  struct Case {
    const char* file;
    std::string args;
    std::optional<std::uint64_t> samples;
    std::size_t cut = 0;  // bytes cut off its end, as a copy cut short
  };
  const std::string sine = "-f lavfi -i sine=frequency=440:duration=2.5 ";
  const Case cases[] = {
      {"a.flac", sine + "-ar 44100 -ac 2", 110250},
      {"b.flac", "-f lavfi -i sine=frequency=440:sample_rate=44100 -af atrim=end_sample=110257 -ac 1", 110257},
      {"c.flac", sine + "-ar 44100 -ac 2 -sample_fmt s32", 110250},
      {"d.flac", sine + "-ar 48000 -ac 2", std::nullopt},
      {"e.flac", sine + "-ar 44100 -ac 2", std::nullopt, 3000},
      {"a.wav", sine + "-ar 44100 -ac 2", 110250},
      {"b.wav", sine + "-ar 44100 -ac 1 -c:a pcm_s24le", 110250},
      {"c.wav", sine + "-ar 22050 -ac 2", std::nullopt},
      {"d.wav", sine + "-ar 44100 -ac 2", std::nullopt, 1000},
      {"a.mp3", sine + "-ar 44100 -ac 2", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string path = (dir.path() / c.file).string();
    const std::string make = "ffmpeg -nostdin -loglevel error -y " + c.args + " '" + path + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    std::string bytes = Bytes(path);
    bytes.resize(bytes.size() - c.cut);
    const std::size_t ends = std::min(bytes.size(), host::kTagBytes);
    const host::FileEnds file{std::string_view(bytes).substr(0, ends),
                              std::string_view(bytes).substr(bytes.size() - ends), bytes.size()};
    EXPECT_EQ(host::CdRateSamples(file), c.samples) << c.file;
  }
}

// Tags that end early or lie about their sizes are read as far as they hold, never past.
TEST(PageTags, DamagedTagsAreReadAsFarAsTheyHold) {
  const std::string id3 = std::string("ID3\x04\x00\x00\x00\x00\x00\x30", 10) + "TIT2" +
                          std::string("\x00\x00\x00\x7F\x00\x00\x03", 7) + "Cut";
  const std::string flac = std::string("fLaC\x84\xFF\xFF\xFF", 8) + std::string(40, '\xFF');
  const std::string ogg = std::string("OggS") + std::string(22, '\0') + std::string("\xFF", 1) + "xyz";
  const std::string mp4 = std::string(
                              "\x00\x00\x00\x10"
                              "ftypM4A \x00\x00\x00\x00",
                              16) +
                          std::string(
                              "\xFF\xFF\xFF\xFF"
                              "moov\x00\x00\x00\x08udta",
                              16);
  // A WAV file's chunk that claims nearly 4 GB: past the end, not round to its start.
  const std::string riff =
      std::string("RIFF\x00\x00\x00\x00WAVE", 12) + "JUNK" + std::string("\xF0\xFF\xFF\xFF", 4) + std::string(64, '\0');
  for (const std::string& head : {id3, flac, ogg, mp4, riff, std::string("ID3"), std::string()}) {
    const host::Tags tags = host::TagsOfBytes({head, head, head.size()});
    EXPECT_EQ(tags.number, 0u);
    EXPECT_TRUE(tags.title.title.empty()) << tags.title.title;
    EXPECT_FALSE(host::CdRateSamples({head, head, head.size()}));
  }
}

}  // namespace
