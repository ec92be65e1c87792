/*
 * Decides who gives a texture unit back to the host, the open frame's record or this object: Save
 * makes the choice and Restore follows it.
 */
#include "base/gl/SavedTextureUnit.h"

#include "base/gl/FrameGLState.h"

namespace ffglex {

namespace {

GLenum BindingQuery(GLenum target) {
  switch (target) {
    case GL_TEXTURE_3D:
      return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_2D_ARRAY:
      return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_RECTANGLE:
      return GL_TEXTURE_BINDING_RECTANGLE;
    case GL_TEXTURE_CUBE_MAP:
      return GL_TEXTURE_BINDING_CUBE_MAP;
    default:
      return GL_TEXTURE_BINDING_2D;
  }
}

}  // namespace

void SavedTextureUnit::Save(GLenum target, GLuint unit) {
  target_ = target;
  unit_ = unit;
  FrameGLState* frame = FrameGLState::Open();
  // The record covers only 2D textures on units below kTextureUnits; a 3D texture is read and put
  // back here even inside a frame.
  keptByFrame_ = frame && target == GL_TEXTURE_2D && unit < FrameGLState::kTextureUnits;
  if (keptByFrame_) {
    frame->KeepHostTextureUnit(unit);
    return;
  }
  glGetIntegerv(BindingQuery(target), &texture_);
  glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
  if (sampler_ != 0) glBindSampler(unit, 0);
}

void SavedTextureUnit::Restore() const {
  glBindTexture(target_, static_cast<GLuint>(texture_));
  if (!keptByFrame_ && sampler_ != 0) glBindSampler(unit_, static_cast<GLuint>(sampler_));
}

}  // namespace ffglex
