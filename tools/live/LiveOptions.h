// The command line of nox-live.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Options.h"

namespace noxlive {

struct LiveOptions {
  bool help = false;
  std::string plugin;  // empty: NoxTessel.so beside the executable
  std::string input;   // empty: the demo figure
  noxrender::DemoBackdrop demoBackdrop = noxrender::DemoBackdrop::kNone;
  bool demoBackdropGiven = false;
  std::string camera;        // a V4L2 device instead of an input file
  bool listCameras = false;  // --camera list: say which cameras there are, and exit
  noxrender::Size size;
  double fps = 60.0;   // for inputs without timing of their own
  std::string preset;  // loaded at start
  std::string record;  // .mov/.mp4/.webm: everything shown is written there
  bool loop = true;    // a clip starts again at its end; off: its last frame holds
  // --output [MONITOR]: the effect's picture alone, fullscreen on a monitor (1 the
  // first; 0 the last, the second screen where there is one).
  bool output = false;
  int outputMonitor = 0;
  std::vector<noxrender::ParameterSetting> settings;
  // Scripted run (tests, demos): show `scriptFrames` frames, apply `scriptSettings`
  // through the panel's model, show as many again, save, exit.
  int64_t scriptFrames = 0;
  // Or a scripted run in real time: play for this many seconds as a performer's
  // session would (the clip at its own timestamps), then save and exit.
  double scriptSeconds = 0.0;
  std::vector<noxrender::ParameterSetting> scriptSettings;
  bool scriptRecord = false;     // press the panel's Record button on the first frame
  bool scriptSave = false;       // press the panel's Save button on the last frame
  bool scriptLoad = false;       // press the panel's Load button on the first frame
  bool scriptOutput = false;     // press the panel's Output window switch on the first frame
  noxrender::Size scriptWindow;  // resize the window after the first frames
  std::string screenshot;
  std::string savePreset;
  // The scripted run waits after its first frames until this many OSC or MIDI
  // messages have arrived (ignored ones included).
  int64_t scriptMessages = 0;
  // Stage control.
  int oscPort = -1;  // --osc PORT; -1: off, 0: any free port
  bool midi = false;
  std::string presetFolder = ".";  // presets on the number keys
  double bpm = 120.0;
};

// Throws ToolError with exit code 2 on a mistake.
LiveOptions ParseLiveOptions(const std::vector<std::string>& args);
std::string LiveHelpText();

}  // namespace noxlive
