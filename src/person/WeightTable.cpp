#include "person/WeightTable.h"

#include "base/gl/HostGLErrors.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"

namespace person {

bool WeightTable::Upload(const NetworkPlan& plan) {
  if (Created()) return true;
  // An upload the driver refuses leaves an error of ours; the host finds only its own.
  const ffglex::HostGLErrors hostErrors;
  const int width = NetworkPlan::kWeightTableWidth, height = plan.WeightTableHeight();
  if (height <= 0 || plan.weights.size() != size_t(width) * height * 4) return false;
  glGenTextures(1, &texture_);
  if (texture_ == 0) return false;
  AllocateTexture2D(texture_, uint32_t(width), uint32_t(height), GL_RGBA16F, GL_NEAREST);
  GLint stored = 0;
  {
    ffglex::Scoped2DTextureBinding bind(texture_);
    // The host's row length, skips or alignment would scatter the table.
    ffglex::DefaultUnpackSettings();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_HALF_FLOAT,
                    plan.weights.data());
    // Made once per context, never in a frame: asking whether the storage exists is
    // the one way to tell a refused allocation here.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &stored);
  }
  if (stored != width || glGetError() != GL_NO_ERROR) {
    Release();
    return false;
  }
  bytes_ = uint64_t(width) * height * 8;
  return true;
}

void WeightTable::Release() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  bytes_ = 0;
}

}  // namespace person
