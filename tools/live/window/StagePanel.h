// The panel's stage section: tempo (BPM field, Tap, the bar's beat), MIDI learn and
// the learnt controls, the OSC and MIDI addresses, the presets on the number keys and
// every key nox-live knows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "LiveModel.h"
#include "StageControl.h"

namespace noxlive {

// What the section remembers between frames.
struct StagePanelState {
  size_t learnChoice = 0;  // the parameter chosen for MIDI learn
  // The preset folder as last listed: read again once a second, not every frame.
  std::vector<std::string> presets;
  double presetsListedAt = -1.0;
};

// `now`: seconds on a steady clock, for a tap of the Tap button.
void DrawStageSection(StageControl& stage, LiveModel& model, StagePanelState& state, double now);

// The keys, one "KEY  what it does" a line, as --help lists them.
const char* StageKeyList();

}  // namespace noxlive
