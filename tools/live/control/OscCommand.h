// What an OSC message asks nox-live to do, checked before anything is done:
//   /nox/param/NAME f|i|s   a parameter by its name, a number in its own range, an
//                           option also by label, a switch also on/off
//   /nox/preset s           load a preset (a file in the preset folder, or a path)
//   /nox/tap                a tap of the tempo
//   /nox/bpm f              the tempo
//   /nox/record i           start (non-zero) or stop a recording
#pragma once

#include <string>

#include "OscMessage.h"

namespace noxlive {

struct OscCommand {
  enum class Kind { kIgnored, kParameter, kPreset, kTap, kBpm, kRecord };
  Kind kind = Kind::kIgnored;
  std::string name;     // parameter name, or preset
  std::string value;    // parameter value as text, as on the command line
  double number = 0.0;  // bpm
  bool on = false;      // record
  std::string why;      // kIgnored: what and why, for "ignored WHY" on standard error
};

OscCommand ReadOscCommand(const OscMessage& message);

}  // namespace noxlive
