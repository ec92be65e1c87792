// Concrete effects built on FXBase with chosen own parameters, shader text and
// SetupEffect settings, for the variants the Tessel effect does not exercise.
#pragma once

#include <string>
#include <vector>

#include "base/Param.h"
#include "framework/FXBase.h"

namespace fwtest {

// A minimal effect body in the framework's vocabulary; it compiles in the composed
// program whatever switches are on.
inline const char* kPlainEffect =
    "void main()\n"
    "{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    fragColor = safePM(srcPM(uv));\n"
    "}\n";

struct Variant {
  std::vector<std::string> ownParams;  // range parameters registered before SetupEffect
  std::string source = kPlainEffect;
  int withStudio3D = 1;
  int autoMaterial = 9;
  int maskDefault = 0;
};

class VariantEffect : public FXBase {
 public:
  explicit VariantEffect(const Variant& variant) {
    for (const std::string& name : variant.ownParams)
      AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
    SetupEffect(variant.source, variant.withStudio3D, variant.autoMaterial, variant.maskDefault);
  }

  bool HasStudio3DSwitch() const { return withStudio3D; }
  const ShaderProgram& MainProgram() const { return shader_; }

  // Index of the parameter with this name, or -1.
  int IndexOf(const std::string& name) const {
    for (size_t i = 0; i < Params().size(); ++i)
      if (Params()[i]->GetName() == name) return static_cast<int>(i);
    return -1;
  }
  int CountOf(const std::string& name) const {
    int count = 0;
    for (const auto& param : Params()) count += param->GetName() == name ? 1 : 0;
    return count;
  }
};

}  // namespace fwtest
