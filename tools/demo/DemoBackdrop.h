// Opaque versions of the demo clip, for showing the keys that find a subject in a
// picture without alpha: the figure in front of a textured stage seen by a static
// camera, in front of a green or a blue screen, or darker than a bright wall. Every
// one is opaque and carries a little camera noise that changes from frame to frame.
#pragma once

#include <string>

#include "Image.h"

namespace noxrender {

enum class DemoBackdrop {
  kNone,   // the figure on transparency, as the demo always was
  kStage,  // a brick wall and a plank floor under a soft spotlight
  kGreen,  // an evenly lit green screen, a little green spill on the figure's edges
  kBlue,   // the same with a blue screen
  kWall,   // a bright plain wall, the figure in dark clothes
};

// "none", "stage", "green", "blue", "wall" -> the backdrop; throws a usage error
// naming the choices for anything else.
DemoBackdrop ParseDemoBackdrop(const std::string& text);
const char* DemoBackdropName(DemoBackdrop backdrop);

// The figure (straight RGBA on transparency) placed in front of the backdrop at
// clip time `seconds`: opaque straight RGBA of the same size. The backdrop itself
// never moves; only its noise depends on the time, and the same time always gives
// the same noise. kNone returns the figure as it is.
Image OnBackdrop(const Image& figure, DemoBackdrop backdrop, double seconds);

}  // namespace noxrender
