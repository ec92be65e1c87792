// The MIDI map inside a preset file, as comment lines after the settings, so that
// every reader of settings (nox-render --preset, older nox-live) skips it:
//   # MIDI map of nox-live: CONTROL = PARAMETER
//   #midi CC 7 ch 1 = Size
//   #midi note 60 ch 10 = Material
#pragma once

#include <string>
#include <vector>

#include "MidiBinding.h"

namespace noxlive {

// The lines for a preset; empty for no bindings.
std::string FormatMidiMap(const std::vector<MidiBinding>& bindings);

struct ParsedMidiMap {
  std::vector<MidiBinding> bindings;
  std::vector<std::string> problems;  // one line each, naming the line number
};
// The bindings in a preset's text; malformed map lines are named, not fatal.
ParsedMidiMap ParseMidiMap(const std::string& presetText);

}  // namespace noxlive
