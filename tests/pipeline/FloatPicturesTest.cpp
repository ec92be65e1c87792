// A host with a float pipeline: the input is RGBA16F or RGBA32F, the host's frame
// buffer RGBA16F or RGBA32F, and for a few frames a block of the input holds what such
// a pipeline can carry (NaN, infinities, colour above alpha, values far above 1,
// negatives). Every pixel handed to the host stays valid premultiplied colour, and once
// the clean picture is back the output returns to that of an instance that never saw
// the bad frames (same parameters, same host times), within the time its slowest
// history takes to forget a frame. Two histories the picture cannot bring back together
// are set aside: the debris slots' timing, and sub-pixel differences of the body's
// displacement at the effect's hard edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "PipelineSupport.h"
#include "debris/DebrisSystem.h"

namespace pipetest {
namespace {

// Wide and low: the field passes work at a fixed width of 480 texels and the picture's
// aspect, so a low picture keeps them (most of a frame's cost) small.
constexpr int kW = 128;
constexpr int kH = 36;
constexpr int kCleanBefore = 10;  // frames before the bad ones: every warm-up is over
constexpr int kBadFrames = 4;
constexpr double kFps = 60.0;

using hostkit::TextureFormat;

// What the subject stands against, keyed the way the case's mask source keys.
enum class Stage { kTransparent, kDark, kBright, kGreen, kBlue, kRoom };

// A figure (body disc and an arm) that moves a pixel a frame over the stage, so the
// motion, the reveal, the physics and the debris all have work to do.
Picture Scene(Stage stage, int frame) {
  Picture p;
  switch (stage) {
    case Stage::kTransparent:
      p = Picture::Solid(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f);
      break;
    case Stage::kDark:
      p = Picture::Solid(kW, kH, 0.02f, 0.02f, 0.03f, 1.0f);
      break;
    case Stage::kBright:
      p = Picture::Solid(kW, kH, 0.95f, 0.95f, 0.9f, 1.0f);
      break;
    case Stage::kGreen:
      p = Picture::Solid(kW, kH, 0.1f, 0.8f, 0.15f, 1.0f);
      break;
    case Stage::kBlue:
      p = Picture::Solid(kW, kH, 0.1f, 0.15f, 0.85f, 1.0f);
      break;
    case Stage::kRoom:
      p = Picture::Solid(kW, kH, 0.35f, 0.3f, 0.25f, 1.0f);
      p.Rect(0, 0, kW, 10, 0.2f, 0.18f, 0.15f, 1.0f);
      break;
  }
  const bool darkFigure = stage == Stage::kBright;
  const float shade = darkFigure ? 0.05f : 0.85f;
  // The room's figure stands still: the background key keeps deciding, texel by texel,
  // where the old stage shows through as the figure moves, and those decisions follow
  // any difference between two instances' plates, bad frames or not.
  const float cx = 44.0f + (stage == Stage::kRoom ? 0.0f : float(frame % 24));
  p.Disc(cx, 18.0f, 12.0f, shade, darkFigure ? 0.04f : 0.6f, darkFigure ? 0.03f : 0.45f, 1.0f);
  p.Rect(int(cx) + 8, 20, int(cx) + 26, 24, shade, darkFigure ? 0.05f : 0.5f, 0.4f, 1.0f);
  return p;
}

// The block a float pipeline spoiled: one of six kinds of bad texel in turn, over the
// figure's edge and the stage beside it.
void Spoil(Picture& p) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float kinds[6][4] = {
      {nan, 0.5f, nan, 1.0f},         // NaN
      {inf, inf, 0.2f, inf},          // +Inf
      {-inf, 0.3f, -inf, -inf},       // -Inf
      {0.9f, 0.95f, 0.8f, 0.1f},      // colour above alpha
      {40.0f, 900.0f, 3e4f, 250.0f},  // far above 1 (still finite in half floats)
      {-3.0f, -0.5f, -2e4f, -2.0f},   // negatives
  };
  for (int y = 8; y < 30; ++y)
    for (int x = 30; x < 62; ++x) {
      const float* k = kinds[(x + 3 * y) % 6];
      float* t = &p.rgba[(size_t(y) * kW + size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) t[c] = k[c];
    }
}

enum class Route { kDirect, kScaled, kDebris };

struct FloatCase {
  const char* name;
  Stage stage;
  float maskSource;
  Route route;
  bool reveal;
  bool studio3D;
  float inertia;
  TextureFormat input;
  TextureFormat host;
  // Seconds after the last bad frame by which the output is the control's again, and
  // by how much (in 8-bit levels) it may still differ then.
  double settleSeconds;
  float levels;
};

// Without the reveal the edge smoothing is off too: the stabiliser does not run, and
// every pass (the keys, the plate, the main pass's own reads) reads the host's picture
// itself rather than the stabiliser's 8-bit copy of it.
Settings SettingsOf(const FloatCase& c) {
  Settings s = {{kScope, kScopePerson},
                {kEdgeSmooth, c.reveal ? 0.8f : 0.0f},
                {kMaskSource, c.maskSource},
                {kMotionMode, c.reveal ? 1.0f : 0.0f},
                {kMotion, 1.0f},
                {kStudio3D, c.studio3D ? 1.0f : 0.0f},
                {kInertia, c.inertia},
                {kRenderScale, c.route == Route::kScaled ? kScale50 : kScaleFull},
                {kMaterial, c.route == Route::kDebris ? 1.0f : 0.0f},
                {kDebris, c.route == Route::kDebris ? 1.0f : 0.0f}};
  return s;
}

std::unique_ptr<hostkit::InputTexture> Upload(const Picture& p, TextureFormat format) {
  std::string error;
  auto texture = hostkit::InputTexture::FromFloat(uint32_t(p.width), uint32_t(p.height),
                                                  p.rgba.data(), format, &error);
  EXPECT_TRUE(texture) << error;
  return texture;
}

// How far `out` lies outside what `control` shows within one pixel of each pixel: the
// largest amount by which a channel is above the largest, or below the smallest, value
// of that channel in the control's 3 x 3 neighbourhood. A picture shifted by less than a
// pixel stays inside; one that kept anything else of a different history does not.
float BeyondNeighbourhood(const std::vector<float>& out, const std::vector<float>& control) {
  float worst = 0.0f;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 4; ++c) {
        float lo = 1e30f, hi = -1e30f;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, kW - 1), ny = std::clamp(y + dy, 0, kH - 1);
            const float v = control[(size_t(ny) * kW + size_t(nx)) * 4 + size_t(c)];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        const float v = out[(size_t(y) * kW + size_t(x)) * 4 + size_t(c)];
        worst = std::max(worst, std::max(v - hi, lo - v));
      }
  return worst;
}

