// What the keys of opaque pictures do to the picture the host gets: a screen's spill
// taken out of the subject, debris born at the keyed figure's outline only and the
// Tessel lines over the keyed figure only, on synthetic scenes whose figure is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "SceneRun.h"
#include "debris/DebrisSystem.h"

namespace pipetest {
namespace {

using hostkit::SceneNamed;

// Zoom, shift and lines off: the effect returns the picture it works on.
const Settings kPlainLook = {{kZoom, 0.0f}, {kShift, 0.0f}, {kBorder, 0.0f}};

int Lead(const uint8_t* p, int channel) {
  const int others = channel == 1 ? std::max(p[0], p[2]) : std::max(p[0], p[1]);
  return int(p[channel]) - others;
}

// ---- Spill.

struct SpillCase {
  const char* name;
  const char* scene;
  float source;
  int channel;  // the screen's
};

class SpillTest : public PipelineGLTest, public ::testing::WithParamInterface<SpillCase> {};

// The figure's outline carries the screen's light (its channel leads by up to 0.09 on
// the grey shirt). Keyed on the screen, the subject comes out without a lead; keyed on
// alpha, the same frame keeps the fringe.
TEST_P(SpillTest, SubjectComesOutWithoutTheScreensColour) {
  const SpillCase& c = GetParam();
  const int frame = SceneFrameAt(3.0);
  std::vector<uint8_t> outputs[2];
  std::vector<float> figure;
  const float sources[2] = {c.source, kMaskAlpha};
  for (int k = 0; k < 2; ++k) {
    SceneRun run(SceneNamed(c.scene),
                 With(With(Stateless(), kPlainLook), {{kMaskSource, sources[k]}}));
    ASSERT_TRUE(run.ready());
    ASSERT_EQ(run.Frame(frame), FF_SUCCESS);
    outputs[k] = run.Output();
    figure = run.Shown().figure;
  }
  int worstLead = -255, fringe = 0, subject = 0;
  for (size_t i = 0; i < figure.size(); ++i) {
    // Pixels wholly on the figure: the anti-aliased outline is part screen.
    if (figure[i] < 1.0f) continue;
    ++subject;
    worstLead = std::max(worstLead, Lead(&outputs[0][i * 4], c.channel));
    fringe += Lead(&outputs[1][i * 4], c.channel) > 8;
  }
  ASSERT_GT(subject, 1000);
  // 3 levels of 255: the rounding of the 8-bit picture and of the host's target.
  EXPECT_LE(worstLead, 3) << "the screen's colour leads on the keyed subject";
  // Measured: 149 pixels with a lead above 8 levels on green, 93 on blue.
  EXPECT_GT(fringe, 60) << "the scene must carry spill for the key to take out";
  RecordProperty("worst_lead", std::to_string(worstLead));
  RecordProperty("fringe_pixels_with_alpha", std::to_string(fringe));
}

INSTANTIATE_TEST_SUITE_P(Table, SpillTest,
                         ::testing::Values(SpillCase{"GreenScreen", "green", kMaskGreen, 1},
                                           SpillCase{"BlueScreen", "blue", kMaskBlue, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Debris and lines follow the keyed figure on an opaque stage.

// Distance in pixels from each pixel to the figure's outline (coverage crossing 0.5);
// brute force over the outline pixels, which are few.
std::vector<float> OutlineDistance(const std::vector<float>& figure, int w, int h) {
  std::vector<std::pair<int, int>> outline;
  auto in = [&](int x, int y) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return figure[size_t(y) * size_t(w) + size_t(x)] >= 0.5f;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (in(x, y) && (!in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1)))
        outline.emplace_back(x, y);
  std::vector<float> distance(size_t(w) * size_t(h), 1e9f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float best = 1e9f;
      for (const auto& [ox, oy] : outline)
        best = std::min(best, float((ox - x) * (ox - x) + (oy - y) * (oy - y)));
      distance[size_t(y) * size_t(w) + size_t(x)] = std::sqrt(best);
    }
  }
  return distance;
}

// Pixels where two RGBA8 pictures differ by more than `level` in any channel.
std::vector<bool> Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int level) {
  std::vector<bool> changed(a.size() / 4, false);
  for (size_t i = 0; i < changed.size(); ++i)
    for (int k = 0; k < 4; ++k)
      if (std::abs(int(a[i * 4 + size_t(k)]) - int(b[i * 4 + size_t(k)])) > level)
        changed[i] = true;
  return changed;
}

// The same frames through two effects that differ in `extra` only: the learned empty
// stage, then the figure walking in. Calls `check(frame, with, without)` per frame.
template <typename Check>
void RunSideBySide(const Settings& base, const Settings& extra, int first, int last, Check check) {
  const hostkit::Scene& scene = SceneNamed("stage");
  SceneRun with(scene, With(base, extra));
  SceneRun without(scene, base);
  ASSERT_TRUE(with.ready() && without.ready());
  ASSERT_EQ(with.Frame(0), FF_SUCCESS);
  ASSERT_EQ(without.Frame(0), FF_SUCCESS);
  for (int i = first; i <= last; ++i) {
    ASSERT_EQ(with.Frame(i), FF_SUCCESS);
    ASSERT_EQ(without.Frame(i), FF_SUCCESS);
    check(i, with, without);
  }
}

Settings BackgroundLook() {
  return With(With(Stateless(), kPlainLook), {{kMaskSource, kMaskBackground}});
}

// Where this frame's new pieces were born (the debris state's "spawned" flag), in
// pixels of the output.
std::vector<std::pair<float, float>> Births(const DebrisSystem& debris) {
  const std::vector<float> where =
      noxtest::ReadTextureRGBA32F(debris.CurrentStage(0).TextureId(), DebrisSystem::kPieces, 1);
  const std::vector<float> flags =
      noxtest::ReadTextureRGBA32F(debris.CurrentStage(2).TextureId(), DebrisSystem::kPieces, 1);
  std::vector<std::pair<float, float>> births;
  for (int i = 0; i < DebrisSystem::kPieces; ++i)
    if (flags[size_t(i) * 4 + 2] > 0.5f)
      births.emplace_back(where[size_t(i) * 4] * kSceneW, where[size_t(i) * 4 + 1] * kSceneH);
  return births;
}

// Sparks break off where the keyed figure moves: every piece is born near its outline,
// none on the opaque stage around it (a key that took the whole picture as subject has
// no outline there to shed from), and the pieces show in the picture.
TEST_F(PipelineGLTest, DebrisIsBornAtTheKeyedFiguresOutlineOnly) {
  int births = 0, changedPixels = 0;
  float farthest = 0.0f;
  // The body's momentum (Inertia) is what makes a moving outline shed.
  RunSideBySide(With(BackgroundLook(), {{kInertia, 1.0f}, {kMaterial, 9.0f}, {kDebris, 0.0f}}),
                {{kDebris, 1.0f}}, SceneFrameAt(1.6), SceneFrameAt(2.4),
                [&](int i, SceneRun& with, SceneRun& without) {
                  const std::vector<float> distance =
                      OutlineDistance(with.Shown().figure, kSceneW, kSceneH);
                  for (const auto& [x, y] : Births(with.effect().fx().Debris())) {
                    ++births;
                    const int px = std::clamp(int(x), 0, kSceneW - 1),
                              py = std::clamp(int(y), 0, kSceneH - 1);
                    const float d = distance[size_t(py) * kSceneW + size_t(px)];
                    farthest = std::max(farthest, d);
                    // Measured at most 6 pixels: the outline band of the wide blur.
                    EXPECT_LE(d, 9.0f)
                        << "a piece born off the outline at frame " << i << ": " << x << ", " << y;
                  }
                  const std::vector<bool> changed = Changed(with.Output(), without.Output(), 24);
                  changedPixels += int(std::count(changed.begin(), changed.end(), true));
                });
  EXPECT_GT(births, 5) << "no pieces born";
  EXPECT_GT(changedPixels, 50) << "no debris in the picture";
  RecordProperty("births", std::to_string(births));
  RecordProperty("farthest_birth_from_outline", std::to_string(farthest));
  RecordProperty("changed_pixels", std::to_string(changedPixels));
}

// Lines are drawn only where the keyed figure is (the wide blur reaches 22 field texels,
// 11 pixels here): never over the empty stage.
TEST_F(PipelineGLTest, LinesLieOverTheKeyedFigureOnly) {
  int lines = 0;
  float farthest = 0.0f;
  RunSideBySide(BackgroundLook(), {{kBorder, 1.0f}}, SceneFrameAt(2.5), SceneFrameAt(3.5),
                [&](int i, SceneRun& with, SceneRun& without) {
                  if (i % 5 != 0) return;
                  const std::vector<bool> changed = Changed(with.Output(), without.Output(), 8);
                  const std::vector<float>& figure = with.Shown().figure;
                  const std::vector<float> distance = OutlineDistance(figure, kSceneW, kSceneH);
                  for (size_t p = 0; p < changed.size(); ++p) {
                    if (!changed[p]) continue;
                    const float outside = figure[p] >= 0.5f ? 0.0f : distance[p];
                    farthest = std::max(farthest, outside);
                    EXPECT_LE(outside, 12.0f) << "a line off the figure at frame " << i;
                    lines += figure[p] >= 0.5f;
                  }
                });
  EXPECT_GT(lines, 30) << "no lines on the figure";
  RecordProperty("line_pixels_on_figure", std::to_string(lines));
  RecordProperty("farthest_outside", std::to_string(farthest));
}

}  // namespace
}  // namespace pipetest
