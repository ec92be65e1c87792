#include "host/GLLoader.h"

#include <atomic>
#include <mutex>

#include "base/gl/GL.h"
#include "base/gl/HostGLErrors.h"
#include "base/gl/LogDiagnostic.h"

namespace {

enum class LoaderState { kNotTried, kSucceeded, kFailed };

// Instantiations of different contexts may run on different threads at once.
std::mutex gMutex;
LoaderState gState = LoaderState::kNotTried;
std::atomic<bool> gSaidMissing{false};

struct EntryPoint {
  const char* name;
  const void* function;
};

#define NOX_ENTRY(fn) \
  EntryPoint { #fn, reinterpret_cast < const void*>(fn) }

// Every entry point beyond OpenGL 1.1 the plug-in calls (OpenGL 1.1 is exported by the
// GL library itself). Read afresh each time: GLEW's pointers are what a call goes
// through, so a null one here is a crash in a frame.
std::vector<EntryPoint> Required() {
  return {
      // Programs and uniforms.
      NOX_ENTRY(glCreateProgram),
      NOX_ENTRY(glCreateShader),
      NOX_ENTRY(glShaderSource),
      NOX_ENTRY(glCompileShader),
      NOX_ENTRY(glGetShaderiv),
      NOX_ENTRY(glGetShaderInfoLog),
      NOX_ENTRY(glAttachShader),
      NOX_ENTRY(glDetachShader),
      NOX_ENTRY(glDeleteShader),
      NOX_ENTRY(glLinkProgram),
      NOX_ENTRY(glGetProgramiv),
      NOX_ENTRY(glGetProgramInfoLog),
      NOX_ENTRY(glUseProgram),
      NOX_ENTRY(glIsProgram),
      NOX_ENTRY(glDeleteProgram),
      NOX_ENTRY(glGetUniformLocation),
      NOX_ENTRY(glUniform1f),
      NOX_ENTRY(glUniform2f),
      NOX_ENTRY(glUniform3f),
      NOX_ENTRY(glUniform4f),
      NOX_ENTRY(glUniform1i),
      // Texture units and sampler objects.
      NOX_ENTRY(glActiveTexture),
      NOX_ENTRY(glGenSamplers),
      NOX_ENTRY(glDeleteSamplers),
      NOX_ENTRY(glBindSampler),
      NOX_ENTRY(glSamplerParameteri),
      // Per-draw-buffer state the host state keeper saves and sets.
      NOX_ENTRY(glEnablei),
      NOX_ENTRY(glDisablei),
      NOX_ENTRY(glIsEnabledi),
      NOX_ENTRY(glColorMaski),
      NOX_ENTRY(glGetBooleani_v),
      // Frame buffers.
      NOX_ENTRY(glGenFramebuffers),
      NOX_ENTRY(glDeleteFramebuffers),
      NOX_ENTRY(glBindFramebuffer),
      NOX_ENTRY(glFramebufferTexture2D),
      NOX_ENTRY(glCheckFramebufferStatus),
      NOX_ENTRY(glBlitFramebuffer),
      NOX_ENTRY(glDeleteRenderbuffers),
      NOX_ENTRY(glDrawBuffers),
      NOX_ENTRY(glClearBufferfv),
      NOX_ENTRY(glClearBufferuiv),
      // Vertex arrays, buffers and draws.
      NOX_ENTRY(glGenVertexArrays),
      NOX_ENTRY(glDeleteVertexArrays),
      NOX_ENTRY(glBindVertexArray),
      NOX_ENTRY(glGenBuffers),
      NOX_ENTRY(glDeleteBuffers),
      NOX_ENTRY(glBindBuffer),
      NOX_ENTRY(glBufferData),
      NOX_ENTRY(glVertexAttribPointer),
      NOX_ENTRY(glEnableVertexAttribArray),
      NOX_ENTRY(glDrawArraysInstanced),
      // Queries: timing, the debris live count and its conditional draws.
      NOX_ENTRY(glGenQueries),
      NOX_ENTRY(glDeleteQueries),
      NOX_ENTRY(glBeginQuery),
      NOX_ENTRY(glEndQuery),
      NOX_ENTRY(glQueryCounter),
      NOX_ENTRY(glGetQueryiv),
      NOX_ENTRY(glGetQueryObjectuiv),
      NOX_ENTRY(glGetQueryObjectui64v),
      NOX_ENTRY(glBeginConditionalRender),
      NOX_ENTRY(glEndConditionalRender),
  };
}

#undef NOX_ENTRY

}  // namespace

std::string MissingEntryPoint() {
  for (const EntryPoint& e : Required())
    if (!e.function) return e.name;
  return {};
}

bool CoreEntryPointsLoaded() { return MissingEntryPoint().empty(); }

std::vector<std::string> RequiredEntryPointNames() {
  std::vector<std::string> names;
  for (const EntryPoint& e : Required()) names.push_back(e.name);
  return names;
}

bool EnsureGLLoader() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gState == LoaderState::kNotTried) {
    glewExperimental = GL_TRUE;
    // glewInit probes with calls that may leave an error in core profiles; the host
    // finds only its own errors afterwards.
    const ffglex::HostGLErrors hostErrors;
    const GLenum result = glewInit();
    // GLEW also looks for a GLX display after loading the core entry points; inside an
    // EGL host there is none and it says so (GLEW_ERROR_NO_GLX_DISPLAY), which is harmless.
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    const bool answered = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
#else
    const bool answered = result == GLEW_OK;
#endif
    gState = answered ? LoaderState::kSucceeded : LoaderState::kFailed;
  }
  if (gState != LoaderState::kSucceeded) return false;
  const std::string missing = MissingEntryPoint();
  if (missing.empty()) return true;
  if (!gSaidMissing.exchange(true))
    LogDiagnostic("Nox Tessel: this OpenGL driver lacks " + missing +
                  ", which the effect needs; it cannot start here");
  return false;
}
