// The panel beside the picture, drawn with Dear ImGui from the plug-in's own
// parameter table. It only changes the model and raises requests; the host loop
// carries them out.
#pragma once

#include <functional>
#include <string>

#include "LiveModel.h"

namespace noxlive {

struct PanelRequests {
  bool savePreset = false;
  bool loadPreset = false;
  bool toggleRecording = false;
  bool toggleOutput = false;  // open or close the output window
  bool quit = false;          // the user confirmed quitting while recording
};

struct PanelState {
  char presetPath[512] = "nox-live.preset";
  char recordPath[512] = "nox-live.mov";
  bool recording = false;
  bool outputOpen = false;
  std::string outputName;  // the monitor the output window covers, while open
  bool askQuit = false;    // a quit key was pressed while recording: ask first
  std::string status;      // last message (saved, loaded, an error)
  std::string title;       // the plug-in's name
  std::string advice;      // while set, shown at the top (opaque footage without a subject)
  // Drawn below the parameters, inside their scrolling part (tempo, MIDI, keys).
  std::function<void()> stageSection;
};

// Draws the panel in a fixed column at x = `left` of the window, `width` wide and
// `height` high: the parameters scroll between a head (transport, figures) and a
// foot (preset and recording) that always stay in view.
PanelRequests DrawPanel(LiveModel& model, PanelState& state, float left, float width, float height);

}  // namespace noxlive
