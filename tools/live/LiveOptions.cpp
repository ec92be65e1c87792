/*
 * Turns the command line of the live player into one filled LiveOptions, or throws a UsageError
 * whose message names the fault. The parser walks the arguments once, looks each option up in a
 * static table of names and small store functions, and keeps a word that is not an option as the
 * input. --output is handled apart from the table because its value is optional. Rules that tie
 * options together are tested after the walk, so the order of the options does not matter to them.
 * The help text is separate, hand-kept prose, so a new table row needs its own line there.
 */
#include "LiveOptions.h"

#include <functional>

#include "ToolError.h"

namespace noxlive {
namespace {

using noxrender::UsageError;

// Splits at the first '=', so " Scale = 1=2 " gives the name "Scale" and the value "1=2". A
// missing '=' or a blank name throws, while an empty value passes through. The option's name is a
// parameter because --set and --script-set share this code and the message must say which one was
// wrong.
noxrender::ParameterSetting Setting(const std::string& option, const std::string& text) {
  const size_t eq = text.find('=');
  auto trim = [](std::string s) {
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t");
    // A blank string has to be caught before substr, which throws for a start of npos. For "  ab "
    // a is 2 and b is 3, so the length is 3 - 2 + 1 = 2.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  if (eq == std::string::npos || trim(text.substr(0, eq)).empty()) {
    throw UsageError("bad " + option + " \"" + text + "\": expected NAME=VALUE");
  }
  return {trim(text.substr(0, eq)), trim(text.substr(eq + 1))};
}

// One option of the table. All spellings in names lead to the same apply; takesValue decides
// whether the parser fetches a value, or refuses one given with '='.
struct Row {
  std::vector<const char*> names;
  bool takesValue;
  // Receives the spelling the user typed, without any "=value", for use in messages. The value is
  // empty for a switch. It either stores into the options or throws.
  std::function<void(LiveOptions&, const std::string& name, const std::string& value)> apply;
};

// The table is built on the first call and then lives until the program ends, so the parser may
// keep a pointer to one of its rows.
const std::vector<Row>& Table() {
  using S = const std::string&;
  // Makes the apply function for an option that just stores a file name in the given member. An
  // empty name, as from "--record=", is refused here, since the checks after parsing read an empty
  // string as "not given".
  auto path = [](std::string LiveOptions::*field) {
    // The member pointer is captured by value because the returned function outlives this call of
    // path.
    return [field](LiveOptions& o, S name, S v) {
      if (v.empty()) throw UsageError("option " + name + " needs a file name");
      o.*field = v;
    };
  };
  static const std::vector<Row> table = {
      {{"-h", "--help"}, false, [](LiveOptions& o, S, S) { o.help = true; }},
      {{"--plugin"}, true, path(&LiveOptions::plugin)},
      {{"--size"},
       true,
       [](LiveOptions& o, S, S v) { o.size = noxrender::ParseSize(v, "--size"); }},
      {{"--fps"},
       true,
       [](LiveOptions& o, S, S v) {
         double fps = 0.0;
         // Both ends are allowed. The number is compared after a successful parse, and the options
         // are written after both tests pass.
         if (!noxrender::ParseFiniteNumber(v, &fps) || fps < 1.0 || fps > 1000.0) {
           throw UsageError("bad --fps \"" + v + "\": expected a number from 1 to 1000");
         }
         o.fps = fps;
       }},
      {{"--camera"},
       true,
       [](LiveOptions& o, S name, S v) {
         // "list" asks for the cameras; a device of that name is ./list.
         if (v == "list") {
           // The camera field stays as it was, so asking for the list does not by itself count as
           // choosing a camera in the later input-or-camera check.
           o.listCameras = true;
           return;
         }
         if (v.empty()) throw UsageError("option " + name + " needs a file name");
         o.camera = v;
       }},
      {{"--demo-backdrop"},
       true,
       [](LiveOptions& o, S, S v) {
         o.demoBackdrop = noxrender::ParseDemoBackdrop(v);
         // Remembers that the option was typed, even when the chosen backdrop equals the default.
         // The check that forbids it beside an input needs that difference.
         o.demoBackdropGiven = true;
       }},
      {{"--preset"}, true, path(&LiveOptions::preset)},
      {{"--record"}, true, path(&LiveOptions::record)},
      {{"--no-loop"}, false, [](LiveOptions& o, S, S) { o.loop = false; }},
      {{"--set"}, true, [](LiveOptions& o, S n, S v) { o.settings.push_back(Setting(n, v)); }},
      {{"--script-frames"},
       true,
       [](LiveOptions& o, S, S v) {
         int64_t n = 0;
         // Zero is refused because the later checks take a count of 0 to mean that no such run was
         // asked for.
         if (!noxrender::ParseInteger(v, &n) || n < 1 || n > 100000) {
           throw UsageError("bad --script-frames \"" + v + "\": expected 1 to 100000");
         }
         o.scriptFrames = n;
       }},
      {{"--script-seconds"},
       true,
       [](LiveOptions& o, S, S v) {
         double seconds = 0.0;
         // Zero itself is excluded, as 0.0 stands for "no timed run" in the later checks; 3600 is
         // still accepted.
         if (!noxrender::ParseFiniteNumber(v, &seconds) || seconds <= 0.0 || seconds > 3600.0) {
           throw UsageError("bad --script-seconds \"" + v +
                            "\": expected more than 0, at most 3600");
         }
         o.scriptSeconds = seconds;
       }},
      {{"--script-set"},
       true,
       [](LiveOptions& o, S n, S v) { o.scriptSettings.push_back(Setting(n, v)); }},
      {{"--script-record"}, false, [](LiveOptions& o, S, S) { o.scriptRecord = true; }},
      {{"--script-save"}, false, [](LiveOptions& o, S, S) { o.scriptSave = true; }},
      {{"--script-load"}, false, [](LiveOptions& o, S, S) { o.scriptLoad = true; }},
      {{"--script-output"}, false, [](LiveOptions& o, S, S) { o.scriptOutput = true; }},
      {{"--script-window"},
       true,
       [](LiveOptions& o, S, S v) { o.scriptWindow = noxrender::ParseSize(v, "--script-window"); }},
      {{"--script-messages"},
       true,
       [](LiveOptions& o, S, S v) {
         int64_t n = 0;
         if (!noxrender::ParseInteger(v, &n) || n < 1 || n > 100000) {
           throw UsageError("bad --script-messages \"" + v + "\": expected 1 to 100000");
         }
         o.scriptMessages = n;
       }},
      {{"--osc"},
       true,
       [](LiveOptions& o, S, S v) {
         int64_t port = 0;
         // Port 0 is a real request here, for any free port, so the mark for "no OSC" is a
         // negative number instead of 0.
         if (!noxrender::ParseInteger(v, &port) || port < 0 || port > 65535) {
           throw UsageError("bad --osc \"" + v + "\": expected a UDP port, 1 to 65535 (0: any)");
         }
         o.oscPort = int(port);
       }},
      {{"--midi"}, false, [](LiveOptions& o, S, S) { o.midi = true; }},
      {{"--preset-dir"}, true, path(&LiveOptions::presetFolder)},
      {{"--bpm"},
       true,
       [](LiveOptions& o, S, S v) {
         double bpm = 0.0;
         if (!noxrender::ParseFiniteNumber(v, &bpm) || bpm < 20.0 || bpm > 300.0) {
           throw UsageError("bad --bpm \"" + v + "\": expected 20 to 300 beats a minute");
         }
         o.bpm = bpm;
       }},
      {{"--screenshot"}, true, path(&LiveOptions::screenshot)},
      {{"--save-preset"}, true, path(&LiveOptions::savePreset)},
  };
  return table;
}

// --output takes its monitor number only when one follows: "--output clip.mov" is the
// output on the last monitor and an input.
void ParseOutput(const std::vector<std::string>& args, bool hasInline, const std::string& value,
                 size_t* i, LiveOptions* o) {
  // Set before looking for a number: a plain --output is complete by itself and leaves
  // outputMonitor at its default.
  o->output = true;
  std::string number = value;
  if (!hasInline) {
    // The next argument is taken if it consists of digits alone. The emptiness test matters
    // because find_first_not_of also answers npos for an empty string. A clip or folder named just
    // "2" has to be written ./2 after a plain --output.
    const bool follows = *i + 1 < args.size() && !args[*i + 1].empty() &&
                         args[*i + 1].find_first_not_of("0123456789") == std::string::npos;
    if (!follows) return;
    // Moves the caller's index onto the number, so its loop goes on behind it: in "--output 2
    // clip.mov" the 2 is used up and clip.mov becomes the input.
    number = args[++*i];
  }
  int64_t monitor = 0;
  // This tests the range alone; whether a monitor with that number is connected is not looked at
  // here.
  if (!noxrender::ParseInteger(number, &monitor) || monitor < 1 || monitor > 64) {
    throw UsageError("bad --output \"" + number + "\": expected a monitor number from 1");
  }
  o->outputMonitor = int(monitor);
}

}  // namespace

// Expects the arguments without the program name, because the first element is parsed like the
// others and would become the input. --help and --camera list merely set a flag; the remaining
// arguments are still parsed and checked. When a single-value option is repeated the last one
// wins, while --set and --script-set collect their values in order.
LiveOptions ParseLiveOptions(const std::vector<std::string>& args) {
  LiveOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    bool hasInline = false;
    // Only words starting with "--" are split, so an input such as a=b.mov stays whole. The first
    // '=' is the border: "--set=Scale=2" becomes the option --set with the value "Scale=2".
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      // The value must be copied out before the next line cuts it off arg.
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasInline = true;
    }
    if (arg == "--output") {
      ParseOutput(args, hasInline, value, &i, &o);
      continue;
    }
    const Row* row = nullptr;
    for (const Row& r : Table()) {
      for (const char* n : r.names) {
        if (arg == n) row = &r;
      }
    }
    if (row == nullptr) {
      // A lone "-" is treated as an unknown option too. An input whose name starts with a dash can
      // be given with a path in front, such as ./-clip.mov.
      if (!arg.empty() && arg[0] == '-')
        throw UsageError("unknown option " + arg + " (see --help)");
      if (!o.input.empty()) throw UsageError("more than one input given (\"" + arg + "\")");
      o.input = arg;
      continue;
    }
    if (row->takesValue && !hasInline) {
      if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
      // The next argument is taken whatever it looks like, so a value may begin with a dash.
      // Advancing i keeps it from being parsed again as an option or input.
      value = args[++i];
    } else if (!row->takesValue && hasInline) {
      // A switch written as "--midi=1" is refused, not read as on or off.
      throw UsageError("option " + arg + " takes no value");
    }
    row->apply(o, arg, value);
  }
  // These three are meaningful just in a scripted run. They are grouped because one message covers
  // them when neither --script-frames nor --script-seconds was given.
  const bool scriptOutputs =
      !o.screenshot.empty() || !o.savePreset.empty() || !o.scriptSettings.empty();
  if (!o.camera.empty() && !o.input.empty()) {
    throw UsageError("give an input file or --camera, not both");
  }
  if (o.demoBackdropGiven && (!o.camera.empty() || !o.input.empty())) {
    throw UsageError("--demo-backdrop belongs to the demo figure; give it without an input");
  }
  // A scripted run has one length, in frames or in seconds.
  if (o.scriptFrames > 0 && o.scriptSeconds > 0.0) {
    throw UsageError("give --script-frames or --script-seconds, not both");
  }
  // Settings are applied between two stretches of N frames, a point that a timed run does not
  // have. Tested ahead of the general check below, which a run in seconds would pass.
  if (!o.scriptSettings.empty() && o.scriptSeconds > 0.0) {
    throw UsageError("--script-set belongs to a run of --script-frames N");
  }
  if (scriptOutputs && o.scriptFrames == 0 && o.scriptSeconds == 0.0) {
    throw UsageError(
        "--script-set, --screenshot and --save-preset belong to a scripted run; "
        "add --script-frames N");
  }
  // Unlike the screenshot and the saved preset, these need a run counted in frames:
  // "--script-seconds 5 --script-record" ends here as well. A valid window size is the sign that
  // --script-window was given.
  if ((o.scriptRecord || o.scriptSave || o.scriptWindow.valid() || o.scriptMessages > 0) &&
      o.scriptFrames == 0) {
    throw UsageError(
        "--script-record, --script-save, --script-window and --script-messages belong to a "
        "scripted run; add --script-frames N");
  }
  if (o.scriptLoad && o.scriptFrames == 0) {
    throw UsageError("--script-load belongs to a scripted run; add --script-frames N");
  }
  if (o.scriptOutput && o.scriptFrames == 0) {
    throw UsageError("--script-output belongs to a scripted run; add --script-frames N");
  }
  // Without a message source the wait could never be met. Port 0 counts as a source, hence the
  // test for a negative port.
  if (o.scriptMessages > 0 && o.oscPort < 0 && !o.midi) {
    throw UsageError("--script-messages waits for OSC or MIDI; add --osc PORT or --midi");
  }
  return o;
}

