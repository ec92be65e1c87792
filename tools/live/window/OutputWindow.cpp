#include "OutputWindow.h"

#include <string>

#include "ToolError.h"

namespace noxlive {
namespace {

using noxrender::ToolError;

std::string MonitorText(GLFWmonitor* monitor, int number) {
  const GLFWvidmode* mode = glfwGetVideoMode(monitor);
  int x = 0, y = 0;
  glfwGetMonitorPos(monitor, &x, &y);
  const char* name = glfwGetMonitorName(monitor);
  return std::to_string(number) + ": " + (name ? name : "unnamed") + " " +
         (mode ? std::to_string(mode->width) + "x" + std::to_string(mode->height) : "?") + " at " +
         std::to_string(x) + "," + std::to_string(y);
}

}  // namespace

std::string MonitorList() {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "; " : "") + MonitorText(monitors[i], i + 1);
  return list.empty() ? "none" : list;
}

GLFWmonitor* ChooseMonitor(int number) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  if (count > 0 && number == 0) return monitors[count - 1];
  if (number >= 1 && number <= count) return monitors[number - 1];
  throw noxrender::UsageError("no monitor " + std::to_string(number) + " for --output; " +
                              (count == 1 ? "the monitor is " : "the monitors are ") +
                              MonitorList());
}

OutputWindow::OutputWindow(GLFWwindow* panel, GLFWmonitor* monitor, const std::string& title)
    : panel_(panel) {
  const GLFWvidmode* mode = glfwGetVideoMode(monitor);
  if (mode == nullptr) throw ToolError("the monitor for the output window tells no size");
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  int number = 0;
  for (int i = 0; i < count; ++i) number = monitors[i] == monitor ? i + 1 : number;
  const char* name = glfwGetMonitorName(monitor);
  description_ = "monitor " + std::to_string(number) + " (" + (name ? name : "unnamed") + ", " +
                 std::to_string(mode->width) + "x" + std::to_string(mode->height) + ")";
  // The monitor's own mode, so going fullscreen changes no mode: a borderless window
  // over the whole screen.
  glfwWindowHint(GLFW_RED_BITS, mode->redBits);
  glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
  glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
  glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);  // stays up when the panel has the focus
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  // The other hints stay as the panel window set them: a shared context must be of
  // the same API and version.
  window_ = glfwCreateWindow(mode->width, mode->height, title.c_str(), monitor, panel);
  if (window_ == nullptr) {
    glfwMakeContextCurrent(panel_);
    throw ToolError("cannot open the output window on " + description_);
  }
  // A key pressed and let go between two frames still counts, as in the panel window.
  glfwSetInputMode(window_, GLFW_STICKY_KEYS, GLFW_TRUE);
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(0);  // the panel window's swap paces the loop
  glGenFramebuffers(1, &readFbo_);
  glfwMakeContextCurrent(panel_);
}

OutputWindow::~OutputWindow() {
  glfwMakeContextCurrent(window_);
  glDeleteFramebuffers(1, &readFbo_);
  glfwMakeContextCurrent(panel_);
  glfwDestroyWindow(window_);
  glfwMakeContextCurrent(panel_);
}

noxrender::Size OutputWindow::size() const {
  int width = 0, height = 0;
  glfwGetFramebufferSize(window_, &width, &height);
  return {uint32_t(width > 0 ? width : 1), uint32_t(height > 0 ? height : 1)};
}

void OutputWindow::Show(GLuint texture, noxrender::Size picture, bool grab) {
  // What the panel's context drew must be complete before this context reads it.
  glFlush();
  glfwMakeContextCurrent(window_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  if (attached_ != texture) {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    attached_ = texture;
  }
  const noxrender::Size window = size();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, int(window.width), int(window.height));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // One to one when the picture is rendered at the window's size; stretched over it
  // for the moment a resize takes.
  glBlitFramebuffer(0, 0, int(picture.width), int(picture.height), 0, 0, int(window.width),
                    int(window.height), GL_COLOR_BUFFER_BIT, GL_LINEAR);
  if (grab) {
    shot_ = noxrender::Image(window.width, window.height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, int(window.width), int(window.height), GL_RGBA, GL_UNSIGNED_BYTE,
                 shot_.rgba.data());
    noxrender::FlipRows(shot_.width, shot_.height, &shot_.rgba);
    for (size_t i = 3; i < shot_.rgba.size(); i += 4) shot_.rgba[i] = 255;  // what the eye sees
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glfwSwapBuffers(window_);
  glfwMakeContextCurrent(panel_);
}

}  // namespace noxlive