class FloatPicturesTest : public PluginPipelineTest,
                          public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatPicturesTest, ValidOnEveryFrameAndBackToTheControl) {
  const FloatCase& c = GetParam();
  const Settings settings = SettingsOf(c);
  auto spoilt = Instance(kW, kH, settings);
  auto control = Instance(kW, kH, settings);
  std::string error;
  auto spoiltHost = hostkit::OutputTarget::Create(kW, kH, &error, c.host);
  auto controlHost = hostkit::OutputTarget::Create(kW, kH, &error, c.host);
  ASSERT_TRUE(spoilt && control && spoiltHost && controlHost) << error;

  const int lastBad = kCleanBefore + kBadFrames - 1;
  const int settled = lastBad + int(std::ceil(c.settleSeconds * kFps));
  const int frames = settled + 3;
  float worstWhileBad = 0.0f;
  float worstSettled = 0.0f;
  int worstSettledFrame = -1;
  ::testing::AssertionResult firstInvalid = ::testing::AssertionSuccess();
  int invalidFrames = 0;
  for (int i = 0; i < frames; ++i) {
    Picture clean = Scene(c.stage, i);
    Picture shown = clean;
    const bool bad = i >= kCleanBefore && i <= lastBad;
    if (bad) Spoil(shown);
    auto shownTexture = Upload(shown, c.input);
    auto cleanTexture = Upload(clean, c.input);
    ASSERT_TRUE(shownTexture && cleanTexture);
    const double t = 1.0 + double(i) / kFps;
    // Which debris slots hold pieces never comes back into step after a different
    // history (a slot takes a new piece only once its piece has died, so a piece that
    // lived a frame longer moves every later birth of its slot), valid or not. What can
    // come back is the picture the pieces fly over: from here on both draw none.
    if (c.route == Route::kDebris && i == settled) {
      ApplySettings(*spoilt, {{kDebris, 0.0f}});
      ApplySettings(*control, {{kDebris, 0.0f}});
    }

    std::vector<float> out[2];
    const struct {
      hostkit::PluginInstance* instance;
      const hostkit::OutputTarget* host;
      const hostkit::InputTexture* input;
    } runs[2] = {{spoilt.get(), spoiltHost.get(), shownTexture.get()},
                 {control.get(), controlHost.get(), cleanTexture.get()}};
    for (int k = 0; k < 2; ++k) {
      runs[k].instance->SetTime(t);
      runs[k].host->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      runs[k].host->Bind();
      const hostkit::Status status =
          runs[k].instance->ProcessFrame(runs[k].input->Desc(), runs[k].host->fbo());
      ASSERT_TRUE(status.ok()) << status.message();
      out[k] = runs[k].host->ReadRGBA32F();
    }
    // Exact: the host gets no rounding slack, it composites what it gets. The run goes
    // on past a bad frame, so a case shows whether the picture also came back.
    ::testing::AssertionResult valid = noxtest::IsValidPremultiplied(out[0], kW, 0.0f);
    if (!valid && invalidFrames++ == 0) firstInvalid = valid << " (frame " << i << ")";
    const float difference = MaxDifference(out[0], out[1]);
    if (bad) worstWhileBad = std::max(worstWhileBad, difference);
    // With body inertia on, the two spring states come within a few hundredths of a
    // pixel of each other but never meet (half floats), and the effect's hard cell
    // edges move with the displaced picture: where an edge passes a pixel's centre, that
    // pixel takes its neighbour's colour, however small the shift. So such a case is
    // measured against what the control shows within a pixel.
    const float settledDifference =
        c.inertia > 0.0f ? BeyondNeighbourhood(out[0], out[1]) : difference;
    if (i >= settled && settledDifference > worstSettled) {
      worstSettled = settledDifference;
      worstSettledFrame = i;
    }
  }
  EXPECT_TRUE(firstInvalid) << invalidFrames << " frames handed the host invalid colour";
  // The block showed (else nothing here was put to the test) ...
  EXPECT_GT(worstWhileBad, 0.2f);
  // ... and is forgotten.
  EXPECT_LE(worstSettled, c.levels / 255.0f)
      << "frame " << worstSettledFrame << ", " << c.settleSeconds << " s after the bad frames";
}

