// What a render writes and whether it may: the output the options name (a video
// file, a folder of PNG files, standard output), checked against the inputs and the
// user's files before any frame is made.
#pragma once

#include <string>
#include <vector>

#include "Options.h"
#include "VideoWriter.h"

namespace noxrender {

struct OutputPlan {
  std::string path;  // a video file or a folder; empty: standard output only
  VideoFormat video = VideoFormat::kNone;
  bool rawOut = false;
  bool premultiplied = false;  // raw output carries premultiplied colour
  bool folder() const { return !path.empty() && video == VideoFormat::kNone; }
};

// The output the options ask for (the default folder when none is named), and the
// pipes checked for being pipes. Throws a usage error.
OutputPlan PlanOutput(const Options& options);

// The output guard: refuses an output over an input or a user's file, then names the
// leftovers of killed runs in the output's folder. Throws ToolError.
void GuardOutput(const OutputPlan& plan, const std::vector<std::string>& inputs);

}  // namespace noxrender
