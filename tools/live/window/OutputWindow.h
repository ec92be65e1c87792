// The stage output: a second window, borderless and covering one monitor, that shows
// only the effect's picture (no panel). Its GL context shares the panel window's
// objects, so the picture the plug-in renders in the panel's context is shown here
// straight from its texture; the plug-in itself only ever runs in the panel's context.
#pragma once

#include <GL/glew.h>
// GLEW first: GLFW must not pull in the system's GL header on its own.
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "Image.h"
#include "Options.h"

namespace noxlive {

// "1: DP-1 1920x1080 at 0,0; 2: HDMI-1 1280x720 at 1920,0", for messages.
std::string MonitorList();

// The monitor a user's number names: 1 for the first GLFW lists, 0 for the last one
// (the second screen where there is one). Throws a usage error listing the monitors
// for a number no monitor has.
GLFWmonitor* ChooseMonitor(int number);

class OutputWindow {
 public:
  // Opens the window over the whole of `monitor`, sharing `panel`'s objects. Throws
  // ToolError when it cannot. The panel window's context is current afterwards.
  OutputWindow(GLFWwindow* panel, GLFWmonitor* monitor, const std::string& title);
  ~OutputWindow();
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  // The picture size the window shows one to one: its frame buffer's.
  noxrender::Size size() const;
  // "monitor 2 (HDMI-1, 1280x720)".
  const std::string& describe() const { return description_; }
  bool closeRequested() const { return glfwWindowShouldClose(window_) != 0; }
  // Whether `key` is (or was, since the last look) down while this window had the keys.
  bool KeyDown(int key) const { return glfwGetKey(window_, key) == GLFW_PRESS; }

  // Shows `texture` (a picture of `size`, bottom row first) over the whole window
  // and swaps. With `grab`, the window's pixels are kept first for shot(). The
  // panel window's context is current again afterwards.
  void Show(GLuint texture, noxrender::Size size, bool grab);
  // The window's pixels at the last grabbing Show, top row first, opaque.
  const noxrender::Image& shot() const { return shot_; }

 private:
  GLFWwindow* panel_;
  GLFWwindow* window_ = nullptr;
  GLuint readFbo_ = 0;  // of this window's context: frame buffers are not shared
  GLuint attached_ = 0;
  std::string description_;
  noxrender::Image shot_;
};

}  // namespace noxlive
