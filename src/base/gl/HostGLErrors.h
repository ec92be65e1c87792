#pragma once

#include <array>

#include "base/gl/GL.h"

namespace ffglex {

// GL keeps one flag per kind of error until someone asks, and a refused allocation of
// ours (a size above the driver's limit, memory it cannot give) sets one. Creation takes
// the host's pending errors off first, clears what its own calls left, and raises the
// host's again when it ends, each with a call that changes nothing but the flag. So the
// host finds exactly the errors it had, and none of ours. Only creation does this (the
// first frames, a new size, the loader's start): the steady frame never asks for errors.
// A pending GL_OUT_OF_MEMORY of the host's cannot be raised without risk, so it is the
// one kind that does not come back.
class HostGLErrors {
 public:
  HostGLErrors();
  ~HostGLErrors();
  HostGLErrors(const HostGLErrors&) = delete;
  HostGLErrors& operator=(const HostGLErrors&) = delete;

 private:
  // At most one flag per kind: invalid enum, value, operation, frame-buffer operation,
  // out of memory, and the two stack errors of debug contexts.
  static constexpr int kKinds = 8;
  std::array<GLenum, kKinds> pending_{};
  int count_ = 0;
};

}  // namespace ffglex
