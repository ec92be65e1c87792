// nox-render --sweep: the same moment of a clip rendered once per value of one
// parameter, so a performer sees at a glance what the parameter does.
#pragma once

#include <string>

#include "Options.h"

namespace noxrender {

// Renders the sweep that options.sweep names: one plug-in instance per value, all
// fed the same frames, and the last frame of each kept. Writes DIR/frame_NNNN.png
// (one per value, in sweep order) and DIR/sweep.png (the labelled strip), and/or
// the kept frames as raw video. Answers the exit code; throws ToolError.
int RenderSweep(Options options, const std::string& pluginPath);

}  // namespace noxrender
