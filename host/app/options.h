#pragma once
// The command line: the machine's settings (the DOS program itself takes no arguments).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/disc/deemphasis.h"
#include "host/disc/loudness/replay_gain.h"
#include "host/present/presenter.h"

namespace host {

enum class DisplayKind { Auto, Window, Terminal, Headless };
enum class ClockKind { Auto, Real, Manual };

struct Options {
  std::vector<std::string> discs;  // --disc and bare arguments, in the order given
  std::optional<std::string> drive;
  bool noDrive = false;
  bool analog = false;  // with --drive: the drive plays through its own output
  DisplayKind display = DisplayKind::Auto;
  std::optional<std::string> script;
  std::string audio = "default";
  ClockKind clock = ClockKind::Auto;
  EmphasisChoice deemphasis = EmphasisChoice::Auto;
  GainSettings replayGain;  // --replaygain and --replaygain-preamp
  PromptPlace prompt = PromptPlace::Window;
  bool toc = false;  // print the table of contents and exit
  // Titles looked up for a disc without any: where (empty: the services' own servers).
  bool lookup = true;
  std::string musicBrainz;  // a MusicBrainz server's root
  std::string cddb;         // a CDDB server's HTTP CGI
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// Parses the arguments after the program name, as GNU programs take them (`--opt value`,
// `--opt=value`, `--` before arguments that begin with a dash); on error returns nothing
// and sets `error` to one line naming the option.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error);

// Whether `--audio` names an output: default, none, or a recording, which must end in
// .wav or be a path with a folder, so that a mistyped word is not taken as a file name.
bool IsRecordingName(const std::string& audio);

extern const char* const kUsage;

}  // namespace host
