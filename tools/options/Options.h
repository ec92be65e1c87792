// The command line of nox-render.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "DemoBackdrop.h"

namespace noxrender {

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool valid() const { return width > 0 && height > 0; }
};

constexpr int kDefaultSweepSteps = 5;
// A full HD screen shows a whole sweep strip without scrolling sideways.
constexpr uint32_t kDefaultStripWidth = 1920;
constexpr int kMaxSweepSteps = 24;

// How an input fills a --size of another shape.
enum class FitMode { kContain, kCover, kStretch };

// A time in a clip: seconds, or a frame number ("30f").
struct ClipBound {
  bool set = false;
  bool inFrames = false;
  double seconds = 0.0;
  int64_t frames = 0;
};

struct ParameterSetting {
  std::string name;   // as typed: a name or a display name
  std::string value;  // as typed: a number, an option label or a text
};

struct Options {
  bool help = false;
  bool info = false;
  bool quiet = false;
  bool stats = false;                               // report where the time went
  std::string plugin;                               // empty: NoxTessel.so beside the executable
  std::string input;                                // empty: the built-in demo clip
  DemoBackdrop demoBackdrop = DemoBackdrop::kNone;  // behind the demo figure
  bool demoBackdropGiven = false;                   // only the demo clip takes one
  Size rawIn;                                       // set: raw frames on standard input
  std::string outDir;  // a folder, or a .mov/.mp4/.webm file; empty and no raw output:
                       // kDefaultOutDir
  bool rawOut = false;
  bool premultiplied = false;  // raw streams carry premultiplied instead of straight RGBA
  Size size;                   // unset: the input's size (640x360 for the demo)
  FitMode fit = FitMode::kContain;
  int64_t frames = -1;  // -1: whole input (120 for a still or the demo)
  ClipBound start;      // the part of the clip rendered: from start
  ClipBound end;        // up to end (exclusive) or for duration
  ClipBound duration;
  bool keepTime = false;  // host time of a part keeps the clip's time
  double fps = 60.0;
  bool fpsGiven = false;  // a timed input (a video file) brings its own timing
  double bpm = 120.0;
  int sheetFrames = 12;                        // 0: no contact sheet
  uint32_t sheetWidth = 0;                     // 0: automatic
  std::array<uint8_t, 3> background{0, 0, 0};  // under transparency in .mp4 output
  std::string preset;                          // parameter file applied before --set
  std::vector<ParameterSetting> settings;
  std::string sweep;  // "NAME" or "NAME=FROM:TO"; empty: an ordinary render
  // A batch: every input (files, or folders of clips) rendered into outFolder under
  // its own name, in `format` ("mov", "mp4", "webm" or "png": a folder of frames).
  std::vector<std::string> batchInputs;
  std::string outFolder;
  std::string format = "mov";
  bool formatGiven = false;
  bool resume = false;                       // a batch skips outputs that are complete and ours
  int sweepSteps = kDefaultSweepSteps;       // values of a range parameter's sweep
  uint32_t stripWidth = kDefaultStripWidth;  // the sweep strip wraps onto rows within this
};

constexpr const char* kDefaultOutDir = "nox-render-out";
constexpr uint32_t kDemoWidth = 640;
constexpr uint32_t kDemoHeight = 360;
constexpr int64_t kDefaultFrames = 120;
constexpr uint32_t kMaxSide = 16384;

// Parses argv (without argv[0]); throws ToolError with exit code 2 on a mistake.
Options ParseOptions(const std::vector<std::string>& args);

// "640x360" -> {640, 360}; throws a usage error naming `what` otherwise.
Size ParseSize(const std::string& text, const std::string& what);

// "2.5" (seconds) or "30f" (frames); throws a usage error naming `what` otherwise.
ClipBound ParseClipBound(const std::string& text, const std::string& what);

// Full-string numeric parsing; false on anything else (trailing text, NaN, infinity).
bool ParseFiniteNumber(const std::string& text, double* value);
bool ParseInteger(const std::string& text, int64_t* value);

std::string HelpText();

}  // namespace noxrender
