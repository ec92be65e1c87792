#include "LiveApp.h"

#include <GL/glew.h>
// GLEW first: GLFW must not pull in the system's GL header on its own.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "CameraList.h"
#include "EffectFrame.h"
#include "FrameSource.h"
#include "Image.h"
#include "InputFeed.h"
#include "Leftovers.h"
#include "LiveModel.h"
#include "LiveOptions.h"
#include "LiveOutputs.h"
#include "LivePanel.h"
#include "OpaqueInputAdvice.h"
#include "OutputGuard.h"
#include "OutputTarget.h"
#include "OutputWindow.h"
#include "Parameters.h"
#include "PluginHost.h"
#include "Png.h"
#include "Preset.h"
#include "QuitSignals.h"
#include "StageControl.h"
#include "StageKeys.h"
#include "StagePanel.h"
#include "TakeName.h"
#include "ToolError.h"
#include "VideoSource.h"
#include "VideoWriter.h"
#include "WindowLayout.h"

namespace noxlive {
namespace {

using Clock = std::chrono::steady_clock;
using noxrender::ToolError;

std::string gGlfwError;

void OnGlfwError(int, const char* text) { gGlfwError = text ? text : "unknown GLFW error"; }

// GLFW and its window, ended in the right order whatever happens.
class Window {
 public:
  Window(noxrender::Size effect, const std::string& title) {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) throw ToolError("no display to open a window on (" + gGlfwError + ")");
    // The usable part of the main screen (without panels and docks), so that the
    // whole window, panel included, is on screen.
    WindowSize screen;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
      int x = 0, y = 0;
      glfwGetMonitorWorkarea(monitor, &x, &y, &screen.width, &screen.height);
    }
    const WindowSize size = InitialWindowSize(effect, screen);
    const int width = size.width, height = size.height;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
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
    glfwSetWindowSizeLimits(window_, kSmallestPreviewWidth + kPanelWidth, kSmallestWindowHeight,
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
    // A key pressed and let go between two frames still counts.
    glfwSetInputMode(window_, GLFW_STICKY_KEYS, GLFW_TRUE);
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

// The window's pixels, top row first, as the eye sees them.
noxrender::Image GrabWindow(int width, int height) {
  noxrender::Image shot{uint32_t(width), uint32_t(height)};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
  noxrender::FlipRows(shot.width, shot.height, &shot.rgba);
  for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;  // what the eye sees
  return shot;
}

// One line on standard error for what the panel also shows.
void Say(const std::string& text) { std::fprintf(stderr, "nox-live: %s\n", text.c_str()); }

// Each folder the session may write into, once.
void ReportLeftoversFor(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const size_t slash = path.rfind('/');
    const std::string folder = noxrender::ResolvedPath(
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    noxrender::ReportLeftovers(path, "nox-live");
  }
}

std::string Title(const hostkit::PluginLibrary& library) {
  const ffgl::PluginInfoBlock* info = library.Info();
  if (info == nullptr) return "FFGL effect";
  return std::string(reinterpret_cast<const char*>(info->name),
                     strnlen(reinterpret_cast<const char*>(info->name), sizeof info->name));
}

class LiveSession;

std::string SizeText(noxrender::Size size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The output window's screenshot beside the panel window's: "shot.png" ->
// "shot-output.png".
std::string OutputShotName(const std::string& screenshot) {
  const size_t slash = screenshot.rfind('/');
  const size_t dot = screenshot.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1)) {
    return screenshot + "-output";
  }
  return screenshot.substr(0, dot) + "-output" + screenshot.substr(dot);
}

// The session whose take must be finished even when a library ends the process with
// exit(): Xlib does so when the window is destroyed under it or the display goes away.
LiveSession* gOpenSession = nullptr;

class LiveSession {
 public:
  explicit LiveSession(const LiveOptions& options)
      : options_(options), realTime_(options.scriptFrames == 0) {
    sourceOptions_.input = options.input;
    sourceOptions_.size = options.size;
    sourceOptions_.fps = options.fps;
    sourceOptions_.demoBackdrop = options.demoBackdrop;
    source_ = OpenSource();
    size_ = options.size.valid() ? options.size : source_->size();
    sourceOptions_.size = size_;
    inputs_ = options.camera.empty() ? source_->inputs() : std::vector<std::string>{options.camera};
    // Refused before a window opens: nothing is written and the user's files stay.
    if (!options.record.empty()) {
      CheckLiveOutput(inputs_, options.record, noxrender::OutputKind::kVideo, "--record");
    }
    if (!options.screenshot.empty()) {
      CheckLiveOutput(inputs_, options.screenshot, noxrender::OutputKind::kPicture, "--screenshot");
      if (options.output || options.scriptOutput) {
        CheckLiveOutput(inputs_, OutputShotName(options.screenshot),
                        noxrender::OutputKind::kPicture, "--screenshot");
      }
    }
    if (!options.savePreset.empty()) {
      CheckLiveOutput(inputs_, options.savePreset, noxrender::OutputKind::kPreset, "--save-preset");
    }
    ReportLeftoversFor({options.record, options.screenshot, options.savePreset, "nox-live.mov"});

    // Before a window opens: a port in use ends the run at once.
    StageOptions stage;
    stage.oscPort = options.oscPort;
    stage.midi = options.midi;
    stage.presetFolder = options.presetFolder;
    stage.bpm = options.bpm;
    stage_ = std::make_unique<StageControl>(stage, [this](const std::string& line) {
      panel_.status = line;
      Say(line);
    });
    panel_.stageSection = [this] {
      DrawStageSection(*stage_, *model_, stagePanel_, SteadySeconds());
    };

    library_ = noxrender::LoadPlugin(options.plugin.empty() ? noxrender::DefaultPluginPath()
                                                            : options.plugin);
    window_ = std::make_unique<Window>(size_, "nox-live: " + Title(*library_));
    gui_ = std::make_unique<Gui>(window_->get());
    glfwSwapInterval(options.scriptFrames > 0 ? 0 : 1);

    instance_ = noxrender::Instantiate(library_, size_.width, size_.height);
    instance_->SetHostInfo("nox-live", "1.0");
    records_ = noxrender::ReadParameterTable(*library_, instance_->handle());
    model_ = std::make_unique<LiveModel>(records_);
    model_->loop = options.loop;
    panel_.title = Title(*library_);
    OfferNextTake();
    if (!options.preset.empty()) stage_->LoadPreset(options.preset, *model_);
    for (const auto& s : options.settings) model_->Apply(s);

    std::string error;
    target_ = hostkit::OutputTarget::Create(size_.width, size_.height, &error);
    if (!target_) throw ToolError("cannot create the effect's frame buffer: " + error);
    effectSize_ = size_;
    if (options.output) OpenOutput();
    gOpenSession = this;
    if (!options.record.empty()) {
      // A take that cannot begin (a full disk, an encoder that refuses) is said and the
      // session plays on: the show does not stop for a recording.
      try {
        StartRecording(options.record, /*asked=*/true);
      } catch (const ToolError& e) {
        Tell(e.what(), e.exitCode());
      }
    }
  }