// The text is a raw string, which ends at the first closing parenthesis directly followed by a
// double quote, so that pair must not appear in the prose. The exit codes come from the shared
// noxrender text, and the last literal is indented to continue its final entry.
std::string LiveHelpText() {
  return R"(Usage: nox-live [options] [INPUT]

Plays a clip through an FFGL 2.1 effect plug-in (by default Nox Tessel) in a window,
live, with a panel of the plug-in's parameters.

Input: a video file, a PNG still, a folder or numbered pattern of PNG frames, or
nothing for the demo figure.

  --camera DEVICE      play a V4L2 camera instead, e.g. /dev/video0
  --camera list        list the cameras this machine has, then exit
  --demo-backdrop B    the demo figure in front of an opaque backdrop, for trying
                       the keys of Mask Source: stage (a static camera's view of a
                       brick wall), green, blue (chroma screens), wall (a bright wall,
                       the figure darker) or none (default: transparency)
  --plugin PATH        the FFGL 2.1 plug-in (default: NoxTessel.so beside nox-live)
  --size WxH           effect size (default: the input's; 640x360 for the demo)
  --fps F              playback rate for inputs without timing (default 60)
  --preset FILE        load parameter settings (as saved from the panel)
  --set NAME=VALUE     set a parameter at start, as nox-render --set does
  --record FILE        write what is shown to FILE (.mov, .mp4 or .webm); a take
                       lasts as long as the session, at the clip's frame rate
  --no-loop            hold a clip's last frame at its end (the panel's Loop off)
  --output [MONITOR]   show the effect's picture alone in a second window, borderless
                       and fullscreen on monitor MONITOR (1 the first; default the
                       last, the second screen where there is one), rendered at that
                       screen's size; the panel stays in the first window. The
                       panel's Output switch opens and closes it too (not during a
                       recording: a take keeps one size). A number no monitor has
                       is refused with the list of monitors

