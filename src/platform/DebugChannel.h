#pragma once

namespace platform {

// The operating system's debug output (a debugger's log window). Platforms without
// one ignore the text; standard output carries it anyway.
void WriteDebugChannel(const char* text);

}  // namespace platform
