/*
 * Turns the command line of nox-render into an Options value and holds the help text. ParseOptions
 * walks the arguments once, looks each option up in a table of rows, and lets the row's function
 * store the converted value; a second stage then refuses combinations that contradict each other.
 * The small parsers underneath work on whole strings, so trailing text is a mistake and not
 * ignored. The two number parsers report failure by returning false, while the functions built on
 * them throw a UsageError that quotes the text as typed.
 */
#include "Options.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "ToolError.h"

namespace noxrender {

// Leaves *value untouched on failure, so a caller's default survives. The leading-space test is
// needed because strtod skips white space by itself and would accept " 2.5".
bool ParseFiniteNumber(const std::string& text, double* value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  // strtod sets errno on a range error but never clears it, so a stale ERANGE from an earlier call
  // would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Four separate refusals: nothing converted ("abc"), text left over ("2.5s"), a magnitude
  // outside double ("1e999"), and the words "inf" and "nan", which strtod itself accepts as
  // numbers.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Same contract as ParseFiniteNumber: the whole string or nothing, with *value written only on
// success.
bool ParseInteger(const std::string& text, int64_t* value) {
  // The first character must be a digit or a sign, which shuts out the leading white space strtoll
  // would skip. A lone "-" gets past this test and fails below, because strtoll then converts
  // nothing.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                        text.front() == '-' || text.front() == '+')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Base 10 makes "0x10" stop at the x and fail here as trailing text. On overflow strtoll returns
  // the nearest limit, so ERANGE is the only sign that the value is not the one typed.
  if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
  *value = v;
  return true;
}

// Splits at the first x or X and requires plain digits on both sides. "640x360" gives {640, 360};
// "640x360x2" leaves "360x2" as the height and is refused for its x. A returned Size has both
// sides nonzero, which lets ParseOptions use rawIn.valid() to tell whether --raw-in was given.
Size ParseSize(const std::string& text, const std::string& what) {
  const std::string hint = "bad " + what + " \"" + text + "\": expected WIDTHxHEIGHT, e.g. 640x360";
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) throw UsageError(hint);
  const std::string w = text.substr(0, x);
  const std::string h = text.substr(x + 1);
  // Signs, spaces and decimal points fail here. The limit of six characters keeps the value at
  // 999999 or less, so std::stoul below can neither throw nor exceed uint32_t.
  auto digitsOnly = [](const std::string& s) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  if (!digitsOnly(w) || !digitsOnly(h)) throw UsageError(hint);
  Size size{uint32_t(std::stoul(w)), uint32_t(std::stoul(h))};
  // "0x360" and "20000x360" are well formed, so they get a message about the range instead of the
  // one about the shape.
  if (size.width == 0 || size.height == 0 || size.width > kMaxSide || size.height > kMaxSide) {
    throw UsageError("bad " + what + " \"" + text + "\": each side must be 1 to " +
                     std::to_string(kMaxSide));
  }
  return size;
}

// The last letter decides the unit: "30f" sets frames to 30 and inFrames to true, while "2.5" sets
// seconds to 2.5. Only the field for the chosen unit is filled; the other stays 0, so readers must
// look at inFrames first. Zero is accepted here, since it is a valid --start; ParseOptions refuses
// it for --duration.
ClipBound ParseClipBound(const std::string& text, const std::string& what) {
  ClipBound bound;
  bound.set = true;
  if (!text.empty() && (text.back() == 'f' || text.back() == 'F')) {
    int64_t n = 0;
    // A bare "f" leaves an empty string, which ParseInteger refuses. "inf" also lands in this
    // branch because of its last letter and fails as "in". A fraction of a frame such as "2.5f"
    // fails too.
    if (!ParseInteger(text.substr(0, text.size() - 1), &n) || n < 0 || n > 100000000) {
      throw UsageError("bad " + what + " \"" + text +
                       "\": expected seconds (2.5) or a frame number (30f)");
    }
    bound.inFrames = true;
    bound.frames = n;
    return bound;
  }
  double v = 0.0;
  if (!ParseFiniteNumber(text, &v) || v < 0.0 || v > 1e7) {
    throw UsageError("bad " + what + " \"" + text +
                     "\": expected seconds (2.5) or a frame number (30f)");
  }
  bound.seconds = v;
  return bound;
}

namespace {

// Both limits are allowed values. The comparisons can rely on v being an ordinary number, because
// ParseFiniteNumber has already refused NaN, which would slip past v < lo and v > hi.
double NumberOption(const std::string& name, const std::string& text, double lo, double hi) {
  double v = 0.0;
  if (!ParseFiniteNumber(text, &v) || v < lo || v > hi) {
    char range[96];
    // %g prints the limits in short form, so the row for --fps yields "a number from 0.001 to
    // 10000". The buffer leaves ample room for two such numbers.
    std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
    throw UsageError("bad " + name + " \"" + text + "\": expected " + range);
  }
  return v;
}

// Both limits are allowed values. Rows in the table cast the result to int or uint32_t, and it is
// the hi they pass that keeps those casts from losing bits.
int64_t IntegerOption(const std::string& name, const std::string& text, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!ParseInteger(text, &v) || v < lo || v > hi) {
    throw UsageError("bad " + name + " \"" + text + "\": expected a whole number from " +
                     std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

// Strips spaces and tabs only, at both ends; blanks inside stay, so " Render Scale " becomes
// "Render Scale". For blank or empty text both searches give npos, and the test on a returns an
// empty string before substr could throw.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  const size_t b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads exactly six hex digits in either case, after at most one leading '#'. The short
// three-digit form is refused by the length test.
std::array<uint8_t, 3> ParseColour(const std::string& text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
  // Returns the error instead of throwing it, so the throw stays visible at each use. It quotes
  // text, not hex, so the user sees the '#' they typed.
  auto bad = [&]() {
    return UsageError("bad --background \"" + text + "\": expected a colour RRGGBB, e.g. 000000");
  };
  if (hex.size() != 6) throw bad();
  std::array<uint8_t, 3> colour{};
  for (size_t i = 0; i < 3; ++i) {
    unsigned value = 0;
    for (size_t j = 0; j < 2; ++j) {
      const char c = char(std::tolower(static_cast<unsigned char>(hex[i * 2 + j])));
      // A character that is no hex digit maps to -1. Two digits build one channel: "1A" gives 1,
      // then 1 * 16 + 10 = 26.
      const int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
      if (digit < 0) throw bad();
      value = value * 16 + unsigned(digit);
    }
    colour[i] = uint8_t(value);
  }
  return colour;
}

// Cuts at the first '=', so the value may contain more of them. An empty value is let through:
// "Label=" gives the name "Label" and an empty value. The value is kept as text, and whether the
// name or value suits the plug-in is not decided here.
ParameterSetting ParseSetting(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw UsageError("bad --set \"" + text + "\": expected NAME=VALUE");
  }
  ParameterSetting setting{Trim(text.substr(0, eq)), Trim(text.substr(eq + 1))};
  // " =5" has its '=' at position 1 and so passes the first test; only after trimming does the
  // name turn out to be empty.
  if (setting.name.empty()) throw UsageError("bad --set \"" + text + "\": no name");
  return setting;
}

// One row per option: its spellings, whether it takes a value, and what it does.
// New options are new rows.
struct OptionRow {
  // Compared whole by FindOption, so an abbreviation such as "--pre" for --preset does not match.
  std::vector<const char*> names;
  bool takesValue;
  // name is the spelling the user typed, without any "=value", for use in error messages. value is
  // empty for rows that take none. The function may throw, which ends the parsing.
  std::function<void(Options&, const std::string& name, const std::string& value)> apply;
};

// The table is built on the first call and lives until the program ends, which is what lets
// FindOption hand out pointers to its rows. Keep spellings unique: the search stops at the first
// match, so a later row with the same name would never be reached.
const std::vector<OptionRow>& OptionTable() {
  using S = const std::string&;
  static const std::vector<OptionRow> table = {
      {{"-h", "--help"}, false, [](Options& o, S, S) { o.help = true; }},
      {{"--info"}, false, [](Options& o, S, S) { o.info = true; }},
      {{"-q", "--quiet"}, false, [](Options& o, S, S) { o.quiet = true; }},
      {{"--stats"}, false, [](Options& o, S, S) { o.stats = true; }},
      {{"--plugin"},
       true,
       [](Options& o, S, S v) {
         // An empty value can arrive as "--plugin=" or as an empty argument. In Options an empty
         // path means the default plug-in, so storing it would silently drop the user's request.
         if (v.empty()) throw UsageError("option --plugin needs a path");
         o.plugin = v;
       }},
      {{"--in"},
       true,
       [](Options& o, S, S v) {
         if (v.empty()) throw UsageError("option --in needs a path");
         // Mirrors addInput in ParseOptions: batchInputs collects the inputs in the order given
         // and input keeps the first. Both must be filled, because the checks after the loop read
         // both.
         o.batchInputs.push_back(v);
         if (o.input.empty()) o.input = v;
       }},
      {{"--demo-backdrop"},
       true,
       [](Options& o, S, S v) {
         o.demoBackdrop = ParseDemoBackdrop(v);
         // Recorded apart from the value, so that ParseOptions can refuse the option beside an
         // input even when the backdrop named is the default.
         o.demoBackdropGiven = true;
       }},
      {{"--raw-in"}, true, [](Options& o, S, S v) { o.rawIn = ParseSize(v, "--raw-in"); }},
      {{"--out"},
       true,
       [](Options& o, S, S v) {
         if (v.empty()) throw UsageError("option --out needs a folder or a file name");
         o.outDir = v;
       }},
      {{"--raw-out"}, false, [](Options& o, S, S) { o.rawOut = true; }},
      {{"--out-dir"},
       true,
       [](Options& o, S, S v) {
         if (v.empty()) throw UsageError("option --out-dir needs a folder");
         o.outFolder = v;
       }},
      {{"--format"},
       true,
       [](Options& o, S, S v) {
         if (v != "mov" && v != "mp4" && v != "webm" && v != "png") {
           throw UsageError("bad --format \"" + v + "\": expected mov, mp4, webm or png");
         }
         o.format = v;
         // format already starts as "mov", so its value alone cannot show whether the user asked
         // for it. ParseOptions needs to know, to refuse --format without --out-dir.
         o.formatGiven = true;
       }},
      {{"--resume"}, false, [](Options& o, S, S) { o.resume = true; }},
      {{"--premultiplied"}, false, [](Options& o, S, S) { o.premultiplied = true; }},
      {{"--background"}, true, [](Options& o, S, S v) { o.background = ParseColour(v); }},
      {{"--size"}, true, [](Options& o, S, S v) { o.size = ParseSize(v, "--size"); }},
      {{"--fit"},
       true,
       [](Options& o, S, S v) {
         // The match is exact, so "Cover" is refused. An unknown word throws and does not fall
         // back to the default.
         if (v == "contain") {
           o.fit = FitMode::kContain;
         } else if (v == "cover") {
           o.fit = FitMode::kCover;
         } else if (v == "stretch") {
           o.fit = FitMode::kStretch;
         } else {
           throw UsageError("bad --fit \"" + v + "\": expected contain, cover or stretch");
         }
       }},
      {{"--frames"},
       true,
       [](Options& o, S n, S v) { o.frames = IntegerOption(n, v, 1, 10000000); }},
      {{"--start"}, true, [](Options& o, S n, S v) { o.start = ParseClipBound(v, n); }},
      {{"--end"}, true, [](Options& o, S n, S v) { o.end = ParseClipBound(v, n); }},
      {{"--duration"}, true, [](Options& o, S n, S v) { o.duration = ParseClipBound(v, n); }},
      {{"--keep-time"}, false, [](Options& o, S, S) { o.keepTime = true; }},
      {{"--fps"},
       true,
       [](Options& o, S n, S v) {
         // The lower limit keeps the rate above zero, so a frame's length 1 / fps stays finite.
         o.fps = NumberOption(n, v, 0.001, 10000);
         o.fpsGiven = true;
       }},
      {{"--bpm"}, true, [](Options& o, S n, S v) { o.bpm = NumberOption(n, v, 0.001, 10000); }},
      {{"--sheet-frames"},
       true,
       [](Options& o, S n, S v) { o.sheetFrames = int(IntegerOption(n, v, 0, 100)); }},
      {{"--sheet-width"},
       true,
       [](Options& o, S n, S v) { o.sheetWidth = uint32_t(IntegerOption(n, v, 16, kMaxSide)); }},
      {{"--set"}, true, [](Options& o, S, S v) { o.settings.push_back(ParseSetting(v)); }},
      {{"--preset"},
       true,
       [](Options& o, S, S v) {
         if (v.empty()) throw UsageError("option --preset needs a file");
         o.preset = v;
       }},
      {{"--sweep"},
       true,
       [](Options& o, S, S v) {
         // Most repeated options overwrite the earlier value; a second sweep is refused instead.
         // The test works because an empty string is never stored below.
         if (!o.sweep.empty()) throw UsageError("only one --sweep per render");
         // Only the presence of a name is checked here. The text is stored as typed, including any
         // "=FROM:TO", whose limits are not examined at this point.
         if (v.empty() || v.front() == '=')
           throw UsageError("bad --sweep \"" + v + "\": expected NAME or NAME=FROM:TO");
         o.sweep = v;
       }},
      {{"--strip-width"},
       true,
       [](Options& o, S n, S v) { o.stripWidth = uint32_t(IntegerOption(n, v, 64, kMaxSide)); }},
      {{"--steps"},
       true,
       [](Options& o, S n, S v) { o.sweepSteps = int(IntegerOption(n, v, 2, kMaxSweepSteps)); }},
  };
  return table;
}

// A linear search over the rows and their spellings. A null result is no error in itself:
// ParseOptions then decides between an unknown option and an input path.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : OptionTable()) {
    for (const char* n : row.names) {
      if (name == n) return &row;
    }
  }
  return nullptr;
}

}  // namespace