  ~LiveSession() {
    gOpenSession = nullptr;
    output_.reset();
    // GL objects go while the window's context is still there.
    if (instance_) instance_->DeInstantiate();
    instance_.reset();
    input_.Release();
    target_.reset();
    gui_.reset();
  }

  // From the exit handler: the take so far, playable, under its name.
  void FinishTakeAtExit() { FinishTake(); }

  int Run() {
    const int64_t script = options_.scriptFrames;
    int64_t shown = 0;
    last_ = Clock::now();
    turn_ = last_;
    sessionStart_ = last_;
    try {
      while (!glfwWindowShouldClose(window_->get()) && QuitSignal() == 0) {
        if (!Frame(script, &shown)) break;
        if (finished_) return EndStatus();
      }
    } catch (...) {
      // Whatever went wrong, the take recorded so far is kept.
      FinishTake();
      throw;
    }
    if (QuitSignal() != 0) {
      // Ctrl-C, SIGTERM and SIGHUP all end the run as nox-render's do.
      FinishTake();
      return noxrender::kExitInterrupted;
    }
    Finish();
    return EndStatus();
  }

 private:
  // Done, unless an output the command line asked for could not be written.
  int EndStatus() const { return lostOutputStatus_ != 0 ? lostOutputStatus_ : noxrender::kExitOk; }

