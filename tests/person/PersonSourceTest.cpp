// Mask Source "Person" through the plug-in as a host loads it: on a clip made from a
// real photo the mask lies over the person and Show Mask shows it; an empty stage
// gives an empty mask, not the whole frame; the host's GL state is put back; and two
// instances in one context share the network's weight table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GLCensus.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "Photos.h"
#include "PluginInstance.h"
#include "PluginTest.h"
#include "person/NetworkPlan.h"
#include "person/PersonNetwork.h"

namespace {

// Host parameter indices and option values of the plug-in.
constexpr uint32_t kEdgeSmooth = 18, kMaskSource = 21, kRenderScale = 23, kShowMask = 26;
constexpr float kMaskPerson = 6.0f, kScaleFull = 1.0f, kShowMaskOn = 1.0f;

constexpr int kW = 320, kH = 180;  // the clip
constexpr int kPhoto = 150;        // the photo's side in the clip
constexpr int kPhotoX = 60, kPhotoY = 15;
constexpr float kStage = 0.45f;

// A clip frame in GL row order: a grey stage with the photo's square at (kPhotoX,
// kPhotoY) (its lower-left corner, y up), or the stage alone.
std::vector<uint8_t> Clip(const Photo* photo) {
  std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      uint8_t* p = &rgba[(size_t(j) * kW + i) * 4];
      p[0] = p[1] = p[2] = uint8_t(kStage * 255.0f + 0.5f);
      p[3] = 255;
      const int u = i - kPhotoX, v = j - kPhotoY;
      if (!photo || u < 0 || v < 0 || u >= kPhoto || v >= kPhoto) continue;
      // Photo rows are top first.
      const int px = u * photo->width / kPhoto, py = (kPhoto - 1 - v) * photo->height / kPhoto;
      for (int c = 0; c < 3; ++c)
        p[c] = uint8_t(photo->rgb[(size_t(py) * photo->width + px) * 3 + c] * 255.0f + 0.5f);
    }
  return rgba;
}

// The lit pixels of a Show Mask picture (grey above one half): their number, centroid and
// how many lie outside the photo's square.
struct Lit {
  int on = 0, outside = 0;
  double x = 0, y = 0;
};

Lit LitPixels(const std::vector<uint8_t>& out) {
  Lit lit;
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      if (out[(size_t(j) * kW + i) * 4] < 128) continue;
      ++lit.on;
      lit.x += i + 0.5;
      lit.y += j + 0.5;
      const bool inPhoto =
          i >= kPhotoX && i < kPhotoX + kPhoto && j >= kPhotoY && j < kPhotoY + kPhoto;
      if (!inPhoto) ++lit.outside;
    }
  if (lit.on) {
    lit.x /= lit.on;
    lit.y /= lit.on;
  }
  return lit;
}

class PersonSourceTest : public noxtest::PluginGLTest {
 protected:
  std::unique_ptr<hostkit::PluginInstance> PersonInstance() {
    std::string error;
    auto instance = hostkit::PluginInstance::Create(
        plugin_, ffgl::Viewport{0, 0, uint32_t(kW), uint32_t(kH)}, &error);
    EXPECT_TRUE(instance) << error;
    if (!instance) return nullptr;
    // No edge smoothing: the mask each frame is that frame's own.
    for (auto [index, value] : {std::pair{kMaskSource, kMaskPerson},
                                {kEdgeSmooth, 0.0f},
                                {kRenderScale, kScaleFull},
                                {kShowMask, kShowMaskOn}})
      EXPECT_TRUE(instance->SetParameter(index, value).ok());
    return instance;
  }

  // Frames of `input` (from host time 1 s at 30 fps); the host's state is checked around
  // each. Returns what the host's buffer holds after the last.
  std::vector<uint8_t> Run(hostkit::PluginInstance& instance, const hostkit::InputTexture& input,
                           int frames) {
    std::string error;
    auto host = hostkit::OutputTarget::Create(kW, kH, &error);
    EXPECT_TRUE(host) << error;
    if (!host) return {};
    for (int f = 0; f < frames; ++f) {
      EXPECT_TRUE(instance.SetTime(1.0 + f / 30.0).ok());
      host->Bind();
      const noxtest::HostGLState before = noxtest::HostGLState::Capture();
      const hostkit::Status status = instance.ProcessFrame(input.Desc(), host->fbo());
      const noxtest::HostGLState after = noxtest::HostGLState::Capture();
      EXPECT_TRUE(status.ok()) << status.message();
      EXPECT_TRUE(noxtest::HostStateRestored(before, after)) << "frame " << f;
    }
    return host->ReadRGBA8();
  }
  std::vector<uint8_t> Run(hostkit::PluginInstance& instance, const std::vector<uint8_t>& clip,
                           int frames) {
    std::string error;
    auto input = hostkit::InputTexture::FromRGBA8(kW, kH, clip.data(), &error);
    EXPECT_TRUE(input) << error;
    return input ? Run(instance, *input, frames) : std::vector<uint8_t>{};
  }
};

// The tracker looks at the whole picture first, then at squares of it; the mask settles
// on the person a frame after they are found. Six frames cover both on this picture.
constexpr int kFramesToSettle = 6;

// How the host hands the clip over.
struct PhotoInput {
  const char* name;
  uint32_t padRight, padTop;  // texels of allocation past the picture
  bool floatWithInvalid;      // RGBA32F, a block of NaN and infinities on the stage
};

