#pragma once

#include "base/Plugin.h"

namespace ffglqs {

// A plug-in with one input texture: adds the input varying and sampler to the
// fragment header and the vertex stage that maps the quad onto the used part of it.
class Effect : public Plugin {
 public:
  explicit Effect(bool supportTopLeftTextureOrientation);
};

}  // namespace ffglqs