  // A line for the panel and standard error. `status`: the exit status the run ends
  // with when the line is about an output the command line asked for (0 when the
  // panel, a key or OSC asked: the performer has seen it, and the run is not at fault).
  void Tell(const std::string& line, int status = 0) {
    panel_.status = line;
    Say(line);
    if (lostOutputStatus_ == 0) lostOutputStatus_ = status;
  }

  // One turn of the loop; false when the input ended.
  bool Frame(int64_t script, int64_t* shownSoFar) {
    int64_t& shown = *shownSoFar;
    glfwPollEvents();
    HandleKeys();
    CarryStageRequests(stage_->Poll(*model_));
    // One instant a turn, for the host clock and the take alike.
    const Clock::time_point before = turn_;
    turn_ = Clock::now();
    const bool advance = model_->playing || model_->stepRequested || script > 0;
    const bool step = model_->stepRequested;
    model_->stepRequested = false;
    if (realTime_) {
      if (model_->playing) seconds_ += std::chrono::duration<double>(turn_ - before).count();
      if (advance) TakeDueFrames(step);
    } else if (advance && !NextInput()) {
      return false;
    }
    // Paused, the picture stays as it was until something the effect reads changes:
    // drawing the same moment again would still move its debris and trails on.
    if (advance || redraw_ || ParametersChanged()) Process();
    RecordShown();
    PanelRequests pressed;
    pressed.toggleRecording = script > 0 && shown == 0 && options_.scriptRecord;
    pressed.savePreset = script > 0 && shown + 1 == 2 * script && options_.scriptSave;
    pressed.toggleOutput = script > 0 && shown == 0 && options_.scriptOutput;
    pressed.loadPreset = script > 0 && shown == 0 && options_.scriptLoad;
    Draw(pressed);
    if (options_.scriptSeconds > 0.0 &&
        std::chrono::duration<double>(turn_ - sessionStart_).count() >= options_.scriptSeconds) {
      Finish();
      finished_ = true;
      return true;
    }
    // The scripted run may wait for its OSC or MIDI messages after its first frames.
    const bool waiting = shown == script && stage_->AwaitsMessages(options_.scriptMessages);
    if (script > 0 && !waiting) {
      ++shown;
      if (shown == script) {
        for (const auto& s : options_.scriptSettings) model_->Apply(s);
        if (options_.scriptWindow.valid()) ResizeWindow(options_.scriptWindow);
      }
      if (shown == 2 * script) {
        // Drawn once more, so the screenshot shows the panel with the new value.
        Draw({});
        Finish();
        finished_ = true;
        return true;
      }
    }
    glfwSwapBuffers(window_->get());
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    // A paused picture keeps the readings it was made with.
    if (advance) {
      model_->hostFrameMs = ms;
      model_->hostFps = ms > 0.0 ? 1000.0 / ms : 0.0;
    }
    return true;
  }

  // A truncated or damaged clip plays as far as it can be decoded; said once.
  void SayDamageOnce() {
    if (damageSaid_ || source_->damage().empty()) return;
    Say("warning: " + source_->describe() + " is " + source_->damage() +
        "; it plays as far as that");
    damageSaid_ = true;
  }

  bool ParametersChanged() const {
    const auto& parameters = model_->parameters();
    return std::any_of(parameters.begin(), parameters.end(),
                       [](const ParameterState& p) { return p.dirty; });
  }

  // Reads the clip's next frame into pending_ with its time in the clip; false at the
  // end of the clip.
  bool ReadPending() {
    noxrender::Image frame;
    if (!source_->Next(&frame)) return false;
    const double clip = source_->timed()
                            ? double(source_->timestamp()) * source_->timeBase().value()
                            : double(clipIndex_) / options_.fps;
    if (clipIndex_ > 0) lastStep_ = clip > lastRead_ ? clip - lastRead_ : 1.0 / options_.fps;
    ++clipIndex_;
    lastRead_ = clip;
    pending_ = std::move(frame);
    pendingClip_ = clip;
    return true;
  }

