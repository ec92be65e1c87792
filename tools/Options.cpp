/*
 * Turns command-line arguments into an Options value, or stops with a UsageError that quotes what
 * was wrong. ParseOptions walks the arguments once, left to right, and passes value texts to the
 * checkers: ParseSize for sizes, IntegerOption and NumberOption for bounded numbers. Those two
 * rest on ParseInteger and ParseFiniteNumber, which only return false on bad text and leave the
 * wording to their callers. Conflicts between options are tested after the walk, so the order in
 * which they are given does not matter. HelpText holds the usage text, written by hand beside the
 * parser.
 */
#include "Options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ToolError.h"

namespace noxrender {

// Succeeds only if strtod consumes the whole text: "0.5" passes, "0.5s" and "" do not. On failure
// *value is left as it was, so a caller must test the result before using it.
bool ParseFiniteNumber(const std::string& text, double* value) {
  // strtod skips leading white space by itself, so " 5" would pass the end-of-text test below and
  // has to be refused here. The cast matters because isspace is undefined for negative char
  // values.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan" as numbers, which isfinite turns away. ERANGE catches text
  // such as "1e999" that a double cannot hold.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool ParseInteger(const std::string& text, int64_t* value) {
  // The first character must be a digit or a sign, since strtoll would skip white space. A lone
  // "-" gets past this test and fails below, where strtoll has consumed nothing and end still
  // points at the start.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                        text.front() == '-' || text.front() == '+')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  // The base is fixed at 10, so "010" is ten, and "0x10" stops at the x and fails the end test.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
  *value = v;
  return true;
}

// Splits at the first x of either case: "640x360" gives "640" and "360". A second x stays in the
// height part, so "640x360x2" fails the digit check, as does "x360" with its empty width.
Size ParseSize(const std::string& text, const std::string& what) {
  const std::string hint = "bad " + what + " \"" + text + "\": expected WIDTHxHEIGHT, e.g. 640x360";
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError(hint);
  const std::string w = text.substr(0, x);
  const std::string h = text.substr(x + 1);
  auto digitsOnly = [](const std::string& s) {
    // Six digits keep the number below 1000000, so stoul cannot throw and the cast to uint32_t
    // loses nothing. Signs and spaces, which stoul would take, are refused by the loop.
    if (s.empty() || s.size() > 6) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digitsOnly(w) || !digitsOnly(h)) throw UsageError(hint);
  Size size{uint32_t(std::stoul(w)), uint32_t(std::stoul(h))};
  if (size.width == 0 || size.height == 0 || size.width > kMaxSide || size.height > kMaxSide) {
    throw UsageError("bad " + what + " \"" + text + "\": each side must be 1 to " +
                     std::to_string(kMaxSide));
  }
  return size;
}

namespace {

// Both bounds are inclusive. A NaN would slip through the two comparisons, which are false for it,
// but ParseFiniteNumber has turned it away before they run.
double NumberOption(const std::string& name, const std::string& text, double lo, double hi) {
  double v = 0.0;
  if (!ParseFiniteNumber(text, &v) || v < lo || v > hi) {
    char range[96];
    std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
    throw UsageError("bad " + name + " \"" + text + "\": expected " + range);
  }
  return v;
}

// Callers cast the result to int or uint32_t, so the bounds they pass must fit the narrower type.
int64_t IntegerOption(const std::string& name, const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!ParseInteger(text, &v) || v < lo || v > hi) {
    throw UsageError("bad " + name + " \"" + text + "\": expected a whole number from " +
                     std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

}  // namespace

// When an option is repeated the last one wins, with three exceptions: a second input or a second
// --sweep is an error, and --set entries pile up in the order given.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  bool sawIn = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string inlineValue;
    bool hasInline = false;
    // Long options alone are split, at the first '=': "--set=Size=0.6" becomes "--set" with the
    // inline value "Size=0.6". "-q=1" stays whole and ends up as an unknown option.
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    // Taking a separate value advances i so that the loop does not read it again as an option;
    // call this once per option. The next argument is taken as it stands, even if it begins with a
    // dash. An inline value leaves i alone, even an empty one as in "--fps=".
    auto value = [&]() -> std::string {
      if (hasInline) return inlineValue;
      if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
      return args[++i];
    };
    // Without this check "--quiet=no" would switch quiet on.
    auto noValue = [&]() {
      if (hasInline) throw UsageError("option " + arg + " takes no value");
    };

    if (arg == "-h" || arg == "--help") {
      noValue();
      o.help = true;
    } else if (arg == "--info") {
      noValue();
      o.info = true;
    } else if (arg == "-q" || arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg == "--plugin") {
      o.plugin = value();
      if (o.plugin.empty()) throw UsageError("option --plugin needs a path");
    } else if (arg == "--in") {
      if (sawIn) throw UsageError("more than one input given");
      o.input = value();
      if (o.input.empty()) throw UsageError("option --in needs a path");
      sawIn = true;
    } else if (arg == "--raw-in") {
      o.rawIn = ParseSize(value(), "--raw-in");
    } else if (arg == "--out") {
      o.outDir = value();
      if (o.outDir.empty()) throw UsageError("option --out needs a folder");
    } else if (arg == "--raw-out") {
      noValue();
      o.rawOut = true;
    } else if (arg == "--premultiplied") {
      noValue();
      o.premultiplied = true;
    } else if (arg == "--size") {
      o.size = ParseSize(value(), "--size");
    } else if (arg == "--frames") {
      o.frames = IntegerOption("--frames", value(), 1, 10000000);
    } else if (arg == "--fps") {
      o.fps = NumberOption("--fps", value(), 0.001, 10000);
      if (o.fps <= 0.0) throw UsageError("bad --fps: must be above 0");
    } else if (arg == "--bpm") {
      o.bpm = NumberOption("--bpm", value(), 0.001, 10000);
    } else if (arg == "--sheet-frames") {
      o.sheetFrames = int(IntegerOption("--sheet-frames", value(), 0, 100));
    } else if (arg == "--sheet-width") {
      o.sheetWidth = uint32_t(IntegerOption("--sheet-width", value(), 16, kMaxSide));
    } else if (arg == "--set") {
      const std::string text = value();
      const size_t eq = text.find('=');
      if (eq == std::string::npos || eq == 0) {
        throw UsageError("bad --set \"" + text + "\": expected NAME=VALUE");
      }
      auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t");
        const size_t b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
      };
      ParameterSetting setting{trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
      // A name of blanks, as in " =5", passes the test above because eq is 1; it shows as empty
      // only once trimmed. An empty value is allowed.
      if (setting.name.empty()) throw UsageError("bad --set \"" + text + "\": no name");
      o.settings.push_back(setting);
    } else if (arg == "--sweep") {
      // An empty sweep is refused just below, so a non-empty one here proves that the option was
      // seen before.
      if (!o.sweep.empty()) throw UsageError("only one --sweep per render");
      o.sweep = value();
      if (o.sweep.empty() || o.sweep.front() == '=') {
        throw UsageError("bad --sweep \"" + o.sweep + "\": expected NAME or NAME=FROM:TO");
      }
    } else if (arg == "--steps") {
      o.sweepSteps = int(IntegerOption("--steps", value(), 2, kMaxSweepSteps));
    } else if (arg == "--") {
      // After "--" nothing counts as an option, so an input whose name starts with a dash can be
      // given. Running i to the end finishes the outer loop too.
      for (++i; i < args.size(); ++i) {
        if (sawIn) throw UsageError("more than one input given");
        o.input = args[i];
        sawIn = true;
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // A lone "-" does not land here: it goes on as an input, and the check after the loop
      // answers it with a hint about --raw-in.
      throw UsageError("unknown option " + arg + " (see --help)");
    } else {
      if (sawIn) throw UsageError("more than one input given (\"" + arg + "\")");
      if (arg.empty()) throw UsageError("empty input path");
      o.input = arg;
      sawIn = true;
    }
  }
  if (o.rawIn.valid() && sawIn) {
    throw UsageError("--raw-in reads standard input; it cannot be combined with an input file");
  }
  if (o.input == "-") {
    throw UsageError("to read frames from standard input use --raw-in WxH");
  }
  return o;
}

std::string HelpText() {
  // The text holds "%04d", so it must be printed as plain text and not used as a printf format.
  return R"(Usage: nox-render [options] [INPUT]

Renders a clip through an FFGL 2.1 effect plug-in (by default Nox Tessel) in a
headless OpenGL context and writes the results as PNG frames, a contact sheet or
raw video. The host clock advances by 1/fps per frame, so every run gives the same
frames.

Input (one of):
  INPUT, --in INPUT    a PNG still (repeated for --frames), a folder of PNG frames
                       (taken in name order) or a numbered pattern such as
                       "in/frame_%04d.png" (starting at 0 or 1, up to the first gap)
  --raw-in WxH         raw 8-bit RGBA frames of that size on standard input, top row
                       first (what ffmpeg writes with -f rawvideo -pix_fmt rgba)
  (nothing)            the built-in demo clip: a dancing figure on transparency,
                       640x360, 120 frames
PNG inputs hold straight alpha; 16-bit, grey and palette files are converted.

Output:
  --out DIR            PNG frames DIR/frame_0000.png ... and DIR/contact_sheet.png
                       (default ./nox-render-out unless --raw-out is given). The
                       frames are written to a hidden folder beside DIR and moved
                       into place only when the whole render succeeded; an existing
                       DIR is replaced only if it holds nothing but nox-render output.
  --raw-out            raw 8-bit RGBA frames on standard output, top row first
  --premultiplied      raw input and output carry premultiplied RGBA, as the plug-in
                       sees it (default: straight alpha, as ffmpeg expects)
  --sheet-frames N     frames sampled evenly onto the contact sheet, 0 for none
                       (default 12)
  --sheet-width PX     width of the contact sheet (default: up to 4 frames a row,
                       at most 1280 pixels)

Plug-in:
  --plugin PATH        the FFGL 2.1 plug-in file (default: NoxTessel.so beside
                       nox-render)
  --set NAME=VALUE     set a parameter by name or display name; option values by
                       label or number; repeatable. Values outside the range are
                       clamped with a warning. Examples: --set "Render Scale=50%"
                       --set Material=Sparks --set Size=0.6 --set Debris=1
  --info               print the plug-in's identity and parameter table and exit
  --sweep NAME[=FROM:TO]
                       render the same moment (the last frame) once per value of
                       one parameter and write DIR/sweep.png, a strip with the
                       value under each frame, and each value's frame as
                       DIR/frame_NNNN.png. A range parameter takes --steps
                       values from FROM to TO (default: its whole range), an
                       option parameter every option from FROM to TO (labels or
                       numbers; default: all). Combines with every input and --set
  --steps N            values of a range parameter's sweep (2 to 24, default 5)

Transport:
  --size WxH           output size (default: the input's size; 640x360 for the
                       demo); inputs of another size are resampled
  --frames N           number of frames (default: the whole input; 120 for a still
                       or the demo)
  --fps F              host frames per second (default 60)
  --bpm B              tempo for the beat and bar phase (default 120)

  -q, --quiet          no progress bar and no summary line
  -h, --help           show this text

Environment: FX_DEMO_CLOCK is set to 1 for the plug-in (host-clock mode) unless it
is already set.
Exit status: 0 done, 1 the render failed, 2 bad command line, 130 interrupted.

Examples:
  nox-render --out out/demo
  nox-render --out out/sparks --set Material=Sparks --set Debris=1
  nox-render --in shots/%04d.png --out out/shots --set "Render Scale=50%"
  nox-render --out out/materials --frames 30 --set Debris=1 --sweep Material
  nox-render --out out/size --frames 10 --sweep Size=0.2:0.8 --steps 4
  nox-render --raw-out | ffmpeg -f rawvideo -pix_fmt rgba -s 640x360 -r 60 -i - \
      -c:v prores_ks -pix_fmt yuva444p10le demo.mov
)";
}

}  // namespace noxrender
