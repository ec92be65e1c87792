// The motion reveal on opaque camera pictures whose figure a key finds, measured against
// the same figure given as alpha in the same test: it opens where the figure moves, as
// it does on the alpha figure, and not on the backdrop's noise and drifting light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "SceneRun.h"

namespace pipetest {
namespace {

using hostkit::SceneNamed;

// A trail at which the composed main shows at least half of the effect.
constexpr float kShown = 0.26f;
constexpr double kFactor = 1.15;

struct RevealCase {
  const char* name;
  const char* scene;
  float source;
  float level;
  float sens;
  float decay = 0.92f;
};

// Shares of the picture the reveal opens while the figure walks in, averaged over the
// frames: on the figure, and far from it.
struct RevealShares {
  double on = 0.0;
  double off = 0.0;
};

RevealShares Measure(const hostkit::Scene& scene, const RevealCase& c, float source,
                     SceneInput input) {
  RevealShares m;
  SceneRun run(scene,
               With(Stateless(), {{kMaskSource, source},
                                  {kLumaKey, c.level},
                                  {kEdgeSmooth, 0.8f},
                                  {kMotionMode, 1.0f},
                                  {kMotion, 1.0f},
                                  {kMotionSens, c.sens},
                                  {kMotionDecay, c.decay}}),
               input);
  EXPECT_TRUE(run.ready());
  if (!run.ready()) return m;
  const InputStabiliser& stab = run.effect().fx().Stabiliser();
  const int walkFrom = SceneFrameAt(scene.timeline.enter + 0.4);
  const int walkTo = SceneFrameAt(scene.timeline.stand);
  int frames = 0;
  for (int i = 0; i <= walkTo; ++i) {
    EXPECT_EQ(run.Frame(i), FF_SUCCESS) << "frame " << i;
    if (i < walkFrom) continue;
    const RenderTarget& trail = stab.revealTex[stab.revealIndex];
    EXPECT_EQ(int(trail.Width()), kSceneW);
    EXPECT_EQ(int(trail.Height()), kSceneH);
    if (int(trail.Width()) != kSceneW || int(trail.Height()) != kSceneH) return m;
    const std::vector<float> r = ReadTarget(trail);
    const std::vector<float>& figure = run.Shown().figure;
    // Far means outside the figure's box grown by a fifth of the height: the trail the
    // figure leaves behind as it walks lies within that.
    int x0 = kSceneW, x1 = -1, y0 = kSceneH, y1 = -1;
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kSceneW; ++x)
        if (figure[size_t(y) * kSceneW + x] > 0.05f) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    const int margin = kSceneH / 5;
    long on = 0, onOpen = 0, off = 0, offOpen = 0;
    for (int y = 0; y < kSceneH; ++y)
      for (int x = 0; x < kSceneW; ++x) {
        const size_t k = size_t(y) * kSceneW + x;
        const bool open = r[k * 4] >= kShown;
        if (figure[k] >= 0.5f) {
          ++on;
          onOpen += open;
        } else if (x < x0 - margin || x > x1 + margin || y < y0 - margin || y > y1 + margin) {
          ++off;
          offOpen += open;
        }
      }
    if (on == 0 || off == 0) continue;
    m.on += double(onOpen) / double(on);
    m.off += double(offOpen) / double(off);
    ++frames;
  }
  EXPECT_GT(frames, 5);
  if (frames > 0) {
    m.on /= frames;
    m.off /= frames;
  }
  return m;
}

class KeyedRevealTest : public PipelineGLTest, public ::testing::WithParamInterface<RevealCase> {};

TEST_P(KeyedRevealTest, OpensWhereTheFigureMovesAsOnAlpha) {
  const RevealCase& c = GetParam();
  const hostkit::Scene& scene = SceneNamed(c.scene);
  const RevealShares keyed = Measure(scene, c, c.source, SceneInput::kOpaque);
  const RevealShares alpha = Measure(scene, c, kMaskAlpha, SceneInput::kFigureAsAlpha);
  std::printf("[%s] open on the figure %.4f/%.4f, off it %.5f/%.5f (keyed/alpha)\n", c.name,
              keyed.on, alpha.on, keyed.off, alpha.off);
  ASSERT_GT(alpha.on, 0.2) << "the premise: the walking alpha figure opens the reveal";
  // Within a factor of 1.15 of the alpha figure on the figure; off it no more than the
  // alpha control opens there, by the same factor, and a fifth of a percent.
  EXPECT_GE(keyed.on * kFactor, alpha.on) << "open on the figure";
  EXPECT_LE(keyed.on, alpha.on * kFactor) << "open on the figure";
  EXPECT_LE(keyed.off, alpha.off * kFactor + 0.002) << "open on the backdrop";
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyedRevealTest,
    ::testing::Values(
        // Raised sensitivity: the stage's camera noise and drifting light opened the
        // reveal over a fifth of the backdrop.
        RevealCase{"BackgroundOnStageSensitive", "stage", kMaskBackground, 0.12f, 1.0f},
        // A figure about as bright as the screen behind it: its walk barely changed the
        // picture's luma, and the reveal opened on under three quarters of it.
        RevealCase{"GreenScreen", "green", kMaskGreen, 0.12f, 0.6f},
        // No trail: this frame's movement alone, which the picture's luma showed on
        // little more than half of what the alpha figure opens.
        RevealCase{"BlueScreenWithoutTrail", "blue", kMaskBlue, 0.12f, 0.6f, 0.0f},
        RevealCase{"LumaKeyDarkSensitiveWithoutTrail", "dark figure on bright wall", kMaskLumaDark,
                   0.4f, 1.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// A reveal that stays shut for seconds, or open over nearly the whole picture, says so
// once; one that opens where a figure walks says nothing.
enum class QuietInput { kStill, kWalkingFigure, kNoise };

struct QuietCase {
  const char* name;
  QuietInput input;
  int saidShut;
  int saidEverywhere;
};

const char* const kShutLine =
    "Nox Tessel: Motion Mode is on, but the reveal has not opened for 3 s, so the effect shows "
    "nowhere: it opens where the subject moves; check that the picture moves and that Mask "
    "Source finds the moving subject (Show Mask shows it; an opaque picture needs a key), or "
    "raise Motion Sens\n";
const char* const kEverywhereLine =
    "Nox Tessel: Motion Mode is on, but the reveal has been open over nearly the whole picture "
    "for 3 s, so it hides nothing: the whole picture changes from frame to frame (camera noise, "
    "flicker or a moving camera); lower Motion Sens, or choose a Mask Source that finds the "
    "subject, so only its movement counts (Show Mask shows it)\n";

int Occurrences(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// Every texel grey noise of its own, new every frame: the whole picture changes.
Picture NoisePicture(int frame) {
  Picture p = Picture::Solid(kSceneW, kSceneH, 0.0f, 0.0f, 0.0f, 1.0f);
  uint32_t h = 0x9e3779b9u * uint32_t(frame + 1);
  for (size_t i = 0; i < size_t(kSceneW) * kSceneH; ++i) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    const float v = float(h >> 8) / 16777216.0f;
    for (int c = 0; c < 3; ++c) p.rgba[i * 4 + c] = v;
  }
  return p;
}

class QuietRevealTest : public PipelineGLTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietRevealTest, SaysOnceWhenItDoesNothingUseful) {
  const QuietCase& c = GetParam();
  const hostkit::Scene& scene = SceneNamed("stage");
  // The figure is found by the background key; the other inputs give it as alpha (the
  // still stage and the noise: the whole opaque picture is the subject).
  const float source = c.input == QuietInput::kWalkingFigure ? kMaskBackground : kMaskAlpha;
  SceneRun run(scene, With(Stateless(), {{kMaskSource, source},
                                         {kLumaKey, 0.12f},
                                         {kEdgeSmooth, 0.8f},
                                         {kMotionMode, 1.0f},
                                         {kMotion, 1.0f}}));
  ASSERT_TRUE(run.ready());
  run.effect().fx().StabiliserState().watch.waitForCounts = true;
  std::string error;
  const auto host = hostkit::OutputTarget::Create(kSceneW, kSceneH, &error);
  ASSERT_TRUE(host) << error;
  testing::internal::CaptureStdout();
  // 5 s of frames; the figure walks in from 1 s to 3 s.
  bool played = true;
  for (int i = 0; i <= SceneFrameAt(5.0) && played; ++i) {
    if (c.input == QuietInput::kNoise) {
      const auto input = UploadRGBA8(NoisePicture(i));
      played = input && run.effect().Frame(*input, *host, 10.0 + i * kSceneStep) == FF_SUCCESS;
    } else {
      played = run.Frame(i, c.input == QuietInput::kStill ? 0 : -1) == FF_SUCCESS;
    }
  }
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(played);
  EXPECT_EQ(Occurrences(said, kShutLine), c.saidShut) << said;
  EXPECT_EQ(Occurrences(said, kEverywhereLine), c.saidEverywhere) << said;
}

INSTANTIATE_TEST_SUITE_P(Table, QuietRevealTest,
                         ::testing::Values(QuietCase{"StillPicture", QuietInput::kStill, 1, 0},
                                           QuietCase{"WalkingFigure", QuietInput::kWalkingFigure, 0,
                                                     0},
                                           QuietCase{"NoiseEverywhere", QuietInput::kNoise, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
