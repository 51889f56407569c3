#pragma once
// The terminal presenter: the player in the terminal it was started from.
#include <memory>

#include "host/present/presenter.h"

namespace host {

// Takes the terminal on stdin and stdout; throws HostFailure when stdin is not one. The
// terminal is given back on every way out, signals included.
std::unique_ptr<Presenter> OpenTerminal();

}  // namespace host
