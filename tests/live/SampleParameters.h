#pragma once

// A small parameter list of the kinds a panel meets (a number with a range, an option
// list, a switch), for tests of what moves parameters without loading a plug-in.
#include <vector>

#include "FFGLTypes.h"
#include "ParameterRecord.h"

namespace noxlive {

// "Size" (0.1 to 1, 0.5), "Material" (None, Glass, Sparks; Sparks) and "Studio_3D"
// (shown as "Studio 3D"), at indices 0 to 2; a test adds its own kinds after them.
inline std::vector<hostkit::ParameterRecord> SampleParameters() {
  hostkit::ParameterRecord size;
  size.index = 0;
  size.name = "Size";
  size.type = ffgl::kTypeStandard;
  size.defaultValue = 0.5f;
  size.min = 0.1f;
  size.max = 1.0f;
  hostkit::ParameterRecord material;
  material.index = 1;
  material.name = "Material";
  material.type = ffgl::kTypeOption;
  material.defaultValue = 2.0f;
  material.elements = {{"None", 0.0f}, {"Glass", 1.0f}, {"Sparks", 2.0f}};
  hostkit::ParameterRecord studio;
  studio.index = 2;
  studio.name = "Studio_3D";
  studio.displayName = "Studio 3D";
  studio.type = ffgl::kTypeBoolean;
  return {size, material, studio};
}

}  // namespace noxlive
