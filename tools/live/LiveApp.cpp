#include "LiveApp.h"

#include <GL/glew.h>
// GLEW first: GLFW must not pull in the system's GL header on its own.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "FrameSource.h"
#include "Image.h"
#include "LiveModel.h"
#include "LiveOptions.h"
#include "LivePanel.h"
#include "OpaqueInputAdvice.h"
#include "OutputTarget.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "Png.h"
#include "Preset.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxlive {
namespace {

using Clock = std::chrono::steady_clock;
using noxrender::ToolError;

constexpr float kPanelWidth = 360.0f;
constexpr int kMinWindowHeight = 480;

std::string gGlfwError;

void OnGlfwError(int, const char* text) { gGlfwError = text ? text : "unknown GLFW error"; }

std::string DefaultPluginPath() {
  char buffer[PATH_MAX + 1] = {};
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "NoxTessel.so";
  std::string exe(buffer, size_t(n));
  const size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/NoxTessel.so";
}

// GLFW and its window, ended in the right order whatever happens.
class Window {
 public:
  Window(int width, int height, const std::string& title) {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) throw ToolError("no display to open a window on (" + gGlfwError + ")");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    // EGL, as the plug-in's own GL bookkeeping expects on Linux; GLX if EGL is absent.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window_ == nullptr) {
      glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
      window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    }
    if (window_ == nullptr) {
      glfwTerminate();
      throw ToolError("cannot open an OpenGL 4.1 window (" + gGlfwError + ")");
    }
    glfwMakeContextCurrent(window_);
    glewExperimental = GL_TRUE;
    const GLenum glew = glewInit();
    // Without GLX (an EGL context) GLEW reports that, yet has loaded the entry points.
    if (glew != GLEW_OK && glGenFramebuffers == nullptr) {
      glfwDestroyWindow(window_);
      glfwTerminate();
      throw ToolError("cannot load OpenGL entry points (GLEW error " + std::to_string(glew) + ")");
    }
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  // No glfwTerminate: it would end the EGL display and unload the GL driver while the
  // driver's process-wide caches are still held (the headless host kit keeps its EGL
  // display for the life of the process for the same reason). The window is the last
  // thing to go before the process ends.
  ~Window() { glfwDestroyWindow(window_); }
  GLFWwindow* get() const { return window_; }

 private:
  GLFWwindow* window_ = nullptr;
};

class Gui {
 public:
  explicit Gui(GLFWwindow* window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // nothing saved behind the user's back
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
  }
  ~Gui() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
};

// The window's pixels, top row first, as a PNG.
void SaveScreenshot(const std::string& path, int width, int height) {
  noxrender::Image shot{uint32_t(width), uint32_t(height)};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
  noxrender::FlipRows(shot.width, shot.height, &shot.rgba);
  for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;  // what the eye sees
  noxrender::WritePng(path, shot, false);
}

std::string Title(const hostkit::PluginLibrary& library) {
  const ffgl::PluginInfoBlock* info = library.Info();
  if (info == nullptr) return "FFGL effect";
  return std::string(reinterpret_cast<const char*>(info->name),
                     strnlen(reinterpret_cast<const char*>(info->name), sizeof info->name));
}

class LiveSession {
 public:
  explicit LiveSession(const LiveOptions& options) : options_(options) {
    sourceOptions_.input = options.input;
    sourceOptions_.size = options.size;
    sourceOptions_.fps = options.fps;
    sourceOptions_.demoBackdrop = options.demoBackdrop;
    source_ = OpenSource();
    size_ = options.size.valid() ? options.size : source_->size();
    sourceOptions_.size = size_;

    library_ = noxrender::LoadPlugin(options.plugin.empty() ? DefaultPluginPath() : options.plugin);
    const int width = int(size_.width + kPanelWidth);
    const int height = std::max(int(size_.height), kMinWindowHeight);
    window_ = std::make_unique<Window>(width, height, "nox-live: " + Title(*library_));
    gui_ = std::make_unique<Gui>(window_->get());
    glfwSwapInterval(options.scriptFrames > 0 ? 0 : 1);

    instance_ = noxrender::Instantiate(library_, size_.width, size_.height);
    instance_->SetHostInfo("nox-live", "1.0");
    records_ = noxrender::ReadParameterTable(*library_, instance_->handle());
    model_ = std::make_unique<LiveModel>(records_);
    panel_.title = Title(*library_);
    if (!options.preset.empty()) {
      for (const auto& s : noxrender::ReadPreset(options.preset)) model_->Apply(s);
    }
    for (const auto& s : options.settings) model_->Apply(s);

    std::string error;
    target_ = hostkit::OutputTarget::Create(size_.width, size_.height, &error);
    if (!target_) throw ToolError("cannot create the effect's frame buffer: " + error);
    if (!options.record.empty()) StartRecording(options.record);
  }

  ~LiveSession() {
    // GL objects go while the window's context is still there.
    if (instance_) instance_->DeInstantiate();
    instance_.reset();
    input_.reset();
    target_.reset();
    gui_.reset();
  }