Stage control:
  --osc PORT           take OSC messages on UDP port PORT (0: any free port, said
                       on standard error):
                         /nox/param/NAME f|i|s  set a parameter by its name, a number
                                                in its own range, an option also by
                                                label, a switch also on/off
                         /nox/preset s          load a preset (from --preset-dir, or
                                                a path)
                         /nox/tap               tap the tempo
                         /nox/bpm f             set the tempo
                         /nox/record i          start (1) or stop (0) a recording
                       a malformed or unknown message changes nothing and is said
                       in one line (a flood is counted, not shown)
  --midi               open a MIDI input on the ALSA sequencer (nox-live:in; its
                       address is said on standard error) for controllers and MIDI
                       clock; learn controls in the panel: choose a parameter, press
                       Learn, move a control or press a note. A controller spans the
                       parameter's range; a note steps an option list, toggles a
                       switch, fires an event or holds a number at its top. The
                       learnt map is saved in the preset (comment lines that other
                       readers skip) and loaded with it
  --bpm B              tempo at start (default 120); the panel's BPM field, Tap
                       (or T), /nox/bpm, /nox/tap and MIDI clock (24 a beat, Start,
                       Stop, Continue) change it. The plug-in gets the tempo and the
                       bar's phase (4 beats) every frame
  --preset-dir DIR     the presets on keys 1 to 9: DIR's .preset files sorted by
                       name (default: the current folder)

