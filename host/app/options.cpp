#include "host/app/options.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

namespace host {

const char* const kUsage =
    "Usage: cdaudio [--disc WHAT | --drive DEVICE [--analog] | --no-drive] [--toc]\n"
    "               [--display window|terminal|headless] [--script FILE]\n"
    "               [--audio default|none|FILE.wav] [--prompt window|terminal]\n"
    "               [--clock real|manual] [--verbose] [--help] [--version]\n"
    "\n"
    "A keyboard-driven audio CD player for a PC with a VGA display and MSCDEX.\n"
    "With no option it plays the built-in demo disc in emulated drive D:.\n"
    "\n"
    "Keys: P play, S stop, A pause, C continue, N next track, L previous track,\n"
    "      F forward 16 s, R rewind 16 s, E eject, D close, X lock, Z unlock,\n"
    "      space screen saver, ESC shell to DOS, Q quit.\n"
    "\n"
    "  --disc WHAT         play a disc image (CUE sheet, cdrdao TOC, NRG), an audio\n"
    "                      file, a folder of them or an M3U playlist; any sample rate\n"
    "                      (a bare WHAT, without --disc, is the same)\n"
    "  --drive DEVICE      play the CD in a real drive, read digitally (auto: the\n"
    "                      first drive found)\n"
    "  --analog            with --drive: the drive plays by itself, to its own output\n"
    "  --no-drive          MSCDEX has no CD-ROM drive letters\n"
    "  --toc               print the disc's table of contents and titles, and exit\n"
    "  --display KIND      window, terminal or headless (default: window when a display\n"
    "                      is available, else terminal)\n"
    "  --script FILE       headless: the keyboard is this script (- for stdin)\n"
    "  --audio OUT         default (the sound card), none, or FILE.wav (a recording\n"
    "                      of exactly the frames played)\n"
    "  --prompt PLACE      in a window, where ESC's prompt shows: window or terminal\n"
    "  --clock KIND        real, or manual (advanced by the script's wait lines; the\n"
    "                      default when headless)\n"
    "  --verbose           say what the machine does on stderr\n"
    "  --help, --version   this text; the version\n"
    "\n"
    "Exit codes: 0 quit, failed start-up or end of script; 1 host failure;\n"
    "            2 bad option or script; 3 program stopped (Illegal function call,\n"
    "            Out of memory); 4 bad disc image or drive. See cdaudio(1).\n";

std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = "option " + std::string(a) + " needs a value";
        return std::nullopt;
      }
      return std::string(args[++i]);
    };
    // An option whose value is one of a few names.
    const auto choose = [&](auto& field,
                            std::initializer_list<std::pair<std::string_view, std::decay_t<decltype(field)>>> names) {
      const auto v = value();
      if (!v) return false;
      std::string known;
      for (const auto& [name, kind] : names) {
        if (*v == name) {
          field = kind;
          return true;
        }
        known += (known.empty() ? "" : ", ") + std::string(name);
      }
      error = "option " + std::string(a) + ": unknown value '" + *v + "' (" + known + ")";
      return false;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--toc") {
      o.toc = true;
    } else if (a == "--no-drive") {
      o.noDrive = true;
    } else if (a == "--analog") {
      o.analog = true;
    } else if (a == "--disc") {
      if (!(o.disc = value())) return std::nullopt;
    } else if (!a.empty() && a.front() != '-' && !o.disc) {
      o.disc = std::string(a);  // as the desktop hands over a file or folder to open
    } else if (a == "--drive") {
      if (!(o.drive = value())) return std::nullopt;
    } else if (a == "--script") {
      if (!(o.script = value())) return std::nullopt;
    } else if (a == "--audio") {
      const auto v = value();
      if (!v) return std::nullopt;
      o.audio = *v;
    } else if (a == "--display") {
      if (!choose(o.display, {{"window", DisplayKind::Window},
                              {"terminal", DisplayKind::Terminal},
                              {"headless", DisplayKind::Headless}})) {
        return std::nullopt;
      }
    } else if (a == "--prompt") {
      if (!choose(o.prompt, {{"window", PromptPlace::Window}, {"terminal", PromptPlace::Terminal}})) {
        return std::nullopt;
      }
    } else if (a == "--clock") {
      if (!choose(o.clock, {{"real", ClockKind::Real}, {"manual", ClockKind::Manual}})) return std::nullopt;
    } else {
      error = "unknown option '" + std::string(a) + "' (see --help)";
      return std::nullopt;
    }
  }
  const int sources = (o.disc ? 1 : 0) + (o.drive ? 1 : 0) + (o.noDrive ? 1 : 0);
  if (sources > 1) {
    error = "options --disc, --drive and --no-drive exclude each other";
    return std::nullopt;
  }
  if (o.analog && !o.drive) {
    error = "option --analog needs --drive";
    return std::nullopt;
  }
  if (o.toc && o.noDrive) {
    error = "option --toc needs a disc";
    return std::nullopt;
  }
  if (o.script && o.display != DisplayKind::Headless) {
    error = "option --script needs --display headless";
    return std::nullopt;
  }
  return o;
}

}  // namespace host