  int Run() {
    const int64_t script = options_.scriptFrames;
    int64_t shown = 0;
    auto last = Clock::now();
    while (!glfwWindowShouldClose(window_->get())) {
      glfwPollEvents();
      HandleKeys();
      const bool advance = model_->playing || model_->stepRequested || script > 0;
      model_->stepRequested = false;
      if (advance && !NextInput()) break;
      Process();
      Draw();
      if (script > 0) {
        ++shown;
        if (shown == script) {
          for (const auto& s : options_.scriptSettings) model_->Apply(s);
        }
        if (shown == 2 * script) {
          // Drawn once more, so the screenshot shows the panel with the new value.
          Draw();
          Finish();
          return noxrender::kExitOk;
        }
      }
      glfwSwapBuffers(window_->get());
      const auto now = Clock::now();
      const double ms = std::chrono::duration<double, std::milli>(now - last).count();
      last = now;
      model_->hostFrameMs = ms;
      model_->hostFps = ms > 0.0 ? 1000.0 / ms : 0.0;
    }
    Finish();
    return noxrender::kExitOk;
  }

 private:
  // Takes the next picture (looping at the end) and uploads it. False when the
  // clip ended and is not looped.
  bool NextInput() {
    noxrender::Image frame;
    if (!source_->Next(&frame)) {
      if (!model_->loop && !options_.scriptFrames) {
        model_->playing = false;
        return true;
      }
      // Host time runs on across the loop, as it would in any host.
      loopOffset_ = seconds_ + frameStep_;
      source_ = OpenSource();
      if (!source_->Next(&frame)) throw ToolError("the input holds no frames");
      clipIndex_ = 0;
    }
    const double clipTime = source_->timed()
                                ? double(source_->timestamp()) * source_->timeBase().value()
                                : double(clipIndex_) / options_.fps;
    ++clipIndex_;
    const double next = loopOffset_ + clipTime;
    frameStep_ = next > seconds_ ? next - seconds_ : 1.0 / options_.fps;
    seconds_ = next;

    // The source's first frame tells whether it is opaque and how it could be keyed;
    // a loop plays the same source again and tells nothing new.
    if (!survey_) survey_ = noxrender::SurveyFrame(frame);

    noxrender::Image pm = noxrender::Premultiplied(frame);
    if (pm.width != size_.width || pm.height != size_.height) {
      pm = noxrender::ResamplePremultiplied(pm, size_.width, size_.height);
    }
    noxrender::FlipRows(pm.width, pm.height, &pm.rgba);
    std::string error;
    if (!input_) {
      input_ = hostkit::InputTexture::FromRGBA8(size_.width, size_.height, pm.rgba.data(), &error);
      if (!input_) throw ToolError("cannot create the input texture: " + error);
    } else {
      noxrender::Upload(*input_, pm.rgba);
    }
    fresh_ = true;
    return true;
  }

  std::unique_ptr<noxrender::FrameSource> OpenSource() const {
    if (!options_.camera.empty()) return noxrender::VideoSource::OpenCamera(options_.camera);
    return noxrender::OpenFrameSource(sourceOptions_);
  }

  void SendParameters() {
    for (ParameterState& p : model_->parameters()) {
      if (!p.dirty) continue;
      p.dirty = false;
      if (ffgl::IsTextType(p.record.type)) {
        library_->SetTextParameter(instance_->handle(), p.record.index, p.text.c_str());
      } else {
        library_->SetParameter(instance_->handle(), p.record.index, p.value);
        // An event fires once: the next frame sends it back to rest.
        if (p.record.type == ffgl::kTypeEvent && p.value != 0.0f) {
          p.value = 0.0f;
          p.dirty = true;
        }
      }
    }
  }

  // The advice follows the panel: it shows while the settings leave opaque footage
  // without an outline, and is said on standard error the first time only.
  void UpdateAdvice() {
    if (!survey_) return;
    noxrender::ParameterValues values(records_.size(), 0.0f);
    for (const ParameterState& p : model_->parameters()) {
      if (p.record.index < values.size()) values[p.record.index] = p.value;
    }
    const auto advice = noxrender::OpaqueInputAdvice(records_, {values}, *survey_, false);
    panel_.advice = advice.value_or("");
    if (advice && !adviceSaid_) {
      std::fprintf(stderr, "nox-live: warning: %s\n", advice->c_str());
      adviceSaid_ = true;
    }
  }

