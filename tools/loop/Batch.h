// Many clips in one call: nox-render a.mov b.avi clips/ --out-dir DIR renders each
// into DIR under its own name, with one progress line for the whole batch.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Options.h"

namespace noxrender {

struct BatchItem {
  std::string input;   // a clip: a video file, a PNG still or a folder of PNG frames
  std::string output;  // DIR/NAME.mov, or DIR/NAME for PNG frames
};

// The clips the inputs name, each with its output in options.outFolder: a folder of
// video files stands for those files (in name order), any other folder for one clip
// of PNG frames. Two clips of one name get "-2", "-3" ... Throws a usage error for an
// input that does not exist.
std::vector<BatchItem> PlanBatch(const Options& options);

// True when `output` is a finished render of ours: a video file with our marker, or
// a folder of nothing but our frames (both appear only once complete).
bool BatchOutputDone(const std::string& output, const std::string& format);

// Renders every item with `renderOne` (the options of one ordinary render), going on
// past a clip that fails: each failure is one line naming the clip, and the last line
// counts what was rendered. Answers 0 when every clip was rendered (or skipped with
// --resume), 1 when any failed, 130 when interrupted (the rest is not started).
int RenderBatch(const Options& options, const std::function<int(const Options&)>& renderOne);

}  // namespace noxrender
