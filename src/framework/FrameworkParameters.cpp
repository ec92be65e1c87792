#include <algorithm>

#include "framework/FXBase.h"
#include "framework/FrameworkDefaults.h"
#include "framework/ShaderComposition.h"

using ffglqs::ParamOption;
using ffglqs::ParamRange;
using ffglqs::ParamTrigger;
namespace defaults = framework_defaults;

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
  mainPrograms.Resolve(Params(), withStudio3D, motionReveal, genericInertia);
}

void FXBase::AddFrameworkParameters(const std::string& effectSource, int withStudio3DArg,
                                    int autoMaterialRow, int maskDefault) {
  autoMaterial = std::clamp(autoMaterialRow, 0, 9);

  motionReveal = !GetParam("Motion_Sens");
  if (motionReveal) {
    AddParam(Options("Motion_Mode", {"No Motion", "Motion"}, defaults::kMotionMode));
    AddParam(ParamRange::Create("Motion", defaults::kMotion, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", defaults::kMotionSens, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", defaults::kMotionDecay, {0.0f, 0.99f}));
    motionEnabled = true;
  }

  // An effect that reads the body fields itself handles inertia on its own.
  genericInertia = effectSource.find("bodyVel") == std::string::npos &&
                   effectSource.find("inertia") == std::string::npos;

  withStudio3D = withStudio3DArg != 0;
  if (withStudio3D) AddParam(ParamRange::Create("Studio_3D", defaults::kStudio3D, {0.0f, 1.0f}));

  AddParam(ParamRange::Create("Debris", defaults::kDebris, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Collide", defaults::kCollide, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Ground", defaults::kGround, {0.0f, 1.0f}));
  AddParam(Options("Material",
                   {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous",
                    "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                   defaults::kMaterial));
  AddParam(ParamRange::Create("Edge_Smooth", defaults::kEdgeSmooth, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Inertia", defaults::kInertia, {0.0f, 2.0f}));
  AddParam(Options("Scope", {"Full Frame", "Person"}, maskDefault == 2 ? 0.0f : 1.0f));
  // Stored compositions name the first two sources by number: new sources only ever
  // go at the end of the list.
  AddParam(Options("Mask_Source",
                   {"Alpha (NoxAlpha)", "Luma Key", "Luma Key Dark", "Green Screen", "Blue Screen",
                    "Background", "Person"},
                   maskDefault == 1 ? 1.0f : 0.0f));
  // The key level of every source that keys (brightness for the luma keys, how far the
  // backdrop colour leads for the screens, colour distance from the empty stage).
  AddParam(ParamRange::Create("Luma_Key", defaults::kLumaKey, {0.0f, 1.0f}));
  AddParam(Options("Render_Scale", {"Auto", "Full", "75%", "50%"}, defaults::kRenderScale));
  // Appended after every parameter a host may already have stored by index.
  AddParam(ParamRange::Create("Key_Softness", defaults::kKeySoftness, {0.0f, 1.0f}));
  AddParam(std::make_shared<ParamTrigger>("Learn_Background"));
  // What a performer tuning a key needs to see: the subject mask every body feature
  // reads this frame.
  AddParam(Options("Show_Mask", {"Off", "Mask"}, 0.0f));

  for (uint32_t i = 0; i < Params().size(); ++i)
    SetParamDisplayName(i, DisplayName(Params()[i]->GetName()), false);
}
