// Synthetic opaque camera scenes with a known figure, for measuring the subject keys:
// a stage with camera noise and drifting light, green and blue screens with spill, a
// dark figure on a bright wall and a stage that cuts to another. Every frame is made on
// the CPU at any size from (scene, frame index, time step) alone, so two runs, a test
// and a benchmark see the same pictures, and a test can ask for any show time.
#pragma once

#include <string>
#include <vector>

namespace hostkit {

enum class SceneKind { kStage, kGreenScreen, kBlueScreen, kDarkOnWall, kCut };

// When the figure is where, in seconds of show time. It walks in from the left between
// `enter` and `stand`, stands still until `leave` and has walked out of the right edge
// by `gone`. A cut (when `cut` >= 0) swaps the stage's background for another.
struct SceneTimeline {
  double enter;
  double stand;
  double leave;
  double gone;
  double cut;
};

struct Scene {
  const char* name;
  SceneKind kind;
  SceneTimeline timeline;
  float noise;  // camera noise, standard deviation per channel
};

// The table of named scenes: "stage", "green", "blue", "dark figure on bright wall", "cut"
// and "empty stage".
const std::vector<Scene>& Scenes();
// The scene of that name; throws std::out_of_range for another name.
const Scene& SceneNamed(const std::string& name);

// One frame: premultiplied RGBA floats (opaque: a = 1), row 0 at the bottom as GL
// stores textures, and the figure's coverage 0..1 at the same size.
struct SceneFrame {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;
  std::vector<float> figure;
};

// Frame `index` of the scene at show time index * step.
SceneFrame RenderScene(const Scene& scene, int width, int height, int index, double step);

// Only the figure's coverage of that frame, at any size (no picture is made): a test
// asks for it at the mask field's size.
std::vector<float> SceneFigure(const Scene& scene, int width, int height, int index, double step);

// Whether the figure is in the picture at the show time, and whether it moves then.
bool FigureInPicture(const Scene& scene, double seconds);
bool FigureMoving(const Scene& scene, double seconds);

}  // namespace hostkit
