#pragma once

#include "base/gl/GL.h"

namespace ffglex {

// What one texture unit held before we bound a texture of our own there: the host's
// texture of that target and its sampler object. A host sampler object would override
// our textures' filtering and wrapping, so none stays bound while ours are read.
//
// Inside a frame the frame record keeps a unit's 2D texture and sampler (read the first
// time the frame uses the unit, put back once when the frame ends), so Restore only
// unbinds ours; outside a frame (set-up, release, a pass called on its own) Save reads
// them and Restore puts them back at once.
class SavedTextureUnit {
 public:
  // `unit` must be active; leaves no sampler object bound on it.
  void Save(GLenum target, GLuint unit);
  // `unit` must be active.
  void Restore() const;

 private:
  GLenum target_ = GL_TEXTURE_2D;
  GLuint unit_ = 0;
  bool keptByFrame_ = false;
  GLint texture_ = 0;
  GLint sampler_ = 0;
};

}  // namespace ffglex
