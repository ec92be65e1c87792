#include <algorithm>

#include "framework/FXBase.h"
#include "framework/ShaderComposition.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;

namespace {

std::shared_ptr<ParamOption> Options(const char* name, std::initializer_list<const char*> labels,
                                     float defaultOption) {
  std::vector<ParamOption::Option> options;
  float value = 0.0f;
  for (const char* label : labels) options.push_back({label, value++});
  return ParamOption::Create(name, std::move(options), defaultOption);
}

std::string DisplayName(std::string name) {
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

}  // namespace

void FXBase::SetupEffect(const std::string& effectSource, int withStudio3DArg, int autoMaterialRow,
                         int maskDefault) {
  AddFrameworkParameters(effectSource, withStudio3DArg, autoMaterialRow, maskDefault);
  SetFragmentShader(ComposeEffectCode(effectSource, {genericInertia, withStudio3D, motionReveal}));
  parameterSlots.Resolve(Params());
}

void FXBase::AddFrameworkParameters(const std::string& effectSource, int withStudio3DArg,
                                    int autoMaterialRow, int maskDefault) {
  autoMaterial = std::clamp(autoMaterialRow, 0, 9);

  motionReveal = !GetParam("Motion_Sens");
  if (motionReveal) {
    AddParam(Options("Motion_Mode", {"No Motion", "Motion"}, 0.0f));
    AddParam(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    motionEnabled = true;
  }

  // An effect that reads the body fields itself handles inertia on its own.
  genericInertia = effectSource.find("bodyVel") == std::string::npos &&
                   effectSource.find("inertia") == std::string::npos;

  withStudio3D = withStudio3DArg != 0;
  if (withStudio3D) AddParam(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));

  AddParam(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
  AddParam(Options("Material",
                   {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                    "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                   0.0f));
  AddParam(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
  AddParam(Options("Scope", {"Full Frame", "Person"}, maskDefault == 2 ? 0.0f : 1.0f));
  AddParam(Options("Mask_Source", {"Alpha (NoxAlpha)", "Luma Key"}, maskDefault == 1 ? 1.0f : 0.0f));
  AddParam(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
  AddParam(Options("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0.0f));

  for (uint32_t i = 0; i < Params().size(); ++i)
    SetParamDisplayName(i, DisplayName(Params()[i]->GetName()), false);
}