  // Real time: the clip plays at its own timestamps against the host clock, whatever
  // the window's rate; a slower window skips frames, a faster one draws a frame again
  // (the effect still moves on with the clock). A camera hands over each picture as it
  // is captured, so it keeps its own rate. A step takes the next frame and moves the
  // clock to it. At the end the clip starts again or, with Loop off, holds its last
  // frame.
  void TakeDueFrames(bool step) {
    const bool camera = !options_.camera.empty();
    std::optional<noxrender::Image> show;
    for (;;) {
      if (!pending_ && !ReadPending()) {
        SayDamageOnce();
        if (!model_->loop) {
          model_->playing = false;
          break;
        }
        // Host time runs on across the loop, as it would in any host.
        loopOffset_ += lastRead_ + lastStep_;
        if (take_) take_->EndStretch(PlayingClip());
        source_ = OpenSource();
        clipIndex_ = 0;
        if (!ReadPending()) throw ToolError("the input holds no frames");
      }
      const double at = loopOffset_ + pendingClip_;
      const bool first = !input_.texture() && !show;
      if (!camera && !step && !first && at > seconds_ + kClockSlack) break;
      if (step || first) seconds_ = std::max(seconds_, at);
      show = std::move(pending_);
      pending_.reset();
      shownClip_ = pendingClip_;
      if (step || camera) break;
    }
    if (!show) return;
    if (!survey_) survey_ = noxrender::SurveyFrame(*show);
    size_t clamped = 0;
    input_.Upload(
        noxrender::HostPicture(std::move(*show), source_->premultiplied(), size_, &clamped));
    fresh_ = true;
  }

  // Real time: a take holds a frame at every step of its rate for as long as the
  // session goes on (a paused or held picture too), each the picture shown then, so
  // the take lasts as long as the session did.
  void RecordShown() {
    if (!take_ || !realTime_ || !input_.texture()) return;
    if (!takeStarted_) {
      takeStart_ = turn_;
      takeStarted_ = true;
      nextTakeFrame_ = 0;
    }
    const double step = std::max(1.0 / FrameRate().value(), 0.001);
    const double t = std::chrono::duration<double>(turn_ - takeStart_).count();
    const int64_t k = int64_t(std::floor(t / step + kClockSlack));
    if (k < nextTakeFrame_) return;
    nextTakeFrame_ = k + 1;
    const noxrender::Image out = noxrender::ReadEffect(*target_);
    try {
      take_->Write(noxrender::Straight(out), std::llround(double(k) * step * 1000.0), PlayingClip(),
                   shownClip_, step);
    } catch (const ToolError& e) {
      // A full disk ends the take, not the show.
      LoseTake(e);
    }
  }

  // Takes the next picture (looping at the end) and uploads it. False when the
  // clip ended and is not looped.
  bool NextInput() {
    noxrender::Image frame;
    if (!source_->Next(&frame)) {
      SayDamageOnce();
      if (!model_->loop && !options_.scriptFrames) {
        model_->playing = false;
        return true;
      }
      // Host time runs on across the loop, as it would in any host.
      loopOffset_ = seconds_ + frameStep_;
      if (take_) {
        try {
          take_->EndStretch(PlayingClip());
        } catch (const ToolError& e) {
          LoseTake(e);
        }
      }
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
    if (!survey_) survey_ = noxrender::SurveyFrame(frame, source_->still());

    size_t clamped = 0;
    input_.Upload(
        noxrender::HostPicture(std::move(frame), source_->premultiplied(), size_, &clamped));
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
    if (!input_.texture()) return;
    UpdateAdvice();
    SendParameters();
    const auto start = Clock::now();
    const hostkit::Status status =
        noxrender::DrawEffect(*instance_, *input_.texture(), *target_, seconds_,
                              stage_->tempo().bpm(), stage_->tempo().barPhase());
    AdvanceTempo();
    glFinish();  // the plug-in's time, not the time to queue its commands
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    model_->pluginMs = model_->pluginMs == 0.0 ? ms : 0.9 * model_->pluginMs + 0.1 * ms;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!status) throw ToolError("the plug-in failed: " + status.message());
    ++model_->framesShown;
    redraw_ = false;
    if (take_ && fresh_ && !realTime_) {
      const noxrender::Image out = noxrender::ReadEffect(*target_);
      const int64_t tick = std::llround((seconds_ - recordStart_) * 1000.0);
      try {
        take_->Write(noxrender::Straight(out), tick, PlayingClip(), seconds_ - loopOffset_,
                     1.0 / FrameRate().value());
      } catch (const ToolError& e) {
        // A full disk ends the take, not the show.
        LoseTake(e);
      }
    }
    fresh_ = false;
  }

