// What every room of nox-render says to the user and hears from the system: warning
// lines on standard error, and a stop asked for by a signal. It sits at the bottom so
// that a source, a sink or the loop can warn or stop without reaching up to Run.
#pragma once

#include <string>

namespace noxrender {

// SIGINT, SIGTERM and SIGHUP ask for a stop; SIGPIPE is ignored, so a reader that
// goes away shows up as EPIPE on write.
void InstallSignalHandlers();

// Set by SIGINT, SIGTERM or SIGHUP once the handlers are installed.
bool InterruptRequested();

// "nox-render: warning: TEXT" on standard error.
void Warn(const std::string& text);

}  // namespace noxrender
