#include "host/GLLoader.h"

#include "base/gl/GL.h"

namespace {
enum class LoaderState { kNotTried, kSucceeded, kFailed };
LoaderState gState = LoaderState::kNotTried;
}  // namespace

bool CoreEntryPointsLoaded() {
  // The OpenGL 4.1 core entry points beyond 1.1 that the plug-in calls.
  const void* required[] = {
      reinterpret_cast<const void*>(glCreateProgram),
      reinterpret_cast<const void*>(glCreateShader),
      reinterpret_cast<const void*>(glShaderSource),
      reinterpret_cast<const void*>(glLinkProgram),
      reinterpret_cast<const void*>(glUseProgram),
      reinterpret_cast<const void*>(glIsProgram),
      reinterpret_cast<const void*>(glGetUniformLocation),
      reinterpret_cast<const void*>(glUniform1f),
      reinterpret_cast<const void*>(glUniform4f),
      reinterpret_cast<const void*>(glUniform1i),
      reinterpret_cast<const void*>(glActiveTexture),
      reinterpret_cast<const void*>(glBindSampler),
      reinterpret_cast<const void*>(glGenSamplers),
      reinterpret_cast<const void*>(glSamplerParameteri),
      reinterpret_cast<const void*>(glEnablei),
      reinterpret_cast<const void*>(glDisablei),
      reinterpret_cast<const void*>(glColorMaski),
      reinterpret_cast<const void*>(glGenFramebuffers),
      reinterpret_cast<const void*>(glBindFramebuffer),
      reinterpret_cast<const void*>(glFramebufferTexture2D),
      reinterpret_cast<const void*>(glCheckFramebufferStatus),
      reinterpret_cast<const void*>(glClearBufferfv),
      reinterpret_cast<const void*>(glGenVertexArrays),
      reinterpret_cast<const void*>(glBindVertexArray),
      reinterpret_cast<const void*>(glGenBuffers),
      reinterpret_cast<const void*>(glBufferData),
      reinterpret_cast<const void*>(glVertexAttribPointer),
      reinterpret_cast<const void*>(glEnableVertexAttribArray),
      reinterpret_cast<const void*>(glGenQueries),
      reinterpret_cast<const void*>(glQueryCounter),
      reinterpret_cast<const void*>(glGetQueryObjectui64v),
  };
  for (const void* fn : required)
    if (!fn) return false;
  return true;
}

bool EnsureGLLoader() {
  if (gState == LoaderState::kNotTried) {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW also looks for a GLX display after loading the core entry points; inside an
    // EGL host there is none and it says so (GLEW_ERROR_NO_GLX_DISPLAY), which is harmless.
#ifdef GLEW_ERROR_NO_GLX_DISPLAY
    const bool answered = result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY;
#else
    const bool answered = result == GLEW_OK;
#endif
    gState = answered && CoreEntryPointsLoaded() ? LoaderState::kSucceeded : LoaderState::kFailed;
    // glewInit probes with calls that may leave an error behind in core profiles.
    DrainGLErrors();
  }
  return gState == LoaderState::kSucceeded;
}