  // `pressed`: the panel's buttons the scripted run presses in this frame.
  void Draw(const PanelRequests& pressed) {
    int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
    glfwGetFramebufferSize(window_->get(), &width, &height);
    glfwGetWindowSize(window_->get(), &windowWidth, &windowHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.12f, 0.12f, 0.13f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture scaled into the room beside the panel, as it is (premultiplied
    // colour over black); the effect itself still renders at its own size.
    const int panelPixels = windowWidth > 0 ? kPanelWidth * width / windowWidth : kPanelWidth;
    const Rect r = PreviewRect(size_, {std::max(0, width - panelPixels), height});
    if (r.width > 0) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->fbo());
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      const int bottom = height - r.y - r.height;
      // Enlarged, every pixel shows as a sharp block; reduced, pixels are blended.
      const bool enlarged = r.width >= int(size_.width);
      glBlitFramebuffer(0, 0, int(size_.width), int(size_.height), r.x, bottom, r.x + r.width,
                        bottom + r.height, GL_COLOR_BUFFER_BIT, enlarged ? GL_NEAREST : GL_LINEAR);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const PanelRequests requests = DrawPanel(*model_, panel_, float(windowWidth - kPanelWidth),
                                             float(kPanelWidth), float(windowHeight));
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ShowOutput();
    PanelRequests carried = requests;
    carried.toggleRecording = carried.toggleRecording || pressed.toggleRecording;
    carried.savePreset = carried.savePreset || pressed.savePreset;
    carried.toggleOutput = carried.toggleOutput || pressed.toggleOutput;
    carried.loadPreset = carried.loadPreset || pressed.loadPreset;
    Carry(carried);
    lastWidth_ = width;
    lastHeight_ = height;
  }

  void Carry(const PanelRequests& requests) {
    try {
      if (requests.savePreset) {
        SavePreset(inputs_, panel_.presetPath, panel_.title + " preset", model_->PresetSettings(),
                   stage_->PresetAppendix());
        panel_.status = std::string("saved ") + panel_.presetPath;
      }
      if (requests.loadPreset) {
        stage_->LoadPreset(panel_.presetPath, *model_);
        panel_.status = std::string("loaded ") + panel_.presetPath;
      }
      if (requests.quit) glfwSetWindowShouldClose(window_->get(), GLFW_TRUE);
      if (requests.toggleOutput) ToggleOutput();
      if (requests.toggleRecording) {
        if (take_) {
          StopRecording();
        } else {
          // The offered take name is taken afresh: another run may have used it.
          if (offeredTake_ == panel_.recordPath) OfferNextTake();
          StartRecording(panel_.recordPath);
        }
      }
    } catch (const ToolError& e) {
      // Shown in the panel and said once; the session goes on.
      panel_.status = e.what();
      Say(e.what());
    }
  }

  void HandleKeys() {
    GLFWwindow* w = window_->get();
    // The output window takes the keys too: on a single screen it covers the panel.
    auto down = [w, this](int key) {
      return glfwGetKey(w, key) == GLFW_PRESS || (output_ && output_->KeyDown(key));
    };
    const bool space = down(GLFW_KEY_SPACE);
    const bool right = down(GLFW_KEY_RIGHT);
    // Esc, q and Ctrl+Q quit; while a take runs the panel asks first, and then
    // Enter finishes the take and quits, Esc goes on playing.
    const bool escape = down(GLFW_KEY_ESCAPE) && !escapeHeld_;
    const bool q = down(GLFW_KEY_Q) && !qHeld_;
    const bool enter = (down(GLFW_KEY_ENTER) || down(GLFW_KEY_KP_ENTER)) && !enterHeld_;
    const bool typing = ImGui::GetIO().WantCaptureKeyboard;
    if (panel_.askQuit) {
      if (enter) {
        panel_.askQuit = false;
        glfwSetWindowShouldClose(w, GLFW_TRUE);
      } else if (escape) {
        panel_.askQuit = false;
      }
    } else {
      if (!typing && space && !spaceHeld_) model_->playing = !model_->playing;
      if (!typing && right && !rightHeld_) {
        model_->playing = false;
        model_->stepRequested = true;
      }
      if (!typing && (escape || q)) {
        if (take_) {
          panel_.askQuit = true;
        } else {
          glfwSetWindowShouldClose(w, GLFW_TRUE);
        }
      }
    }
    if (!panel_.askQuit) stageKeys_.Poll(w, typing, SteadySeconds(), *stage_, *model_);
    spaceHeld_ = space;
    rightHeld_ = right;
    escapeHeld_ = down(GLFW_KEY_ESCAPE);
    qHeld_ = down(GLFW_KEY_Q);
    enterHeld_ = down(GLFW_KEY_ENTER) || down(GLFW_KEY_KP_ENTER);
  }

  // The scripted run's window size change, waited for so that the next frames are
  // drawn at the new size.
  void ResizeWindow(noxrender::Size size) {
    GLFWwindow* w = window_->get();
    glfwSetWindowSize(w, int(size.width), int(size.height));
    const auto until = Clock::now() + std::chrono::seconds(2);
    int width = 0, height = 0;
    do {
      glfwWaitEventsTimeout(0.02);
      glfwGetWindowSize(w, &width, &height);
    } while ((width != int(size.width) || height != int(size.height)) && Clock::now() < until);
  }

  // An OSC /nox/record: the panel's Record button when the take is not already so.
  void CarryStageRequests(const StageRequests& requests) {
    if (!requests.record || *requests.record == (take_ != nullptr)) return;
    PanelRequests press;
    press.toggleRecording = true;
    Carry(press);
  }

  // The frame clock moves the bar on: real time, or in a scripted run the clip's own
  // frame step, so that a scripted run sends the same beat every time.
  void AdvanceTempo() {
    const auto now = Clock::now();
    const double real = lastBeat_ == Clock::time_point{}
                            ? 0.0
                            : std::chrono::duration<double>(now - lastBeat_).count();
    lastBeat_ = now;
    stage_->tempo().Advance(options_.scriptFrames > 0 ? frameStep_ : real);
  }

  static double SteadySeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  }

