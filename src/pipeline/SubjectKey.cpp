/*
 * Turns the host's mask options into the mode number the shader reads, answers questions about
 * that mode, and sends the key's values to a pass. Sources and modes are numbered differently, so
 * a source must go through MaskModeFor: green screen is source 3 but mode 4.
 */
#include "pipeline/SubjectKey.h"

#include <algorithm>
#include <cmath>

#include "pipeline/FullscreenPass.h"

MaskMode MaskModeFor(bool fullFrame, int maskSource) {
  if (fullFrame) return MaskMode::kFullFrame;
  switch (static_cast<MaskSource>(maskSource)) {
    case MaskSource::kLumaKey:
      return MaskMode::kLumaKey;
    case MaskSource::kLumaKeyDark:
      return MaskMode::kLumaKeyDark;
    case MaskSource::kGreenScreen:
      return MaskMode::kGreenScreen;
    case MaskSource::kBlueScreen:
      return MaskMode::kBlueScreen;
    case MaskSource::kBackground:
      return MaskMode::kBackground;
    case MaskSource::kPerson:
      return MaskMode::kPerson;
    // Shares the return below with numbers outside the list, such as 9.
    case MaskSource::kAlpha:
      break;
  }
  return MaskMode::kAlpha;
}

bool KeysSubject(MaskMode mode) { return mode != MaskMode::kAlpha && mode != MaskMode::kFullFrame; }

bool KeysOnScreen(MaskMode mode) {
  return mode == MaskMode::kGreenScreen || mode == MaskMode::kBlueScreen;
}

float KeyHalfWidth(float softness) {
  // NaN or infinity falls back to 0.2, giving 0.04; zero or negative softness ends at 0.001.
  const double s = std::isfinite(softness) ? static_cast<double>(softness) : 0.2;
  return static_cast<float>(std::max(0.2 * s, 1e-3));
}

bool KeysAtFieldSize(MaskMode mode) {
  return mode == MaskMode::kBackground || mode == MaskMode::kPerson;
}

void SendSubjectKey(FullscreenPass& pass, const SubjectKey& key, GLuint fieldKeyUnit) {
  ShaderProgram& program = pass.Program();
  program.Set("maskMode", static_cast<float>(key.mode));
  program.Set("lumaKey", key.level);
  program.Set("keySoft", KeyHalfWidth(key.softness));
  // A handle of 0 counts as no key, and nothing is bound.
  if (KeysAtFieldSize(key.mode) && key.fieldKey)
    pass.BindTexture(fieldKeyUnit, "fieldKey", key.fieldKey);
}
