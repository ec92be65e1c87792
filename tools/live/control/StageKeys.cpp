#include "StageKeys.h"

#include <GLFW/glfw3.h>

#include "StageControl.h"

namespace noxlive {

void StageKeys::Poll(GLFWwindow* window, bool typing, double now, StageControl& stage,
                     LiveModel& model) {
  auto down = [window](int key) { return glfwGetKey(window, key) == GLFW_PRESS; };
  for (int key = 1; key <= 9; ++key) {
    const bool pressed = down(GLFW_KEY_0 + key) || down(GLFW_KEY_KP_0 + key);
    if (pressed && !held_[key - 1] && !typing) stage.PresetKey(key, model);
    held_[key - 1] = pressed;
  }
  const bool tap = down(GLFW_KEY_T);
  if (tap && !held_[9] && !typing) stage.tempo().Tap(now);
  held_[9] = tap;
}

}  // namespace noxlive
