/*
 * Builds the shader programs an effect can draw with and picks one for each frame. Resolve has to
 * run first: it stores the flags and parameter slots that Effective uses to reduce a requested set
 * of parts to one the effect really has. Compile builds only those reduced sets, and Program
 * applies the same reduction before it indexes, so both agree on the array position. Choose turns
 * the current parameter values into such a set.
 */
#include "framework/MainPrograms.h"

#include "base/Plugin.h"

namespace {

int SlotOf(const std::vector<std::shared_ptr<ffglqs::Param>>& params, const char* name) {
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

// What the parameter's uniform holds this frame; `missing` when there is none.
float UniformValue(const std::vector<std::shared_ptr<ffglqs::Param>>& params, int slot,
                   float missing) {
  // The slot was found on an earlier call, so it is checked against the list passed now; a slot of
  // -1 and one past the end both give the fallback.
  if (slot < 0 || static_cast<size_t>(slot) >= params.size()) return missing;
  return params[static_cast<size_t>(slot)]->EffectiveValue();
}

}  // namespace

std::string MainPartLines(const MainParts& parts) {
  std::string lines;
  if (!parts.studio3D) lines += "#define FX_WITHOUT_STUDIO_3D\n";
  if (!parts.volume3D) lines += "#define FX_WITHOUT_VOLUME_3D\n";
  if (!parts.reveal) lines += "#define FX_WITHOUT_REVEAL\n";
  lines += parts.inertiaPrecomputed ? "#define FX_INERTIA_PRECOMPUTED\n"
                                    : "#define FX_INERTIA_PER_PIXEL\n";
  if (!parts.inputMix) lines += "#define FX_WITHOUT_INPUT_MIX\n";
  return lines;
}

void MainPrograms::Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params, bool studio3D,
                           bool motionReveal, bool genericInertia) {
  hasStudio3D_ = studio3D;
  hasReveal_ = motionReveal;
  hasInertia_ = genericInertia;
  studio3DSlot_ = SlotOf(params, "Studio_3D");
  volume3DSlot_ = SlotOf(params, "Volume_3D");
  motionModeSlot_ = SlotOf(params, "Motion_Mode");
  motionSlot_ = SlotOf(params, "Motion");
  mixSlot_ = SlotOf(params, "Mix");
}

// Reducing twice gives the same result as once, so Program can take parts straight from Choose or
// from a caller that never reduced them.
MainParts MainPrograms::Effective(MainParts parts) const {
  parts.studio3D = parts.studio3D && hasStudio3D_;
  parts.reveal = parts.reveal && hasReveal_;
  parts.inertiaPrecomputed = parts.inertiaPrecomputed && hasInertia_;
  // Without the parameter the volume amount is whatever the effect passes: the look
  // stays in, behind its own test.
  parts.volume3D = parts.volume3D || volume3DSlot_ < 0;
  // Likewise the crossfade without a Mix parameter.
  parts.inputMix = parts.inputMix || mixSlot_ < 0;
  return parts;
}

// Each part owns one bit, so the result stays within 0 to 31: studio3D, reveal and inputMix alone
// give 1 + 4 + 16 = 21. Compile decodes the same bits in the member order of MainParts, so the two
// must change together.
int MainPrograms::Index(const MainParts& parts) {
  return (parts.studio3D ? 1 : 0) + (parts.volume3D ? 2 : 0) + (parts.reveal ? 4 : 0) +
         (parts.inertiaPrecomputed ? 8 : 0) + (parts.inputMix ? 16 : 0);
}

bool MainPrograms::Compile(const ffglqs::Plugin& effect) {
  for (int i = 0; i < kCount; ++i) {
    const MainParts parts{(i & 1) != 0, (i & 2) != 0, (i & 4) != 0, (i & 8) != 0, (i & 16) != 0};
    // Only combinations that reduce to themselves are built. Without the studio part, i = 1
    // reduces to 0 and is skipped; without a Volume_3D parameter, i = 0 reduces to at least 2 and
    // is skipped too.
    if (Index(Effective(parts)) != i) continue;
    const std::string fragment =
        effect.BuildFragmentSource(MainPartLines(parts) + effect.FragmentCode());
    // The first failure ends the loop; programs compiled before it stay in the array until
    // Release.
    if (!programs_[static_cast<size_t>(i)].Compile(effect.VertexCode().c_str(), fragment.c_str()))
      return false;
  }
  return true;
}

void MainPrograms::Release() {
  for (ShaderProgram& program : programs_) program.FreeGLResources();
}

MainParts MainPrograms::Choose(const std::vector<std::shared_ptr<ffglqs::Param>>& params,
                               bool inertiaBound) const {
  // The composed main's own tests, on the same floats.
  MainParts parts;
  parts.studio3D = UniformValue(params, studio3DSlot_, 0.0f) > 0.001f;
  parts.volume3D = UniformValue(params, volume3DSlot_, 0.0f) > 0.001f;
  parts.reveal = UniformValue(params, motionModeSlot_, 0.0f) > 0.5f &&
                 UniformValue(params, motionSlot_, 0.0f) > 0.001f;
  parts.inertiaPrecomputed = inertiaBound;
  // mix(input, effect, 1) is the effect: only exactly 1 leaves the input out.
  parts.inputMix = UniformValue(params, mixSlot_, 0.0f) != 1.0f;
  return Effective(parts);
}

int MainPrograms::Built() const {
  int built = 0;
  for (const ShaderProgram& program : programs_) built += program.Ready() ? 1 : 0;
  return built;
}

ShaderProgram& MainPrograms::Program(const MainParts& parts) {
  return programs_[static_cast<size_t>(Index(Effective(parts)))];
}

const ShaderProgram& MainPrograms::Program(const MainParts& parts) const {
  return programs_[static_cast<size_t>(Index(Effective(parts)))];
}