class PersonPhotoTest : public PersonSourceTest,
                        public ::testing::WithParamInterface<PhotoInput> {};

TEST_P(PersonPhotoTest, MaskLiesOverThePerson) {
  const PhotoInput& c = GetParam();
  const Photo photo = LoadPhoto(SkimageDataPath("camera.png"));
  ASSERT_TRUE(photo.Loaded()) << "bash scripts/setup.sh installs python3-skimage";
  const std::vector<uint8_t> clip = Clip(&photo);
  std::string error;
  std::unique_ptr<hostkit::InputTexture> input;
  if (c.floatWithInvalid) {
    std::vector<float> rgba(clip.size());
    for (size_t i = 0; i < clip.size(); ++i) rgba[i] = clip[i] / 255.0f;
    const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e4f};
    for (int j = 150; j < 170; ++j)
      for (int i = 240; i < 300; ++i)
        for (int k = 0; k < 4; ++k) rgba[(size_t(j) * kW + i) * 4 + k] = bad[(i + j + k) % 4];
    input = hostkit::InputTexture::FromFloat(kW, kH, rgba.data(), hostkit::TextureFormat::kRGBA32F,
                                             &error);
  } else {
    input = hostkit::InputTexture::FromRGBA8(kW, kH, clip.data(), &error, kW + c.padRight,
                                             kH + c.padTop);
  }
  ASSERT_TRUE(input) << error;
  auto instance = PersonInstance();
  ASSERT_TRUE(instance);
  const std::vector<uint8_t> out = Run(*instance, *input, kFramesToSettle);
  ASSERT_FALSE(out.empty());
  for (size_t i = 0; i < out.size(); i += 4) {
    ASSERT_EQ(out[i + 3], 255) << "Show Mask is opaque";
    ASSERT_TRUE(out[i] == out[i + 1] && out[i + 1] == out[i + 2]) << "Show Mask is grey";
  }
  const Lit lit = LitPixels(out);
  // The cameraman fills about a quarter of the photo (coat, face, arms; tripod aside).
  // Measured: 5419 lit pixels of the photo's 22,500, centred at (104, 91).
  EXPECT_GT(lit.on, kPhoto * kPhoto / 8) << "the mask covers the person";
  // He stands in the photo's left half and fills its height: x from 0.05 to 0.65 of the
  // photo's side, his centre above its lowest fifth.
  EXPECT_GT(lit.x, kPhotoX + 0.05 * kPhoto);
  EXPECT_LT(lit.x, kPhotoX + 0.65 * kPhoto);
  EXPECT_GT(lit.y, kPhotoY + 0.2 * kPhoto);
  EXPECT_LT(lit.y, kPhotoY + kPhoto);
  EXPECT_LT(lit.outside, lit.on / 50) << "the stage around the photo stays out";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PersonPhotoTest,
                         ::testing::Values(PhotoInput{"Tight", 0, 0, false},
                                           // A host that rounds its textures up: the crop reads the
                                           // picture, never the padding, and places it where it is.
                                           PhotoInput{"PaddedAllocation", 61, 19, false},
                                           // A float host's invalid values never reach the network.
                                           PhotoInput{"FloatWithInvalidValues", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersonSourceTest, EmptyStageGivesAnEmptyMask) {
  auto instance = PersonInstance();
  ASSERT_TRUE(instance);
  const std::vector<uint8_t> out = Run(*instance, Clip(nullptr), 4);
  ASSERT_FALSE(out.empty());
  int brightest = 0;
  for (size_t i = 0; i < out.size(); i += 4) brightest = std::max(brightest, int(out[i]));
  EXPECT_LE(brightest, 2) << "no person: nothing is subject, not the whole frame";
}

// Each instance holds its own activations and the tracker's targets, counted by the
// driver; the weight table is made once for the context.
TEST_F(PersonSourceTest, TwoInstancesShareTheWeightTable) {
  std::shared_ptr<const person::NetworkPlan> plan = person::EmbeddedNetworkPlan();
  ASSERT_TRUE(plan);
  const uint64_t weightBytes =
      uint64_t(person::NetworkPlan::kWeightTableWidth) * plan->WeightTableHeight() * 8;
  const std::vector<uint8_t> stage = Clip(nullptr);

  const hostkit::GLCensus start = hostkit::GLCensus::Take();
  auto first = PersonInstance();
  ASSERT_TRUE(first);
  Run(*first, stage, 1);
  const hostkit::GLCensus afterFirst = hostkit::GLCensus::Take();
  auto second = PersonInstance();
  ASSERT_TRUE(second);
  Run(*second, stage, 1);
  const uint64_t firstBytes = afterFirst.Since(start).TextureBytes();
  const uint64_t secondBytes = hostkit::GLCensus::Take().Since(afterFirst).TextureBytes();
  EXPECT_GT(secondBytes, plan->ActivationBytes()) << "the second has activations of its own";
  EXPECT_EQ(firstBytes - secondBytes, weightBytes) << "and reads the first one's weights";

  ASSERT_TRUE(first->DeInstantiate().ok());
  ASSERT_TRUE(second->DeInstantiate().ok());
  EXPECT_EQ(hostkit::GLCensus::Take().Since(start).Count(hostkit::GLKind::kTexture), 0u)
      << "the last instance takes the weights with it";
}

}  // namespace