// The debris state is the one history the picture cannot show coming back (see above),
// so it is read itself: a bad frame leaves no NaN or infinity in any piece, and the
// pieces go on living as many as a control's. Under a key and over transparency, read
// from the effect's own stage textures after every frame.
TEST_F(PipelineGLTest, FloatPicturesLeaveTheDebrisStateFinite) {
  const struct {
    const char* name;
    Stage stage;
    float maskSource;
  } cases[] = {{"BlueScreen", Stage::kBlue, kMaskBlue}, {"Alpha", Stage::kTransparent, kMaskAlpha}};
  constexpr int kFrames = kCleanBefore + kBadFrames + 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings settings = {
        {kScope, kScopePerson}, {kEdgeSmooth, 0.8f}, {kMaskSource, c.maskSource},
        {kMotionMode, 1.0f},    {kMotion, 1.0f},     {kMaterial, 1.0f},
        {kDebris, 1.0f}};
    const ffgl::Viewport reported{0, 0, kW, kH};
    DirectEffect spoilt(reported), control(reported);
    ASSERT_TRUE(spoilt.ready() && control.ready());
    spoilt.Apply(settings);
    control.Apply(settings);
    std::string error;
    auto host = hostkit::OutputTarget::Create(kW, kH, &error, TextureFormat::kRGBA32F);
    ASSERT_TRUE(host) << error;
    int firstNonFinite = -1;
    int live[2] = {0, 0};
    for (int i = 0; i < kFrames; ++i) {
      const Picture clean = Scene(c.stage, i);
      Picture shown = clean;
      if (i >= kCleanBefore && i < kCleanBefore + kBadFrames) Spoil(shown);
      auto shownTexture = Upload(shown, TextureFormat::kRGBA32F);
      auto cleanTexture = Upload(clean, TextureFormat::kRGBA32F);
      ASSERT_TRUE(shownTexture && cleanTexture);
      const double t = 1.0 + double(i) / kFps;
      ASSERT_EQ(spoilt.Frame(*shownTexture, *host, t), FF_SUCCESS);
      ASSERT_EQ(control.Frame(*cleanTexture, *host, t), FF_SUCCESS);
      DirectEffect* runs[2] = {&spoilt, &control};
      for (int k = 0; k < 2; ++k) {
        const DebrisSystem& debris = runs[k]->fx().Debris();
        ASSERT_TRUE(debris.Ready()) << "frame " << i;
        live[k] = 0;
        for (int stage = 0; stage < DebrisSystem::kStages; ++stage) {
          const std::vector<float> state = ReadTarget(debris.CurrentStage(stage));
          for (size_t v = 0; v < state.size(); ++v) {
            if (k == 0 && !std::isfinite(state[v]) && firstNonFinite < 0) firstNonFinite = i;
            // Stage 1 starts with each piece's remaining life.
            if (stage == 1 && v % 4 == 0 && state[v] > 0.0f) ++live[k];
          }
        }
      }
    }
    EXPECT_EQ(firstNonFinite, -1) << "the first frame whose debris state holds a non-finite value";
    // The control keeps nearly every slot busy on this figure.
    EXPECT_GT(live[1], DebrisSystem::kPieces / 2);
    EXPECT_GE(live[0], live[1] * 3 / 4);
  }
}

