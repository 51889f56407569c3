/*
 * Turns the arguments after the program name into an Options record, in fixed steps. CheckOptions
 * first scans the raw arguments against the CLI11 app, so an unknown option, a flag given a value,
 * a missing value or a repeated option is reported in the player's own words. CLI11 then fills the
 * fields and the string holders. Choose and TakePreamp map the named values onto enums and gain
 * settings. The --disc and bare discs are merged in the order given, TakeAddresses rewrites
 * desktop addresses, and Consistent rejects contradictory combinations. The first step to fail
 * writes one line into `error`, and nothing is returned.
 */
#include "host/app/options.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <initializer_list>
#include <set>
#include <utility>

#include "host/common/text.h"
#include "host/disc/lists/playlist.h"

namespace host {

// The whole help text; ParseOptions removes CLI11's own help flag so that this text, not CLI11's,
// describes the options.
const char* const kUsage =
    "Usage: cdaudio [--disc WHAT | --drive DEVICE [--analog] | --no-drive] [--toc]\n"
    "               [--display window|terminal|headless] [--script FILE]\n"
    "               [--audio default|none|FILE.wav] [--prompt window|terminal]\n"
    "               [--clock real|manual] [--deemphasis auto|on|off]\n"
    "               [--replaygain album|track|off] [--replaygain-preamp DB]\n"
    "               [--no-lookup | --musicbrainz URL --cddb URL]\n"
    "               [--verbose] [--help] [--version]\n"
    "               [--] [WHAT...]\n"
    "\n"
    "A keyboard-driven audio CD player for a PC with a VGA display and MSCDEX.\n"
    "With no option it plays the built-in demo disc in emulated drive D:.\n"
    "\n"
    "Keys: P play, S stop, A pause, C continue, N next track, L previous track,\n"
    "      F forward 16 s, R rewind 16 s, E eject, D close, X lock, Z unlock,\n"
    "      space screen saver, ESC shell to DOS, Q quit.\n"
    "\n"
    "  --disc WHAT         play a disc image (CUE sheet, cdrdao TOC, NRG), an audio\n"
    "                      file, a folder of them or a playlist; any format and rate\n"
    "                      (a bare WHAT, without --disc, is the same; several discs\n"
    "                      fill a changer: E then D brings the next)\n"
    "  --drive DEVICE      play the CD in a real drive, read digitally (auto: the\n"
    "                      first drive found)\n"
    "  --analog            with --drive: the drive plays by itself, to its own output\n"
    "  --no-drive          MSCDEX has no CD-ROM drive letters\n"
    "  --toc               print the disc's table of contents and titles, and exit\n"
    "  --display KIND      window, terminal or headless (default: window when a display\n"
    "                      is available, else terminal)\n"
    "  --script FILE       headless: the keyboard is this script (- for stdin)\n"
    "  --audio OUT         default (the sound card), none, or FILE.wav (a recording\n"
    "                      of exactly the frames played, made at the first of them)\n"
    "  --prompt PLACE      in a window, where ESC's prompt shows: window or terminal\n"
    "  --clock KIND        real, or manual (advanced by the script's wait lines; the\n"
    "                      default when headless)\n"
    "  --deemphasis WHICH  auto: the tracks the disc flags as pre-emphasised are heard\n"
    "                      (and recorded) de-emphasised, as a CD player does; on: every\n"
    "                      track (a rip whose flags were lost); off: none\n"
    "  --replaygain WHICH  album: tracks tagged with ReplayGain (or Opus R128) gains\n"
    "                      are heard at their album's, so one album is as loud as\n"
    "                      the next and keeps its own dynamics (the default); track:\n"
    "                      at their own; off: as they are. Untagged music plays as it\n"
    "                      is, and the tagged peak is kept from clipping\n"
    "  --replaygain-preamp DB  added to every tagged gain, -20 to 20 (default 0)\n"
    "  --no-lookup         a disc without titles of its own (no CD-Text, sheet TITLE\n"
    "                      or tags) is not looked up; by default MusicBrainz, then\n"
    "                      gnudb's CDDB, are asked, and the answer is kept in\n"
    "                      $XDG_CACHE_HOME/cdaudio\n"
    "  --musicbrainz URL   another MusicBrainz server, by its root (https://...)\n"
    "  --cddb URL          another CDDB server, by its HTTP address (.../cddb.cgi)\n"
    "  --verbose           say what the machine does on stderr\n"
    "  --help, --version   this text; the version\n"
    "  --disc=WHAT         an option's value may follow an = sign; after --, every\n"
    "                      argument is a disc\n"
    "\n"
    "Exit codes: 0 quit, failed start-up or end of script; 1 host failure;\n"
    "            2 bad option or script; 3 program stopped (Illegal function call,\n"
    "            Out of memory); 4 bad disc image or drive. See cdaudio(1).\n";

namespace {

// One line from CLI11's message, naming the option.
std::string OneLine(const std::string& message) {
  // With no newline, find gives npos and substr keeps the whole message.
  std::string line = message.substr(0, message.find('\n'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// An option whose value is one of a few names (nothing given: the field stays).
template <class Kind>
bool Choose(std::string_view option, const std::optional<std::string>& value, Kind& field,
            std::initializer_list<std::pair<std::string_view, Kind>> names, std::string& error) {
  // An option not given leaves the field at its default, such as DisplayKind::Auto.
  if (!value) return true;
  std::string known;
  for (const auto& [name, kind] : names) {
    if (*value == name) {
      field = kind;
      return true;
    }
    // The accepted names accumulate as the loop goes, so the list is complete only when nothing
    // matched, which is the only case that uses it.
    known += (known.empty() ? "" : ", ") + std::string(name);
  }
  // For example `--clock slow` gives "option --clock: unknown value 'slow' (real, manual)".
  error = "option " + std::string(option) + ": unknown value '" + *value + "' (" + known + ")";
  return false;
}

// --replaygain-preamp: a number of dB ("-6", "+3.5", "2 dB") within bounds.
bool TakePreamp(const std::optional<std::string>& value, GainSettings& gain, std::string& error) {
  if (!value) return true;
  // GainDbOf yields nothing for text that is not a number of dB.
  const std::optional<double> db = GainDbOf(*value);
  // The bound is checked on the magnitude, so "-25" and "25" are both refused.
  if (!db || std::abs(*db) > kMostPreampDb) {
    error = "option --replaygain-preamp: '" + *value + "' is not a number of dB from -20 to 20";
    return false;
  }
  gain.preampDb = *db;
  return true;
}

// Discs as the desktop hands them over (Exec=cdaudio %U): a file:// address is its file;
// a cdda:// address (cdda://sr0/, an audio CD the desktop found) is its drive, /dev/sr0,
// the drive's name taken only as a device name so the address cannot point elsewhere.
bool TakeAddresses(Options& o, std::string& error) {
  for (auto it = o.discs.begin(); it != o.discs.end();) {
    const std::string& given = *it;
    // rfind at position 0 is a prefix test.
    if (given.rfind("file://", 0) == 0) {
      const std::optional<std::string> path = FileUriPath(given);
      if (!path) {
        error = Shown(given) + ": not the address of a file on this machine";
        return false;
      }
      *it++ = *path;
    } else if (given.rfind("cdda://", 0) == 0) {
      const std::string device = given.substr(7, given.find('/', 7) - 7);
      // Only lowercase letters, digits, '_' and '-' are allowed, so neither '/' nor '.' can appear
      // and "/dev/" + name stays a single entry under /dev.
      const bool named =
          !device.empty() && device.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
      if (!named || o.drive) {
        error = Shown(given) + (named ? ": one drive at a time" : ": not the address of a CD drive");
        return false;
      }
      o.drive = "/dev/" + device;
      // erase returns the following entry, so the loop does not increment here.
      it = o.discs.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

// What the options together must not say.
// A server's address: nothing (the service's own), or http:// or https:// and a host.
bool IsWebAddress(const std::string& url) {
  for (const std::string_view scheme : {"http://", "https://"})
    if (url.rfind(scheme, 0) == 0 && url.size() > scheme.size() && url[scheme.size()] != '/') return true;
  // Empty means the service's own server.
  return url.empty();
}

bool Consistent(const Options& o, std::string& error) {
  const int sources = (o.discs.empty() ? 0 : 1) + (o.drive ? 1 : 0) + (o.noDrive ? 1 : 0);
  // The checks are tried in order, and only the first that fails sets the message.
  if (sources > 1) {
    error = "options --disc, --drive and --no-drive exclude each other";
  } else if (o.analog && !o.drive) {
    error = "option --analog needs --drive";
  } else if (o.toc && o.noDrive) {
    error = "option --toc needs a disc";
  } else if (o.script && o.display != DisplayKind::Headless) {
    error = "option --script needs --display headless";
  } else if (!o.lookup && (!o.musicBrainz.empty() || !o.cddb.empty())) {
    error = "option --no-lookup excludes --musicbrainz and --cddb";
  } else if (!IsWebAddress(o.musicBrainz) || !IsWebAddress(o.cddb)) {
    error = "options --musicbrainz and --cddb take an http:// or https:// address";
  } else if (!IsRecordingName(o.audio)) {
    error = "option --audio: '" + o.audio + "' is neither default, none, a FILE.wav nor a path with a folder";
  } else {
    return true;
  }
  return false;
}

// The option of `app` that `name` ("-h", "--toc") names; null for none. A flag takes no
// value; every other option takes one.
const CLI::Option* FindOption(const CLI::App& app, std::string_view name) {
  // nonpositional() skips the bare "discs" positional, so a disc name cannot match an option.
  for (const CLI::Option* o : app.get_options()) {
    if (o->nonpositional() && o->check_name(std::string(name))) return o;
  }
  return nullptr;
}

// Flags expect no values; options here expect at least one.
bool TakesValue(const CLI::Option& o) { return o.get_expected_max() != 0; }

// The command line's options checked before they are read, so that what is wrong is said
// in the player's own words, naming the option: one it does not know, a flag given a
// value (--toc=no), an option without its value, an option given twice.
bool CheckOptions(const CLI::App& app, const std::vector<std::string_view>& args, std::string& error) {
  std::set<const CLI::Option*> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;  // the rest are discs, whatever they look like
    // Anything shorter than two characters or not starting with '-' is a value or a disc,
    // including a lone "-".
    if (arg.size() < 2 || arg.front() != '-') continue;
    const std::size_t equals = arg.find('=');
    // Without '=', find gives npos and the name is the whole argument.
    const std::string_view name = arg.substr(0, equals);
    const CLI::Option* known = FindOption(app, name);
    if (known == nullptr) {
      error = "unknown option " + Shown(name);
      return false;
    }
    // This catches, for example, `--toc=no`.
    if (!TakesValue(*known) && equals != std::string_view::npos) {
      error = "option " + std::string(name) + " takes no value";
      return false;
    }
    if (TakesValue(*known) && equals == std::string_view::npos) {
      // The next argument is the value, unless there is none or it is an option itself.
      if (i + 1 == args.size() || (args[i + 1].substr(0, 2) == "--" &&
                                   FindOption(app, args[i + 1].substr(0, args[i + 1].find('='))) != nullptr)) {
        error = "option " + std::string(name) + " needs a value";
        return false;
      }
      // The value is skipped so it is not examined as an option.
      ++i;
    }
    // Only --disc may repeat. Seen entries are options, not spellings, so "-h --help" counts as
    // given twice.
    if (name != "--disc" && !seen.insert(known).second) {
      error = "option " + std::string(name) + " is given twice";
      return false;
    }
  }
  return true;
}

}  // namespace

// Examples: "out.wav" and "rec/take" pass; ".wav" fails (only four characters), and so do "rec/"
// and "sound".
bool IsRecordingName(const std::string& audio) {
  if (audio == "default" || audio == "none") return true;
  const bool wav = audio.size() > 4 &&
                   (audio.compare(audio.size() - 4, 4, ".wav") == 0 || audio.compare(audio.size() - 4, 4, ".WAV") == 0);
  return wav || (audio.find('/') != std::string::npos && audio.back() != '/');
}

std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error) {
  Options o;
  CLI::App app("cdaudio", "cdaudio");
  // Called with no arguments, this removes CLI11's help flag; -h and --help are then an ordinary
  // flag into o.help.
  app.set_help_flag();  // the usage text is the program's own
  app.allow_extras(false);
  app.add_flag("-h,--help", o.help);
  app.add_flag("--version", o.version);
  app.add_flag("--verbose", o.verbose);
  app.add_flag("--toc", o.toc);
  app.add_flag("--no-drive", o.noDrive);
  app.add_flag("--analog", o.analog);
  // Read inverted into o.lookup after parsing.
  bool noLookup = false;
  app.add_flag("--no-lookup", noLookup);
  app.add_option("--musicbrainz", o.musicBrainz);
  app.add_option("--cddb", o.cddb);
  // --disc values and bare arguments are collected apart and interleaved afterwards by parse
  // order.
  std::vector<std::string> named;
  std::vector<std::string> bare;  // as the desktop hands over files and folders to open
  // Without extra arguments, each --disc occurrence takes exactly one value, so in "--disc a b"
  // the b is bare.
  CLI::Option* discOption = app.add_option("--disc", named)->allow_extra_args(false);
  CLI::Option* bareOption = app.add_option("discs", bare);
  app.add_option("--drive", o.drive);
  app.add_option("--script", o.script);
  app.add_option("--audio", o.audio);
  // Optional holders tell an absent option from a given one, so Choose can leave the default
  // alone.
  std::optional<std::string> display;
  std::optional<std::string> prompt;
  std::optional<std::string> clock;
  app.add_option("--display", display);
  app.add_option("--prompt", prompt);
  app.add_option("--clock", clock);
  std::optional<std::string> deemphasis;
  app.add_option("--deemphasis", deemphasis);
  std::optional<std::string> replayGain;
  std::optional<std::string> preamp;
  app.add_option("--replaygain", replayGain);
  app.add_option("--replaygain-preamp", preamp);
  // Runs before CLI11, so its messages take precedence over CLI11's.
  if (!CheckOptions(app, args, error)) return std::nullopt;
  // CLI11 reads the arguments from the last to the first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // CLI11's message can span lines; only its first line is kept.
    error = OneLine(e.what());
    return std::nullopt;
  }
  // The chain stops at the first failing option, whose message stays in `error`.
  if (!Choose(
          "--display", display, o.display,
          {{"window", DisplayKind::Window}, {"terminal", DisplayKind::Terminal}, {"headless", DisplayKind::Headless}},
          error) ||
      !Choose("--prompt", prompt, o.prompt, {{"window", PromptPlace::Window}, {"terminal", PromptPlace::Terminal}},
              error) ||
      !Choose("--clock", clock, o.clock, {{"real", ClockKind::Real}, {"manual", ClockKind::Manual}}, error) ||
      !Choose("--deemphasis", deemphasis, o.deemphasis,
              {{"auto", EmphasisChoice::Auto}, {"on", EmphasisChoice::On}, {"off", EmphasisChoice::Off}}, error) ||
      !Choose("--replaygain", replayGain, o.replayGain.choice,
              {{"album", GainChoice::Album}, {"track", GainChoice::Track}, {"off", GainChoice::Off}}, error) ||
      !TakePreamp(preamp, o.replayGain, error)) {
    return std::nullopt;
  }
  o.lookup = !noLookup;
  // The discs in the order given, --disc and bare arguments mixed.
  std::size_t nextNamed = 0;
  std::size_t nextBare = 0;
  // parse_order lists an option once per occurrence. "a --disc b c" gives bare, --disc, bare, so
  // the discs are a, b, c.
  for (const CLI::Option* given : app.parse_order()) {
    if (given == discOption && nextNamed < named.size()) o.discs.push_back(named[nextNamed++]);
    if (given == bareOption && nextBare < bare.size()) o.discs.push_back(bare[nextBare++]);
  }
  if (!TakeAddresses(o, error) || !Consistent(o, error)) return std::nullopt;
  return o;
}

}  // namespace host
