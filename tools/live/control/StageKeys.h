// The stage keys of the window: 1 to 9 load the presets on them, T taps the tempo, M
// switches the mask view ("Show Mask") on and off.
// Counted on the press, not while held; ignored while a panel field takes typing.
#pragma once

struct GLFWwindow;

namespace noxlive {

class LiveModel;
class StageControl;

class StageKeys {
 public:
  // `now`: seconds on a steady clock.
  void Poll(GLFWwindow* window, bool typing, double now, StageControl& stage, LiveModel& model);

 private:
  // "Show_Mask" between "Off" and "Mask".
  static void ToggleMaskView(LiveModel& model);

  bool held_[11] = {};  // digits 1 to 9, then T and M
};

}  // namespace noxlive
