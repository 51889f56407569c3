#pragma once
// The headless presenter: no window and no terminal; the keyboard is a script.
#include <memory>
#include <vector>

#include "host/present/headless/script.h"
#include "host/present/presenter.h"

namespace host {

enum class HeadlessClock { Manual, Real };

// When the program ends by itself (Q, a failed start-up, a stop), the final text screen
// goes to stdout; when the script runs out, nothing does.
std::unique_ptr<Presenter> OpenHeadless(std::vector<ScriptLine> script, HeadlessClock clock);

}  // namespace host
