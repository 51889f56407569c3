// The desktop entry claims every type of file the player opens: for each extension it
// takes as audio, a sheet, an image or a playlist, one of the types the system's
// shared-mime-info gives that extension.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/disc/layout/disc_layout.h"

namespace {

// The types the entry claims.
std::set<std::string> Claimed() {
  std::ifstream entry(CDAUDIO_DESKTOP_ENTRY);
  std::set<std::string> types;
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("MimeType=", 0) != 0) continue;
    std::istringstream list(line.substr(9));
    for (std::string type; std::getline(list, type, ';');) types.insert(type);
  }
  return types;
}

// shared-mime-info's types by extension, from its globs ("weight:type:*.ext").
std::map<std::string, std::set<std::string>> TypesByExtension() {
  std::ifstream globs("/usr/share/mime/globs2");
  std::map<std::string, std::set<std::string>> types;
  for (std::string line; std::getline(globs, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string glob = line.substr(second + 1);
    if (glob.rfind("*.", 0) == 0) types[glob.substr(2)].insert(line.substr(first + 1, second - first - 1));
  }
  return types;
}

TEST(DesktopEntry, ClaimsEveryTypeThePlayerOpens) {
  const auto types = TypesByExtension();
  if (types.empty()) GTEST_SKIP() << "no shared-mime-info here";
  const std::set<std::string> claimed = Claimed();
  ASSERT_FALSE(claimed.empty());
  EXPECT_TRUE(claimed.count("x-content/audio-cdda") == 1);
  EXPECT_TRUE(claimed.count("inode/directory") == 0);  // a folder opens in the file manager
  std::vector<std::string> extensions(host::AudioExtensions().begin(), host::AudioExtensions().end());
  for (const char* other : {"cue", "toc", "m3u", "m3u8", "pls", "xspf"}) extensions.emplace_back(other);
  for (const std::string& ext : extensions) {
    const auto known = types.find(ext);
    if (known == types.end()) continue;  // no type of its own on this system
    bool any = false;
    for (const std::string& type : known->second) any = any || claimed.count(type) == 1;
    EXPECT_TRUE(any) << "." << ext << " files (" << *known->second.begin() << ") are not claimed";
  }
}

}  // namespace
