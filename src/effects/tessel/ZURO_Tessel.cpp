/*
 * Registers the effect's nine sliders, each with its default and range, then hands its GLSL to the
 * framework.
 */
#include "effects/tessel/ZURO_Tessel.h"

#include "EmbeddedGlsl.h"

using ffglqs::ParamRange;

ZURO_Tessel::ZURO_Tessel() {
  AddParam(ParamRange::Create("Size", 0.42f, {0.1f, 1.0f}));
  AddParam(ParamRange::Create("Depth", 4.0f, {1.0f, 5.0f}));
  AddParam(ParamRange::Create("Split", 0.78f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Shift", 0.35f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Zoom", 0.25f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Rate", 1.2f, {0.0f, 8.0f}));
  AddParam(ParamRange::Create("Border", 0.6f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
  AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));
  // Turns Studio 3D on, makes 9 the automatic material row and 0 the default mask source.
  SetupEffect(glsl::effects_tessel_tessel, 1, 9, 0);
}