Files: a recording, screenshot or preset never replaces an input or a file that
nox-live did not write; such a name is refused with one line. The panel's Record
offers the next free take, nox-live-0001.mov, nox-live-0002.mov, ... in the current
folder. Ctrl-C, SIGTERM and closing the window finish a recording, so the take keeps
every frame recorded so far. A take that cannot be written (a full disk) is one
line and removed, and the session plays on. Hidden working files that a killed run
left (.NAME.partial-PID...) are named, and removed when they are provably ours.

Panel: sliders with the plug-in's names and ranges, option lists with their labels,
a button for each event (Learn Background), Reset to defaults; play, pause, single
step (also Space and Right), loop; the host's frame time and rate and the plug-in's time per frame; Save and Load of the
parameter set as a small text file that nox-render --preset reads too. When the
input is opaque and Nox Tessel's Mask Source makes the whole picture the subject, a
line in the panel (and once on standard error) names a source that would find one.

Keys (also listed in the panel):
  Space      play / pause
  Right      single step
  1 ... 9    load the preset on that key (see --preset-dir)
  T          tap the tempo
  M          the mask view on and off (Show Mask: the subject every body feature
             follows, white on black)
  Esc, q     quit (asked first while recording)
  Ctrl+Q     quit
Closing the window finishes the take. The window can be resized: the picture
scales to fit beside the panel, and the panel scrolls inside itself.

Scripted run (for tests and demos):
  --script-frames N    show N frames, apply --script-set through the panel's model,
                       show N more, save --screenshot (PNG of the window; with
                       --output also NAME-output.png of the output window) and
                       --save-preset, then exit
  --script-seconds S   play S seconds in real time, as a session would (a clip at
                       its own timestamps, a take as long as the session), then save
                       --screenshot and --save-preset and exit
  --script-set NAME=VALUE, --screenshot FILE, --save-preset FILE
  --script-record      press the panel's Record button on the first frame; the take
                       ends with the run
  --script-output      press the panel's Output window switch on the first frame
  --script-save        press the panel's Save button on the last frame (its preset
                       field holds nox-live.preset)
  --script-load        press the panel's Load button on the first frame (the same
                       field)
  --script-window WxH  resize the window after the first N frames
  --script-messages C  after the first N frames wait until C OSC or MIDI messages
                       have arrived (ignored ones count too), then go on

  -h, --help           show this text

)" + std::string(noxrender::ExitCodeHelp()) +
         "       after finishing and keeping a recording under way\n";
}

}  // namespace noxlive