// Works in two stages. The loop handles arguments from left to right, and the checks after it look
// at the finished Options, so the order in which options were typed does not affect them. The
// first mistake throws, so no half-filled Options is returned.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  auto addInput = [&](const std::string& path) {
    if (path.empty()) throw UsageError("empty input path");
    o.batchInputs.push_back(path);
    if (o.input.empty()) o.input = path;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string inlineValue;
    bool hasInline = false;
    // Only long options can carry their value after '='. "-q=1" stays in one piece, matches no row
    // and is reported as unknown. The first '=' is the cut, so "--set=Size=0.6" becomes the name
    // "--set" with the value "Size=0.6".
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    if (arg == "--") {
      // After "--" the remaining arguments are inputs even if they begin with a dash, which is the
      // way to name a file called "-clip.mov". The inner loop advances the same i and uses up the
      // list.
      for (++i; i < args.size(); ++i) addInput(args[i]);
      break;
    }
    if (const OptionRow* row = FindOption(arg)) {
      std::string value;
      if (row->takesValue) {
        if (hasInline) {
          value = inlineValue;
        } else {
          if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
          // Takes the next argument whatever it looks like, so a value may begin with a dash:
          // "--out --quiet" names the output "--quiet". Advancing i keeps the value from being
          // read again as an argument of its own.
          value = args[++i];
        }
      } else if (hasInline) {
        // Refusing "--quiet=0" matters because dropping the value would switch the option on, the
        // opposite of what was typed.
        throw UsageError("option " + arg + " takes no value");
      }
      // A repeated option runs its row again: simple fields keep the last value, while --set and
      // --in append. --help only sets a flag, so a mistake elsewhere on the line still throws.
      row->apply(o, arg, value);
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      throw UsageError("unknown option " + arg + " (see --help)");
    } else {
      // A lone "-" comes through here as an input, so that the last check can answer with a hint
      // about --raw-in instead of "unknown option".
      addInput(arg);
    }
  }
  // batchInputs is filled for single renders too, so its size tells how many inputs were given.
  // Index 1 is the first input too many, and the one the message quotes.
  if (o.outFolder.empty() && o.batchInputs.size() > 1) {
    throw UsageError("more than one input given (\"" + o.batchInputs[1] +
                     "\"); render several into a folder with --out-dir DIR");
  }
  // The batch folder being set is what marks a batch. The string fields use empty for "not given",
  // which holds because their rows refuse empty values.
  if (!o.outFolder.empty()) {
    if (o.batchInputs.empty()) throw UsageError("--out-dir renders the inputs given; name some");
    if (!o.outDir.empty() || o.rawOut || o.rawIn.valid() || !o.sweep.empty()) {
      throw UsageError(
          "--out-dir names the outputs of a batch itself; it cannot be combined with --out, "
          "--raw-out, --raw-in or --sweep");
    }
  } else if (o.resume || o.formatGiven) {
    throw UsageError("--format and --resume belong to a batch; add --out-dir DIR");
  }
  if (o.rawIn.valid() && !o.input.empty()) {
    throw UsageError("--raw-in reads standard input; it cannot be combined with an input file");
  }
  // Tests the flag and not the backdrop, so "--demo-backdrop none" beside an input is refused as
  // well.
  if (o.demoBackdropGiven && (o.rawIn.valid() || !o.input.empty())) {
    throw UsageError(
        "--demo-backdrop belongs to the built-in demo clip; it cannot be combined "
        "with an input");
  }
  if (o.end.set && o.duration.set) {
    throw UsageError("--end and --duration both end the part; give one of them");
  }
  // Comparing with exactly zero is enough, since ParseClipBound has refused negative values. Both
  // "0" and "0f" are caught, each in its own unit.
  if (o.duration.set &&
      (o.duration.inFrames ? o.duration.frames == 0 : o.duration.seconds == 0.0)) {
    throw UsageError("--duration must be longer than 0");
  }
  // The two can be compared only in the same unit. "--start 30f --end 1" passes, because relating
  // frames to seconds needs the clip's timing, which is not known here. Equal values are refused
  // too: the end is exclusive, so "--start 2 --end 2" would select no frame.
  if (o.start.set && o.end.set && o.start.inFrames == o.end.inFrames &&
      (o.start.inFrames ? o.end.frames <= o.start.frames : o.end.seconds <= o.start.seconds)) {
    throw UsageError("--end must come after --start");
  }
  // Comes after the --raw-in check on purpose: with "--raw-in 640x360 -" the user is told that the
  // two conflict, not to add an option already given.
  if (o.input == "-") {
    throw UsageError("to read frames from standard input use --raw-in WxH");
  }
  return o;
}

