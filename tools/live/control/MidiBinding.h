// One learnt control: a controller or a note on a channel, moving one parameter
// (named as the plug-in names it).
#pragma once

#include <string>

namespace noxlive {

struct MidiBinding {
  enum class Control { kController, kNote };
  Control control = Control::kController;
  int channel = 1;
  int number = 0;
  std::string parameter;

  bool SameControl(const MidiBinding& other) const {
    return control == other.control && channel == other.channel && number == other.number;
  }
};

}  // namespace noxlive
