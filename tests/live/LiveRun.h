// Running nox-live as a performer's machine would, on a virtual display of its own
// (xvfb-run), for the window tests.
#pragma once

#include <string>
#include <vector>

#include "ToolRun.h"

namespace noxtools {

// nox-live with `args` in `dir`, on a display with `screens` (Xvfb's screen options).
ToolResult RunLive(const std::vector<std::string>& args, const std::string& dir,
                   const std::string& screens = "-screen 0 1280x800x24");
// The same with `prefix` (a program and its options, such as prlimit's) in front of
// nox-live: it runs under that program on the display.
ToolResult RunLiveUnder(const std::vector<std::string>& prefix,
                        const std::vector<std::string>& args, const std::string& dir);
// The same with the probe effect at 64x36 in front of `args`.
ToolResult RunProbeLive(const std::vector<std::string>& args, const std::string& dir);

}  // namespace noxtools
