/*
 * Makes and deletes one sampler object; name 0 means none is held, so either call may be repeated.
 */
#include "base/gl/TexelSampler.h"

bool TexelSampler::Create() {
  if (Created()) return true;
  glGenSamplers(1, &sampler_);
  if (sampler_ == 0) return false;
  // The default minifying filter would expect mipmaps.
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

void TexelSampler::Release() {
  if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
  sampler_ = 0;
}
