#include "base/gl/HostGLErrors.h"

#include "base/gl/HostStateKeeper.h"

namespace ffglex {

namespace {

// Bounded: a lost context may report errors for ever.
constexpr int kDrainLimit = 32;

// Sets the flag of `error` with a call that GL refuses before it changes anything.
void Raise(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      glEnable(GL_NONE);
      break;
    case GL_INVALID_VALUE:
      glViewport(0, 0, -1, -1);
      break;
    case GL_INVALID_OPERATION:
      // A name no glGenVertexArrays gave out.
      if (glBindVertexArray) glBindVertexArray(~0u);
      break;
    case GL_INVALID_FRAMEBUFFER_OPERATION: {
      // A clear into a frame buffer with nothing attached.
      if (!glGenFramebuffers || !glBindFramebuffer || !glDeleteFramebuffers) break;
      GLuint empty = 0;
      glGenFramebuffers(1, &empty);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, empty);
      glClear(GL_COLOR_BUFFER_BIT);
      const HostStateKeeper* keeper = HostStateKeeper::Open();
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keeper ? GLuint(keeper->drawFramebuffer) : 0u);
      glDeleteFramebuffers(1, &empty);
      break;
    }
    default:
      break;
  }
}

}  // namespace

HostGLErrors::HostGLErrors() {
  for (int i = 0; i < kDrainLimit; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    if (count_ < kKinds) pending_[size_t(count_++)] = error;
  }
}

HostGLErrors::~HostGLErrors() {
  for (int i = 0; i < kDrainLimit && glGetError() != GL_NO_ERROR; ++i) {
  }
  for (int i = 0; i < count_; ++i) Raise(pending_[size_t(i)]);
}

}  // namespace ffglex
