/*
 * Polls the window's keys once per call and acts on the change from up to down. Poll compares each
 * key with held_ from the previous call, then loads a preset, taps the tempo or toggles the mask
 * view.
 */
#include "StageKeys.h"

#include <GLFW/glfw3.h>

#include "LiveModel.h"
#include "StageControl.h"

namespace noxlive {

void StageKeys::Poll(GLFWwindow* window, bool typing, double now, StageControl& stage,
                     LiveModel& model) {
  auto down = [window](int key) { return glfwGetKey(window, key) == GLFW_PRESS; };
  for (int key = 1; key <= 9; ++key) {
    const bool pressed = down(GLFW_KEY_0 + key) || down(GLFW_KEY_KP_0 + key);
    if (pressed && !held_[key - 1] && !typing) stage.PresetKey(key, model);
    // Updated even while typing, so a key still down when the field loses focus does not count as
    // a new press.
    held_[key - 1] = pressed;
  }
  const bool tap = down(GLFW_KEY_T);
  if (tap && !held_[9] && !typing) stage.tempo().Tap(now);
  held_[9] = tap;
  const bool mask = down(GLFW_KEY_M);
  if (mask && !held_[10] && !typing) ToggleMaskView(model);
  held_[10] = mask;
}

void StageKeys::ToggleMaskView(LiveModel& model) {
  // A plug-in without the mask view leaves the key without effect.
  std::vector<ParameterState>& params = model.parameters();
  for (size_t i = 0; i < params.size(); ++i) {
    // Toggling needs options 0 and 1 to exist, so a shorter list is passed over.
    if (params[i].record.name != "Show_Mask" || params[i].record.elements.size() < 2) continue;
    model.SetOption(i, params[i].option == 0 ? 1 : 0);
    return;
  }
}

}  // namespace noxlive
