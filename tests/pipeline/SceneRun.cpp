/*
 * Plays a synthetic scene through one effect object: each frame is rendered, uploaded and drawn
 * into a host target. The effect and the last shown frame persist between calls, so a result can
 * depend on the frames played before it. The readbacks describe the latest frame, so play one
 * first.
 */
#include "SceneRun.h"

#include <string>

namespace pipetest {
namespace {

// Host time of frame 0: any steady clock offset, as a host that has run for a while.
constexpr double kHostStart = 10.0;

}  // namespace

double MaskIoU(const std::vector<float>& mask, const std::vector<float>& figure) {
  size_t both = 0, either = 0;
  // Stops at the shorter vector, so a size mismatch goes unreported; {1, 1, 0} against {0, 1, 1}
  // gives 1/3.
  for (size_t i = 0; i < mask.size() && i < figure.size(); ++i) {
    const bool m = mask[i] >= 0.5f, f = figure[i] >= 0.5f;
    both += m && f;
    either += m || f;
  }
  return either == 0 ? 1.0 : double(both) / double(either);
}

int MaskTexels(const std::vector<float>& mask) {
  int n = 0;
  for (float v : mask) n += v >= 0.5f;
  return n;
}

SceneRun::SceneRun(const hostkit::Scene& scene, const Settings& settings, SceneInput input)
    : scene_(scene), effect_(ffgl::Viewport{0, 0, kSceneW, kSceneH}), input_(input) {
  // Leaves host_ null, so check ready() before Frame() or Output(), which dereference it.
  if (!effect_.ready()) return;
  effect_.Apply(settings);
  std::string error;
  host_ = hostkit::OutputTarget::Create(kSceneW, kSceneH, &error);
  EXPECT_TRUE(host_) << error;
}

FFResult SceneRun::Frame(int index, int shownIndex) {
  shown_ = hostkit::RenderScene(scene_, kSceneW, kSceneH, shownIndex < 0 ? index : shownIndex,
                                kSceneStep);
  Picture picture;
  picture.width = shown_.width;
  picture.height = shown_.height;
  picture.rgba = shown_.rgba;
  // Colour is scaled along with alpha, giving premultiplied texels: coverage 0.25 turns an opaque
  // 0.8 into 0.2 with alpha 0.25. shown_ itself stays unscaled.
  if (input_ == SceneInput::kFigureAsAlpha)
    for (size_t i = 0; i < shown_.figure.size(); ++i)
      for (size_t k = 0; k < 4; ++k)
        picture.rgba[i * 4 + k] = shown_.rgba[i * 4 + k] * shown_.figure[i];
  // 8 bits a channel, as cameras and hosts deliver frames.
  auto input = UploadRGBA8(picture);
  if (!input) return FF_FAIL;
  // Time follows index even when shownIndex picks another picture: index 15 is 11.0 s.
  return effect_.Frame(*input, *host_, kHostStart + double(index) * kSceneStep);
}

bool SceneRun::Frames(int first, int last) {
  for (int i = first; i <= last; ++i) {
    const FFResult r = Frame(i);
    EXPECT_EQ(r, FF_SUCCESS) << "frame " << i;
    if (r != FF_SUCCESS) return false;
  }
  return true;
}

std::vector<float> SceneRun::Mask() {
  const std::vector<float> texels = ReadTarget(effect_.fx().Mask().Current());
  std::vector<float> r(texels.size() / 4);
  // ReadTarget gives four floats a texel; only the first is kept.
  for (size_t i = 0; i < r.size(); ++i) r[i] = texels[i * 4];
  return r;
}

int SceneRun::fieldWidth() { return int(effect_.fx().Mask().Current().Width()); }
int SceneRun::fieldHeight() { return int(effect_.fx().Mask().Current().Height()); }

std::vector<float> SceneRun::FieldFigure(int index) {
  return hostkit::SceneFigure(scene_, fieldWidth(), fieldHeight(), index, kSceneStep);
}

std::vector<uint8_t> SceneRun::Output() const { return host_->ReadRGBA8(); }

}  // namespace pipetest