// Joins two raw string literals around the text from ExitCodeHelp(). Defaults and limits are
// written out by hand, such as 2 to 24 steps, 64 to 16384 pixels and 120 frames, so a change to a
// constant in Options.h or to a row's range must be repeated here. A closing parenthesis followed
// directly by a double quote would end the literal early.
std::string HelpText() {
  return R"(Usage: nox-render [options] [INPUT]
       nox-render [options] INPUT... --out-dir DIR

Renders a clip through an FFGL 2.1 effect plug-in (by default Nox Tessel) in a
headless OpenGL context and writes the results as a video file, PNG frames, a
contact sheet or raw video.

Input (one of):
  INPUT, --in INPUT    a video file (mp4, mov, mkv, avi, webm ...: anything FFmpeg's
                       libraries decode; alpha is kept where the codec carries it),
                       a PNG still (repeated for --frames), a folder of PNG frames
                       (taken in name order) or a numbered pattern such as
                       "in/frame_%04d.png" (starting at 0 or 1, up to the first gap)
  --raw-in WxH         raw 8-bit RGBA frames of that size on standard input, top row
                       first (what ffmpeg writes with -f rawvideo -pix_fmt rgba)
  (nothing)            the built-in demo clip: a dancing figure on transparency,
                       640x360, 120 frames
  --demo-backdrop B    puts the demo figure in front of an opaque backdrop, with a
                       little camera noise, for trying the keys of Mask Source:
                       stage (a brick wall and plank floor, static camera), green or
                       blue (a chroma screen, a little spill on the figure's edges),
                       wall (a bright wall, the figure darker) or none (default:
                       transparency)
PNG inputs hold straight alpha; 16-bit, grey and palette files are converted.

Output:
  --out FILE.mov       ProRes 4444 with alpha
  --out FILE.mp4       H.264; transparency shows --background (default black)
  --out FILE.webm      VP9 with alpha
  --out DIR            PNG frames DIR/frame_0000.png ... and DIR/contact_sheet.png
                       (default ./nox-render-out unless --raw-out is given)
                       Video files take the input's frame rate and timestamps and
                       copy its audio. Everything is written under a hidden name
                       beside the output and moved into place only when the whole
                       render succeeded. An existing output is replaced only if it
                       is earlier nox-render output (known by a marker written into
                       every file); an output that is, contains or lies inside an
                       input is refused.
  --background RRGGBB  colour under transparency where the format has no alpha
  --raw-out            raw 8-bit RGBA frames on standard output, top row first
  --out-dir DIR        render every input given (INPUT... : files, and folders of
                       clips) into DIR under its own name: DIR/street.mov ...; a
                       folder of PNG frames is one clip. One progress line for the
                       batch; a clip that fails is named in one line and the rest
                       go on (exit status 1 if any failed)
  --format F           what --out-dir writes: mov (default), mp4, webm or png (a
                       folder of frames for each clip)
  --resume             with --out-dir: skip clips whose output is already complete
                       nox-render output
  --premultiplied      raw input and output carry premultiplied RGBA, as the plug-in
                       sees it (default: straight alpha, as ffmpeg expects)
  --sheet-frames N     frames sampled evenly onto the contact sheet, 0 for none
                       (default 12)
  --sheet-width PX     width of the contact sheet (default: up to 4 frames a row,
                       at most 1280 pixels)

Plug-in:
  --plugin PATH        the FFGL 2.1 plug-in file (default: NoxTessel.so beside
                       nox-render)
  --preset FILE        parameter settings saved by nox-live: one NAME = VALUE a
                       line, "#" starts a comment; applied before any --set
  --set NAME=VALUE     set a parameter by name or display name; repeatable. An
                       option takes its label, any start of it that fits one label
                       whatever the letter case (alpha for Alpha (NoxAlpha)), or
                       its number in the list; a number past the list is refused.
                       Numbers outside a range are clamped with a warning.
  --set NAME=V0@T0,V1@T1,...
                       a value that moves over the output's time (T in seconds,
                       rising): straight lines between keyframes for numbers,
                       options and on/off switching at each keyframe; the first
                       value holds before the first keyframe, the last after the
                       last. Also in presets. Example: --set "Mix=0@0,1@2" fades
                       the effect in over two seconds
                       Examples: --set "Render Scale=50%" --set Material=spa
                       --set Size=0.6 --set Debris=1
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
  --strip-width PX     widest sweep.png: frames wrap onto more rows to fit, and only
                       a frame wider than this alone is scaled down (64 to 16384,
                       default 1920)

Transport:
  --size WxH           output size (default: the input's size; 640x360 for the
                       demo); inputs of another size are resampled
  --fit MODE           an input of another shape than --size: contain (default)
                       shows all of it between bars, transparent or --background
                       where the format has no alpha (the plug-in draws only the
                       picture); cover fills the output with the input's centre;
                       stretch pulls the input to the output's shape
  --frames N           number of frames (default: the whole input; 120 for a still
                       or the demo); a clip with fewer is rendered whole, and said so
  --start T            render the part of the clip from time T: seconds (2.5) or a
                       frame number (30f); frames are chosen by their timestamps,
                       so a clip with a variable frame rate is cut where it shows T,
                       and its sound with it
  --end T              ...up to T, that frame not included
  --duration T         ...for T from the part's first frame (instead of --end)
  --keep-time          the host time of a part keeps the clip's time (default: it
                       starts at 0 with the part, as the output file does)
  --fps F              host frames per second for inputs without timing of their
                       own (stills, PNG frames, raw frames, the demo; default 60).
                       A video file's timestamps are the host time, so clips with a
                       variable frame rate keep their rhythm.
  --bpm B              tempo for the beat and bar phase (default 120)

  --stats              report where the time went: the plug-in's share and the
                       tool's own (decode, conversion, upload, readback, encode)
  -q, --quiet          no progress bar and no summary line
  -h, --help           show this text

Environment: FX_DEMO_CLOCK is set to 1 for the plug-in (host-clock mode) unless it
is already set.
)" + std::string(ExitCodeHelp()) +
         R"(
Examples:
  nox-render clip.mov --out clip_tessel.mov
  nox-render clip.mp4 --out clip_tessel.mp4 --background 202020
  nox-render --out out/demo
  nox-render --out out/sparks --set Material=Sparks --set Debris=1
  nox-render --in shots/%04d.png --out out/shots --set "Render Scale=50%"
  nox-render --out out/keys --demo-backdrop green --set Material=Sparks \
      --set Debris=1 --sweep "Mask Source"
  nox-render --out out/materials --frames 30 --set Debris=1 --sweep Material
  nox-render --out out/size --frames 10 --sweep Size=0.2:0.8 --steps 4
  nox-render --raw-out | ffmpeg -f rawvideo -pix_fmt rgba -s 640x360 -r 60 -i - \
      -c:v prores_ks -pix_fmt yuva444p10le demo.mov
)";
}

}  // namespace noxrender
