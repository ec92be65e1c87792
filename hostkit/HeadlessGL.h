// A headless OpenGL 4.1 core context for running plug-ins without a window: EGL on
// Mesa's surfaceless platform (or the default display), no surface, drawing only into
// frame buffer objects. Several contexts may live side by side; they share one EGL
// display that stays initialised for the life of the process.
#pragma once

#include <memory>
#include <string>

namespace hostkit {

class GLContext {
 public:
  // Creates a context (not yet current). On failure answers null and puts the reason
  // into *error. With shareWith the new context shares objects with that one.
  static std::unique_ptr<GLContext> Create(std::string* error,
                                           const GLContext* shareWith = nullptr);

  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes this context current on the calling thread. The first time any context
  // becomes current the host's own GL entry points are loaded (GLEW); a failure there
  // is reported here and remembered.
  bool MakeCurrent(std::string* error = nullptr);
  // Leaves the calling thread with no current context.
  static bool ReleaseCurrent(std::string* error = nullptr);
  bool IsCurrent() const;

  // The EGLContext and EGLDisplay, as opaque pointers so that callers need not see
  // the EGL headers.
  void* NativeHandle() const { return context_; }
  void* NativeDisplay() const { return display_; }
  // The EGLContext current on the calling thread, or null.
  static void* CurrentNativeHandle();

  // "OpenGL <version> / <renderer>" of the current context, for messages.
  static std::string DescribeCurrent();

 private:
  GLContext(void* display, void* context) : display_(display), context_(context) {}

  void* display_;
  void* context_;
};

}  // namespace hostkit