  void Process() {
    if (!input_) return;
    UpdateAdvice();
    SendParameters();
    const double beats = seconds_ * 120.0 / 60.0;
    instance_->SetTime(seconds_);
    instance_->SetBeatInfo(120.0f, float(beats / 4.0 - std::floor(beats / 4.0)));
    target_->Bind();
    target_->Clear(0.0f, 0.0f, 0.0f, 0.0f);
    const auto start = Clock::now();
    const hostkit::Status status = instance_->ProcessFrame(input_->Desc(), target_->fbo());
    glFinish();  // the plug-in's time, not the time to queue its commands
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    model_->pluginMs = model_->pluginMs == 0.0 ? ms : 0.9 * model_->pluginMs + 0.1 * ms;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!status) throw ToolError("the plug-in failed: " + status.message());
    ++model_->framesShown;
    if (writer_ && fresh_) {
      noxrender::Image out(size_.width, size_.height);
      out.rgba = target_->ReadRGBA8();
      noxrender::FlipRows(out.width, out.height, &out.rgba);
      const int64_t tick = std::llround((seconds_ - recordStart_) * 1000.0);
      writer_->Write(noxrender::Straight(out), tick);
    }
    fresh_ = false;
  }

  void Draw() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_->get(), &width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.12f, 0.12f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture at the top left, as it is (premultiplied colour over black).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->fbo());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const int top = height - int(size_.height);
    glBlitFramebuffer(0, 0, int(size_.width), int(size_.height), 0, top, int(size_.width),
                      top + int(size_.height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const PanelRequests requests =
        DrawPanel(*model_, panel_, float(size_.width), kPanelWidth, float(height));
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    Carry(requests);
    lastWidth_ = width;
    lastHeight_ = height;
  }

  void Carry(const PanelRequests& requests) {
    try {
      if (requests.savePreset) {
        noxrender::WritePreset(panel_.presetPath, panel_.title + " preset",
                               model_->PresetSettings());
        panel_.status = std::string("saved ") + panel_.presetPath;
      }
      if (requests.loadPreset) {
        for (const auto& s : noxrender::ReadPreset(panel_.presetPath)) model_->Apply(s);
        panel_.status = std::string("loaded ") + panel_.presetPath;
      }
      if (requests.toggleRecording) {
        if (writer_) {
          StopRecording();
        } else {
          StartRecording(panel_.recordPath);
        }
      }
    } catch (const ToolError& e) {
      panel_.status = e.what();  // shown in the panel; the session goes on
    }
  }

  void HandleKeys() {
    GLFWwindow* w = window_->get();
    const bool space = glfwGetKey(w, GLFW_KEY_SPACE) == GLFW_PRESS;
    const bool right = glfwGetKey(w, GLFW_KEY_RIGHT) == GLFW_PRESS;
    if (ImGui::GetIO().WantCaptureKeyboard) return;
    if (space && !spaceHeld_) model_->playing = !model_->playing;
    if (right && !rightHeld_) {
      model_->playing = false;
      model_->stepRequested = true;
    }
    spaceHeld_ = space;
    rightHeld_ = right;
  }

  void StartRecording(const std::string& path) {
    const noxrender::VideoFormat format = noxrender::VideoFormatFor(path);
    if (format == noxrender::VideoFormat::kNone) {
      throw ToolError("cannot record to " + path + ": give a .mov, .mp4 or .webm file");
    }
    noxrender::VideoSettings settings;
    settings.size = size_;
    settings.timeBase = {1, 1000};
    settings.frameRate = source_->frameRate().valid()
                             ? source_->frameRate()
                             : noxrender::Rational{int(std::lround(options_.fps)), 1};
    writer_.emplace(path, format, settings);
    recordStart_ = seconds_;
    panel_.recording = true;
    panel_.status = "recording to " + path;
  }

  void StopRecording() {
    if (!writer_) return;
    writer_->Finish();
    panel_.status = "recorded " + writer_->path();
    writer_.reset();
    panel_.recording = false;
  }

  void Finish() {
    if (!options_.screenshot.empty()) SaveScreenshot(options_.screenshot, lastWidth_, lastHeight_);
    if (!options_.savePreset.empty()) {
      noxrender::WritePreset(options_.savePreset, panel_.title + " preset",
                             model_->PresetSettings());
    }
    StopRecording();
  }

  LiveOptions options_;
  noxrender::Options sourceOptions_;
  std::unique_ptr<noxrender::FrameSource> source_;
  noxrender::Size size_;
  std::shared_ptr<hostkit::PluginLibrary> library_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Gui> gui_;
  std::unique_ptr<hostkit::PluginInstance> instance_;
  std::vector<hostkit::ParameterRecord> records_;
  std::unique_ptr<LiveModel> model_;
  std::unique_ptr<hostkit::InputTexture> input_;
  std::unique_ptr<hostkit::OutputTarget> target_;
  std::optional<noxrender::VideoWriter> writer_;
  PanelState panel_;
  std::optional<noxrender::FrameSurvey> survey_;
  bool adviceSaid_ = false;
  double seconds_ = 0.0;
  double frameStep_ = 0.0;
  double loopOffset_ = 0.0;
  double recordStart_ = 0.0;
  int64_t clipIndex_ = 0;
  bool fresh_ = false;
  bool spaceHeld_ = false;
  bool rightHeld_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
};

}  // namespace

int RunLive(int argc, char** argv) {
  try {
    const LiveOptions options = ParseLiveOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(LiveHelpText().c_str(), stdout);
      return noxrender::kExitOk;
    }
    ::setenv("FX_DEMO_CLOCK", "1", 0);
    LiveSession session(options);
    return session.Run();
  } catch (const ToolError& e) {
    std::fprintf(stderr, "nox-live: %s\n", e.what());
    return e.exitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nox-live: %s\n", e.what());
    return noxrender::kExitFailure;
  }
}

}  // namespace noxlive
