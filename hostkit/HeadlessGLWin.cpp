// The Windows side of GLContext: a hidden window per context (WGL needs a device
// context with a pixel format even when nothing is ever drawn to it) and an OpenGL 4.1
// core context made with wglCreateContextAttribsARB. That function only exists once a
// context is current, so a throw-away legacy context on a throw-away window fetches it
// first, once per process. display_ holds the window, context_ the HGLRC.
#if defined(_WIN32)

#include <GL/glew.h>
#include <windows.h>

#include <cstdio>
#include <mutex>

#include "HeadlessGL.h"

namespace hostkit {
namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kContextMajorVersion = 0x2091;
constexpr int kContextMinorVersion = 0x2092;
constexpr int kContextProfileMask = 0x9126;
constexpr int kContextCoreProfileBit = 0x0001;

using CreateContextAttribsFn = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr const wchar_t* kWindowClass = L"NoxHostKitHiddenGL";

// Call it straight after the failing call, before any clean-up: the code is per thread and later
// Win32 calls may overwrite it. The result reads like "cannot create a hidden window (error 8)".
std::string LastError(const char* what) {
  char text[64];
  std::snprintf(text, sizeof text, " (error %lu)", static_cast<unsigned long>(GetLastError()));
  return std::string(what) + text;
}

// The outcome of the one-time fetch. The mutex covers the other three fields, and tried tells "not
// yet fetched" from "fetched and failed".
struct Bootstrap {
  std::mutex mutex;
  bool tried = false;
  CreateContextAttribsFn createContextAttribs = nullptr;
  std::string error;
};

Bootstrap& Boot() {
  static Bootstrap boot;
  return boot;
}

bool RegisterWindowClass(std::string* error) {
  WNDCLASSW wc{};
  // A private device context per window keeps the pixel format and GetDC cheap.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  // A class that already exists under this name serves just as well, so that error counts as
  // success.
  if (RegisterClassW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    if (error) *error = LastError("cannot register the hidden window class");
    return false;
  }
  return true;
}

// A never-shown window whose device context carries an RGBA8 double-buffered format.
HWND MakeHiddenWindow(std::string* error) {
  // On success the caller owns the window and must destroy it; on a later failure in here it is
  // destroyed before returning null.
  HWND window = CreateWindowExW(0, kWindowClass, L"hostkit", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) {
    if (error) *error = LastError("cannot create a hidden window");
    return nullptr;
  }
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  // A missing device context is turned into format 0, the same value ChoosePixelFormat answers on
  // failure, so one test below covers both.
  const int format = dc ? ChoosePixelFormat(dc, &pfd) : 0;
  if (format == 0 || !SetPixelFormat(dc, format, &pfd)) {
    // The error text is built before DestroyWindow, which could change the last error.
    if (error) *error = LastError("cannot set a pixel format on the hidden window");
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

// Registers the window class, then uses a temporary window and legacy context to look up the
// function. The lock is held throughout, so threads creating their first contexts together do this
// work once; later calls return the cached pointer or repeat the saved error.
CreateContextAttribsFn FetchCreateContextAttribs(std::string* error) {
  Bootstrap& boot = Boot();
  std::lock_guard<std::mutex> lock(boot.mutex);
  if (boot.tried) {
    if (!boot.createContextAttribs && error) *error = boot.error;
    return boot.createContextAttribs;
  }
  // Set before the attempt, so that each early return below is remembered as a failure too.
  boot.tried = true;
  if (!RegisterWindowClass(&boot.error)) {
    if (error) *error = boot.error;
    return nullptr;
  }
  HWND window = MakeHiddenWindow(&boot.error);
  if (window == nullptr) {
    if (error) *error = boot.error;
    return nullptr;
  }
  HDC dc = GetDC(window);
  HGLRC legacy = wglCreateContext(dc);
  // wglGetProcAddress answers null without a current context, so the lookup happens only once the
  // legacy one is bound.
  if (legacy != nullptr && wglMakeCurrent(dc, legacy)) {
    boot.createContextAttribs = reinterpret_cast<CreateContextAttribsFn>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    if (!boot.createContextAttribs)
      boot.error = "cannot create an OpenGL 4.1 core context: no wglCreateContextAttribsARB";
    // Unbinds the legacy context before it is deleted. The first Create in a process therefore
    // leaves its thread with no current context.
    wglMakeCurrent(nullptr, nullptr);
  } else {
    // Read here, ahead of the deletions below, so that the code is still that of the failed call.
    boot.error = LastError("cannot create a bootstrap OpenGL context");
  }
  if (legacy != nullptr) wglDeleteContext(legacy);
  DestroyWindow(window);
  if (!boot.createContextAttribs && error) *error = boot.error;
  return boot.createContextAttribs;
}

struct LoaderState {
  std::once_flag once;
  bool ok = false;
  std::string error;
};

LoaderState& Loader() {
  static LoaderState state;
  return state;
}

// Runs once, from the first successful wglMakeCurrent in MakeCurrent, since glewInit needs a
// current context. Success takes both GLEW_OK and a sample of core functions that are really
// there.
void StartLoader() {
  LoaderState& state = Loader();
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  const bool coreLoaded = glGenFramebuffers != nullptr && glBindFramebuffer != nullptr &&
                          glCreateProgram != nullptr && glGenVertexArrays != nullptr &&
                          glTexImage3D != nullptr;
  if (result == GLEW_OK && coreLoaded) {
    state.ok = true;
    return;
  }
  state.error = "cannot load OpenGL entry points: glewInit answered " +
                std::to_string(static_cast<unsigned>(result)) +
                (coreLoaded ? "" : " and core functions are missing");
}

// The class has CS_OWNDC, so a window gives the same private device context each time and it need
// not be released.
HDC DeviceContext(void* window) { return GetDC(static_cast<HWND>(window)); }

}  // namespace

// Each context gets its own window, because a window's pixel format can be set only once. The
// bootstrap has to come first: it also registers the class that MakeHiddenWindow uses.
std::unique_ptr<GLContext> GLContext::Create(std::string* error, const GLContext* shareWith) {
  CreateContextAttribsFn createContextAttribs = FetchCreateContextAttribs(error);
  if (createContextAttribs == nullptr) return nullptr;
  HWND window = MakeHiddenWindow(error);
  if (window == nullptr) return nullptr;
  // Pairs of name and value, closed by a single 0: version 4.1, core profile.
  const int attributes[] = {kContextMajorVersion,   4, kContextMinorVersion, 1, kContextProfileMask,
                            kContextCoreProfileBit, 0};
  HGLRC share = shareWith ? static_cast<HGLRC>(shareWith->context_) : nullptr;
  HGLRC context = createContextAttribs(GetDC(window), share, attributes);
  if (context == nullptr) {
    if (error) *error = LastError("cannot create an OpenGL 4.1 core context");
    DestroyWindow(window);
    return nullptr;
  }
  return std::unique_ptr<GLContext>(new GLContext(window, context));
}

// The order is release, delete, destroy: the window goes last because its device context is what
// the GL context was bound to. A context still current on another thread cannot be deleted from
// here, so release it there first.
GLContext::~GLContext() {
  if (IsCurrent()) ReleaseCurrent();
  wglDeleteContext(static_cast<HGLRC>(context_));
  DestroyWindow(static_cast<HWND>(display_));
}

// When the loader fails the answer is false, yet the context has already been made current and
// remains so.
bool GLContext::MakeCurrent(std::string* error) {
  if (!wglMakeCurrent(DeviceContext(display_), static_cast<HGLRC>(context_))) {
    if (error) *error = LastError("cannot make the context current");
    return false;
  }
  LoaderState& loader = Loader();
  std::call_once(loader.once, StartLoader);
  if (!loader.ok) {
    if (error) *error = loader.error;
    return false;
  }
  return true;
}

// Having no current context already counts as success, so callers may release twice.
bool GLContext::ReleaseCurrent(std::string* error) {
  if (wglGetCurrentContext() == nullptr) return true;
  if (!wglMakeCurrent(nullptr, nullptr)) {
    if (error) *error = LastError("cannot release the current context");
    return false;
  }
  return true;
}

// Compares with the calling thread's context only; it answers false while another thread holds
// this one.
bool GLContext::IsCurrent() const { return wglGetCurrentContext() == context_; }

void* GLContext::CurrentNativeHandle() { return reinterpret_cast<void*>(wglGetCurrentContext()); }

std::string GLContext::DescribeCurrent() {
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

#endif  // _WIN32
