/*
 * Makes windowless OpenGL 4.1 core contexts through EGL and loads the GL entry points for the
 * process. Create opens the one shared display, finds a config if the driver insists on one, and
 * wraps the new context in a GLContext. MakeCurrent binds that context and only then runs the GLEW
 * loader, because GLEW needs a current context. The outcomes of opening the display and of loading
 * sit in function-local statics, so a failure is remembered and reported again instead of being
 * retried.
 */
#include "HeadlessGL.h"

// The X11 headers define macros (None, Status, Bool...) that collide with ordinary
// identifiers; a surfaceless context never needs them.
#define EGL_NO_X11 1
#define MESA_EGL_NO_X11_HEADERS 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef EGL_NO_CONFIG_KHR
#define EGL_NO_CONFIG_KHR ((EGLConfig)0)
#endif

namespace hostkit {
namespace {

std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// eglGetError also resets the stored code, so call this once per failure and before any further
// EGL call on the thread.
std::string EglError() { return "EGL error " + Hex(static_cast<unsigned>(eglGetError())); }

// Matches whole words, since one extension name can begin another. Looking for "EGL_KHR_image" in
// "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by '_' and is skipped; the search
// moves on 13 characters and the second hit ends at the terminator, so the answer is true.
bool HasExtension(const char* list, const char* name) {
  // eglQueryString answers null on failure, which counts here as having no extensions.
  if (list == nullptr) return false;
  const size_t len = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += len) {
    const bool startOk = p == list || p[-1] == ' ';
    const bool endOk = p[len] == '\0' || p[len] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// One display for every context of the process. Terminating it while a plug-in may
// still hold GL objects of one of its contexts gains nothing, so it stays up.
struct SharedDisplay {
  std::mutex mutex;
  bool tried = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

SharedDisplay& Display() {
  static SharedDisplay shared;
  return shared;
}

EGLDisplay OpenDisplay(std::string* error) {
  SharedDisplay& shared = Display();
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Later callers get the first outcome, good or bad, together with the saved reason.
  if (shared.tried) {
    if (shared.display == EGL_NO_DISPLAY && error) *error = shared.error;
    return shared.display;
  }
  shared.tried = true;

  std::string reasons;
  // Asking without a display yields the client extensions, the ones that can be known before a
  // display is opened.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay != nullptr &&
      HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
      shared.display = display;
      return display;
    }
    // The reason is kept rather than returned, because the default display is still to be tried.
    // If that fails too, both reasons end up in one message.
    reasons = "surfaceless platform: " + EglError();
  } else {
    reasons = "surfaceless platform not offered";
  }

  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
    shared.display = display;
    return display;
  }
  reasons += "; default display: " + EglError();
  shared.error = "no EGL display: " + reasons;
  if (error) *error = shared.error;
  return EGL_NO_DISPLAY;
}

// The host's own GL entry points, loaded once per process.
struct LoaderState {
  std::once_flag once;
  bool ok = false;
  std::string error;
};

LoaderState& Loader() {
  static LoaderState state;
  return state;
}

void StartLoader() {
  LoaderState& state = Loader();
  // Makes GLEW look up entry points even when the driver does not advertise their extension.
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // Under EGL GLEW also tries GLX and answers "no GLX display" although the core
  // entry points did load; judge by those instead.
  const bool coreLoaded = glGenFramebuffers != nullptr && glBindFramebuffer != nullptr &&
                          glCreateProgram != nullptr && glGenVertexArrays != nullptr &&
                          glTexImage3D != nullptr;
  if ((result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) && coreLoaded) {
    state.ok = true;
    return;
  }
  state.error = "cannot load OpenGL entry points: glewInit answered " +
                std::to_string(static_cast<unsigned>(result)) +
                (coreLoaded ? "" : " and core functions are missing");
}

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(std::string* error, const GLContext* shareWith) {
  std::string localError;
  EGLDisplay display = OpenDisplay(&localError);
  if (display == EGL_NO_DISPLAY) {
    if (error) *error = localError;
    return nullptr;
  }
  // The bound API is per-thread state that starts out as OpenGL ES, so it is selected on each
  // Create, before the calls that depend on it.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "cannot select the OpenGL API: " + EglError();
    return nullptr;
  }

  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // Stays "no config" when the driver offers either configless extension; otherwise
  // eglChooseConfig below overwrites it.
  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (!HasExtension(extensions, "EGL_KHR_no_config_context") &&
      !HasExtension(extensions, "EGL_MESA_configless_context")) {
    // Older drivers need some config even though nothing is ever drawn to a surface.
    const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) {
      if (error) *error = "cannot create an OpenGL 4.1 core context: no usable EGL config";
      return nullptr;
    }
  }
  // MakeCurrent passes EGL_NO_SURFACE for both drawing and reading, which only works with this
  // extension.
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    if (error) *error = "cannot create an OpenGL 4.1 core context: no surfaceless contexts";
    return nullptr;
  }

  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               1,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  EGLContext share = shareWith ? static_cast<EGLContext>(shareWith->context_) : EGL_NO_CONTEXT;
  EGLContext context = eglCreateContext(display, config, share, attributes);
  if (context == EGL_NO_CONTEXT) {
    if (error) *error = "cannot create an OpenGL 4.1 core context: " + EglError();
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<GLContext>(new GLContext(display, context));
}

// EGL puts off destroying a context that is still current, so it is released first if this thread
// holds it. The display is left alone because other contexts share it.
GLContext::~GLContext() {
  if (IsCurrent()) ReleaseCurrent();
  eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
}

// Order matters: the context is bound before the loader runs. If only the loader fails, the answer
// is false but the context is already current and stays so.
bool GLContext::MakeCurrent(std::string* error) {
  if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                      static_cast<EGLContext>(context_))) {
    if (error) *error = "cannot make the context current: " + EglError();
    return false;
  }
  LoaderState& loader = Loader();
  // Threads arriving together wait here until the one load has finished, so the reads of ok and
  // error below see its result.
  std::call_once(loader.once, StartLoader);
  if (!loader.ok) {
    if (error) *error = loader.error;
    return false;
  }
  return true;
}

// Works on whatever context the thread has, not on a particular object, so it takes the display
// from EGL. No current display means there is nothing to release, which counts as success.
bool GLContext::ReleaseCurrent(std::string* error) {
  EGLDisplay display = eglGetCurrentDisplay();
  if (display == EGL_NO_DISPLAY) return true;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    if (error) *error = "cannot release the current context: " + EglError();
    return false;
  }
  return true;
}

bool GLContext::IsCurrent() const { return eglGetCurrentContext() == context_; }

void* GLContext::CurrentNativeHandle() {
  EGLContext current = eglGetCurrentContext();
  return current == EGL_NO_CONTEXT ? nullptr : current;
}

std::string GLContext::DescribeCurrent() {
  // glGetString needs a current context, so this test has to come first.
  if (CurrentNativeHandle() == nullptr) return "no current context";
  const GLubyte* version = glGetString(GL_VERSION);
  const GLubyte* renderer = glGetString(GL_RENDERER);
  std::string text = "OpenGL ";
  text += version ? reinterpret_cast<const char*>(version) : "?";
  text += " / ";
  text += renderer ? reinterpret_cast<const char*>(renderer) : "?";
  return text;
}

}  // namespace hostkit