  // `asked`: by the command line (--record), whose take decides the exit status.
  void StartRecording(const std::string& path, bool asked = false) {
    noxrender::VideoSettings settings;
    settings.size = size_;
    settings.timeBase = {1, 1000};
    settings.frameRate = FrameRate();
    settings.audio = PlayingClip() ? PlayingClip()->audioStream() : nullptr;
    settings.keepUnderFreeName = true;
    take_ = std::make_unique<Take>(inputs_, path, settings);
    if (!take_->soundNote().empty() && !soundNoteSaid_) {
      Say("warning: " + take_->soundNote());
      soundNoteSaid_ = true;
    }
    recordStart_ = seconds_;
    takeAsked_ = asked;
    takeStarted_ = false;
    panel_.recording = true;
    panel_.status = "recording to " + path;
  }

  void StopRecording() {
    if (!take_) return;
    const std::unique_ptr<Take> take = std::move(take_);
    panel_.recording = false;
    const std::string asked = take->path();
    try {
      take->Finish(PlayingClip());
    } catch (const ToolError& e) {
      LoseTake(*take, e);
      return;
    }
    if (take->path() != asked) {
      Say("warning: " + asked + " appeared while recording and is not ours; it is kept, and " +
          "the take went to " + take->path());
    }
    const std::string done = "recorded " + std::to_string(take->frames()) +
                             (take->frames() == 1 ? " frame to " : " frames to ") + take->path();
    panel_.status = done;
    Say(done);
    if (offeredTake_ == panel_.recordPath) OfferNextTake();
  }