constexpr TextureFormat k16F = TextureFormat::kRGBA16F;
constexpr TextureFormat k32F = TextureFormat::kRGBA32F;

INSTANTIATE_TEST_SUITE_P(
    Routes, FloatPicturesTest,
    ::testing::Values(
        // With body inertia on, compared within a pixel (see above): after 2 s the
        // spring displacements differ by about 0.02 pixels, and the picture's smooth
        // parts by a fraction of a level; a spring that kept the bad frames' push
        // leaves the control's neighbourhood by a hundred levels and more.
        FloatCase{"AlphaRevealStudio3D", Stage::kTransparent, kMaskAlpha, Route::kDirect, true,
                  true, 1.0f, k32F, k16F, 2.0, 2.0f},
        FloatCase{"GreenScreenReveal", Stage::kGreen, kMaskGreen, Route::kDirect, true, false, 1.0f,
                  k32F, k16F, 2.0, 2.0f},
        FloatCase{"Background", Stage::kRoom, kMaskBackground, Route::kDirect, false, false, 1.0f,
                  k32F, k16F, 2.0, 2.0f},
        // The reduced picture is held in 8 bits: a difference below a level may round to
        // a whole one.
        FloatCase{"LumaKeyScaledReveal", Stage::kDark, kMaskLuma, Route::kScaled, true, false, 0.0f,
                  k16F, k32F, 1.5, 1.5f},
        FloatCase{"LumaKeyDarkScaledStudio3D", Stage::kBright, kMaskLumaDark, Route::kScaled, false,
                  true, 1.0f, k16F, k16F, 2.5, 2.0f},
        FloatCase{"BackgroundScaledRevealStudio3D", Stage::kRoom, kMaskBackground, Route::kScaled,
                  true, true, 0.0f, k16F, k32F, 1.5, 1.5f},
        // Debris: every frame with its pieces is checked for valid colour; the return is
        // checked on the picture under the pieces (drawn without them on both sides),
        // where the reveal trail and the edge smoothing are what is left to forget.
        // Under a key the pieces fly over the opaque backdrop; over transparency every
        // piece shows.
        FloatCase{"BlueScreenDebrisReveal", Stage::kBlue, kMaskBlue, Route::kDebris, true, false,
                  0.0f, k32F, k32F, 1.5, 1.5f},
        FloatCase{"AlphaDebrisRevealStudio3D", Stage::kTransparent, kMaskAlpha, Route::kDebris,
                  true, true, 0.0f, k16F, k16F, 1.0, 1.5f}),
    [](const ::testing::TestParamInfo<FloatCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pipetest
