#pragma once
// The headless presenter: no window and no terminal; the keyboard is a script.
#include <memory>
#include <string>
#include <vector>

#include "host/present/presenter.h"
#include "host/script/script.h"

namespace host {

enum class HeadlessClock { Manual, Real };

// Writes the visible screen as text lines to a file, or to stdout for "-".
void WriteScreenText(const platform::VideoAdapter& video, const std::string& path);

// The system's time and sleep, for a script on the real clock.
RealTime SystemTime();

// A script's `shot` lines as PNG files and its `text` lines as text files ("-" is stdout)
// of what `video` shows.
ScriptOutput ScreenFilesOf(const platform::VideoAdapter& video);

// When the program ends by itself (Q, a failed start-up, a stop), the final text screen
// goes to stdout; when the script runs out, nothing does.
std::unique_ptr<Presenter> OpenHeadless(std::vector<ScriptLine> script, HeadlessClock clock);

}  // namespace host