  // The take that could not be written: the writer has removed what it held, so a
  // half file never stays behind; the line names the file and why.
  void LoseTake(const Take& take, const ToolError& e) {
    const int64_t frames = take.frames();
    Tell(std::string(e.what()) + "; the take (" + std::to_string(frames) +
             (frames == 1 ? " frame" : " frames") + ") is not kept",
         takeAsked_ ? e.exitCode() : 0);
    if (offeredTake_ == panel_.recordPath) OfferNextTake();
  }

  // The same for the take running now, which ends here.
  void LoseTake(const ToolError& e) {
    const std::unique_ptr<Take> take = std::move(take_);
    panel_.recording = false;
    if (take) LoseTake(*take, e);
  }

  // Ends a recording on the way out; a failure is said, not thrown over another one.
  void FinishTake() {
    try {
      StopRecording();
    } catch (const ToolError& e) {
      Say(e.what());
    }
  }

  // The clip playing when it is a video file (or camera), whose sound a take carries.
  noxrender::VideoSource* PlayingClip() const {
    return dynamic_cast<noxrender::VideoSource*>(source_.get());
  }

  noxrender::Rational FrameRate() const {
    return source_->frameRate().valid() ? source_->frameRate()
                                        : noxrender::Rational{int(std::lround(options_.fps)), 1};
  }

  // Puts the next free take number into the panel's record field.
  void OfferNextTake() {
    offeredTake_ = NextTakeName(".");
    std::snprintf(panel_.recordPath, sizeof panel_.recordPath, "%s", offeredTake_.c_str());
  }

  // The stage output on the chosen monitor; the effect is rendered at its size from
  // the next frame on.
  void OpenOutput() {
    output_ = std::make_unique<OutputWindow>(window_->get(), ChooseMonitor(options_.outputMonitor),
                                             "nox-live output: " + panel_.title);
    RenderAt(output_->size());
    panel_.outputOpen = true;
    panel_.outputName = output_->describe();
  }

  void CloseOutput() {
    output_.reset();
    RenderAt(effectSize_);
    panel_.outputOpen = false;
    panel_.outputName.clear();
  }

  // The panel's switch. A take keeps the size it started with, so the output (which
  // changes the size the effect renders at) waits for the take to end.
  void ToggleOutput() {
    if (take_) {
      throw ToolError(std::string("the output window ") + (output_ ? "closes" : "opens") +
                      " between takes: a take keeps the size it started with");
    }
    if (output_) {
      CloseOutput();
    } else {
      OpenOutput();
    }
  }

  // The plug-in is told of the new size as a host tells it of a resize, so its
  // instance and temporal state go on; the picture it draws into follows, and the
  // input follows with the next frame.
  void RenderAt(noxrender::Size size) {
    if (size.width == size_.width && size.height == size_.height) return;
    std::string error;
    auto target = hostkit::OutputTarget::Create(size.width, size.height, &error);
    if (!target) throw ToolError("cannot create the effect's frame buffer: " + error);
    const hostkit::Status status = instance_->Resize(ffgl::Viewport{0, 0, size.width, size.height});
    if (!status) {
      throw ToolError("the plug-in refused the size " + SizeText(size) + ": " + status.message());
    }
    target_ = std::move(target);
    size_ = size;
    redraw_ = true;
  }

  // The effect's picture on the output window; a scripted run with a screenshot
  // keeps its pixels for the output's own screenshot.
  void ShowOutput() {
    if (!output_) return;
    if (output_->closeRequested()) {
      CloseOutput();
      return;
    }
    const bool grab = options_.scriptFrames > 0 && !options_.screenshot.empty();
    output_->Show(target_->texture(), size_, grab);
  }

