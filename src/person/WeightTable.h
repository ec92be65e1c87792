#pragma once
#include <cstdint>

#include "base/gl/GL.h"
#include "person/NetworkPlan.h"

namespace person {

// The person network's weights and biases in one RGBA16F texture (read texel by texel).
// The weights are half floats in the model file, so the table holds them exactly.
class WeightTable {
 public:
  bool Upload(const NetworkPlan& plan);
  bool Created() const { return texture_ != 0; }
  void Release();
  GLuint TextureId() const { return texture_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  GLuint texture_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace person