  void Finish() {
    // The take first: a refused screenshot or preset must not cost it. Each output is
    // tried whatever became of the one before; each failure is one line.
    StopRecording();
    if (!options_.screenshot.empty()) {
      SaveAtEnd([&] {
        SaveScreenshot(inputs_, options_.screenshot, GrabWindow(lastWidth_, lastHeight_));
      });
      if (output_) {
        SaveAtEnd(
            [&] { SaveScreenshot(inputs_, OutputShotName(options_.screenshot), output_->shot()); });
      }
    }
    if (!options_.savePreset.empty()) {
      SaveAtEnd([&] {
        SavePreset(inputs_, options_.savePreset, panel_.title + " preset", model_->PresetSettings(),
                   stage_->PresetAppendix());
      });
    }
  }

  // An output the command line asked for at the end of the run.
  template <typename Save>
  void SaveAtEnd(const Save& save) {
    try {
      save();
    } catch (const ToolError& e) {
      Tell(e.what(), e.exitCode());
    }
  }

  LiveOptions options_;
  noxrender::Options sourceOptions_;
  std::unique_ptr<noxrender::FrameSource> source_;
  noxrender::Size size_;  // the size the effect renders at: its own, or the output's
  noxrender::Size effectSize_;
  std::unique_ptr<OutputWindow> output_;
  std::shared_ptr<hostkit::PluginLibrary> library_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Gui> gui_;
  std::unique_ptr<hostkit::PluginInstance> instance_;
  std::vector<hostkit::ParameterRecord> records_;
  std::unique_ptr<LiveModel> model_;
  std::unique_ptr<StageControl> stage_;
  StageKeys stageKeys_;
  StagePanelState stagePanel_;
  Clock::time_point lastBeat_{};
  noxrender::InputFeed input_;
  std::unique_ptr<hostkit::OutputTarget> target_;
  std::unique_ptr<Take> take_;
  std::vector<std::string> inputs_;
  std::string offeredTake_;
  Clock::time_point last_{};
  bool finished_ = false;
  bool takeAsked_ = false;    // the take running was asked for by --record
  int lostOutputStatus_ = 0;  // see Tell
  bool soundNoteSaid_ = false;
  PanelState panel_;
  std::optional<noxrender::FrameSurvey> survey_;
  bool adviceSaid_ = false;
  double seconds_ = 0.0;
  double frameStep_ = 0.0;
  double loopOffset_ = 0.0;
  double recordStart_ = 0.0;
  int64_t clipIndex_ = 0;
  bool fresh_ = false;
  // Frames and timing of a run in real time (every run but one of --script-frames,
  // which steps one frame a turn so that it shows the same frames every time).
  static constexpr double kClockSlack = 1e-9;  // frame times are sums of rounded steps
  bool realTime_ = false;
  Clock::time_point turn_{};
  Clock::time_point sessionStart_{};
  std::optional<noxrender::Image> pending_;
  double pendingClip_ = 0.0;
  double lastRead_ = 0.0;
  double lastStep_ = 0.0;
  double shownClip_ = 0.0;
  bool redraw_ = true;
  bool damageSaid_ = false;
  bool takeStarted_ = false;
  Clock::time_point takeStart_{};
  int64_t nextTakeFrame_ = 0;
  bool spaceHeld_ = false;
  bool rightHeld_ = false;
  bool escapeHeld_ = false;
  bool qHeld_ = false;
  bool enterHeld_ = false;
  int lastWidth_ = 0;
  int lastHeight_ = 0;
};

void FinishOpenTake() {
  if (gOpenSession != nullptr) gOpenSession->FinishTakeAtExit();
}

}  // namespace

int RunLive(int argc, char** argv) {
  try {
    const LiveOptions options = ParseLiveOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(LiveHelpText().c_str(), stdout);
      return noxrender::kExitOk;
    }
    if (options.listCameras) {
      std::fputs(noxrender::CameraListText(noxrender::ListCameras()).c_str(), stdout);
      return noxrender::kExitOk;
    }
    ::setenv("FX_DEMO_CLOCK", "1", 0);
    InstallQuitSignals();
    static const bool finishAtExit = std::atexit(FinishOpenTake) == 0;
    (void)finishAtExit;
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
