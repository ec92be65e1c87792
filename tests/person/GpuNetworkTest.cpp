#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "CpuNetwork.h"
#include "EmbeddedGraph.h"
#include "GLCensus.h"
#include "GLTest.h"
#include "Photos.h"
#include "person/ModelReader.h"
#include "person/PersonModelBytes.h"
#include "person/PersonNetwork.h"

using namespace person;

namespace {

// The crop as a target holds it: RGBA, bottom row first; alpha is not the network's.
GLuint CropTexture(const std::vector<float>& rgb) {
  std::vector<float> rgba(256 * 256 * 4);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 4; ++c)
        rgba[(size_t(255 - y) * 256 + x) * 4 + c] =
            c < 3 ? rgb[(size_t(y) * 256 + x) * 3 + c] : 0.3f;
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 256, 256, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// A tensor's values back from its texture, in NHWC order.
std::vector<float> ReadTensor(GLuint texture, const TensorLayout& l) {
  std::vector<float> texels(size_t(l.TextureWidth()) * l.TextureHeight() * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<float> out;
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x)
      for (int c = 0; c < l.channels; ++c)
        out.push_back(texels[(size_t(y) * l.TextureWidth() + (c / 4) * l.width + x) * 4 + c % 4]);
  return out;
}

struct Outputs {
  float presence = 0;
  std::vector<float> landmarks, segmentation;
};

// How far the GPU's outputs lie from the reference's.
struct Difference {
  float presence = 0;      // absolute
  float landmarkXY = 0;    // crop pixels, the largest over the 39 landmarks
  float segmentation = 0;  // the largest logit difference, as a share of the largest logit
  float crossings = 0;     // share of pixels on the other side of 0.5
};

Difference Compare(const Outputs& gpu, const Outputs& cpu) {
  Difference d;
  d.presence = std::fabs(gpu.presence - cpu.presence);
  for (int i = 0; i < 39; ++i)
    for (int k = 0; k < 2; ++k)
      d.landmarkXY = std::max(d.landmarkXY, std::fabs(gpu.landmarks[size_t(i * 5 + k)] -
                                                      cpu.landmarks[size_t(i * 5 + k)]));
  float scale = 1.0f;
  int crossings = 0;
  for (size_t i = 0; i < cpu.segmentation.size(); ++i) {
    d.segmentation = std::max(d.segmentation, std::fabs(gpu.segmentation[i] - cpu.segmentation[i]));
    scale = std::max(scale, std::fabs(cpu.segmentation[i]));
    crossings += (gpu.segmentation[i] > 0) != (cpu.segmentation[i] > 0);
  }
  d.segmentation /= scale;
  d.crossings = float(crossings) / float(cpu.segmentation.size());
  return d;
}

// Tolerances. With float32 activations the passes do the reference's arithmetic in
// another order, so only rounding separates them: measured at most 3e-3 of the logit
// scale and no crossing moved; the bounds leave a few times that.
// With half floats every stored activation is rounded to 11 bits (a relative step of
// 2^-11); across the ~40 tensors stored in a row from input to output, through
// convolutions that sum hundreds of such values and ReLUs whose sharp corners turn a
// small error into a different branch, the measured differences were: presence 0.10
// (a crop at the picture's edge, where presence sits on the sigmoid's steep part),
// landmarks 8 crop pixels (on a constant picture, where no landmark means anything),
// segmentation crossings 2 % of the pixels (the grey picture; 0.1 to 0.4 % on photos).
struct Tolerance {
  float presence, landmarkXY, segmentation, crossings;
};
constexpr Tolerance kFullPrecision{1e-3f, 0.05f, 0.01f, 0.001f};
constexpr Tolerance kHalfPrecision{0.15f, 10.0f, 1.0f, 0.03f};

::testing::AssertionResult Within(const Difference& d, const Tolerance& t) {
  if (d.presence <= t.presence && d.landmarkXY <= t.landmarkXY &&
      d.segmentation <= t.segmentation && d.crossings <= t.crossings)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "presence " << d.presence << " landmarks " << d.landmarkXY << " px, segmentation "
         << d.segmentation << " of its scale, " << 100 * d.crossings
         << " % of the pixels crossed over";
}

struct InputCase {
  const char* name;
  std::vector<float> (*picture)();
};

std::vector<float> Noise() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0, 1);
  std::vector<float> noise(256 * 256 * 3);
  for (float& v : noise) v = u(rng);
  return noise;
}

const Photo& Skimage(const char* name) {
  static std::map<std::string, Photo> photos;
  Photo& p = photos[name];
  if (!p.Loaded()) p = LoadPhoto(SkimageDataPath(name));
  EXPECT_TRUE(p.Loaded()) << name << ": bash scripts/setup.sh installs python3-skimage";
  return p;
}

const std::vector<InputCase>& Inputs() {
  static const std::vector<InputCase> cases = {
      {"grey", [] { return ConstantPicture(0.5f, 0.5f, 0.5f); }},
      {"noise", Noise},
      {"astronaut", [] { return SquareCrop(Skimage("astronaut.png"), -128, -128, 768); }},
      {"camera", [] { return SquareCrop(Skimage("camera.png"), -128, -128, 768); }},
      // Half the crop lies past the picture's right and bottom edges (black there).
      {"camera_at_the_edge", [] { return SquareCrop(Skimage("camera.png"), 200, 100, 400); }}};
  return cases;
}

// The reference's outputs, computed once per input.
const Outputs& Reference(const InputCase& c) {
  static std::map<std::string, Outputs> done;
  auto it = done.find(c.name);
  if (it != done.end()) return it->second;
  const ModelGraph& g = EmbeddedGraph();
  const int lm = g.FindTensor("Identity"), pr = g.FindTensor("Identity_1"),
            seg = g.FindTensor("Identity_2");
  CpuNetwork net(g);
  net.Run(c.picture(), {lm, pr, seg});
  return done[c.name] = {net.Values(pr)[0], net.Values(lm), net.Values(seg)};
}

Outputs RunGpu(PersonNetwork& net, const std::vector<float>& rgb) {
  const GLuint crop = CropTexture(rgb);
  net.Run(crop);
  Outputs r;
  r.presence = ReadTensor(net.PresenceTexture(), net.Plan().presence)[0];
  r.landmarks = ReadTensor(net.LandmarksTexture(), net.Plan().landmarks);
  r.segmentation = ReadTensor(net.SegmentationTexture(), net.Plan().segmentation);
  glDeleteTextures(1, &crop);
  return r;
}

}  // namespace

class PersonNetworkInputs : public noxtest::GLTest,
                            public ::testing::WithParamInterface<InputCase> {};

TEST_P(PersonNetworkInputs, MatchesTheReferenceInBothPrecisions) {
  const Outputs& cpu = Reference(GetParam());
  const std::vector<float> rgb = GetParam().picture();
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "float32 activations" : "half-float activations");
    PersonNetwork net;
    std::string error;
    PersonNetwork::Options options;
    options.fullPrecision = full;
    ASSERT_TRUE(net.Create(EmbeddedNetworkPlan(), options, error)) << error;
    EXPECT_TRUE(Within(Compare(RunGpu(net, rgb), cpu), full ? kFullPrecision : kHalfPrecision));
    net.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PersonNetworkInputs, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan with one constant wrong must not pass for right: each of these shifts, turns
// or moves a little of the picture. The float32 comparison sees every one; through
// half floats a quarter-pixel shift of the 8x8 features at the first upsampling is
// below the rounding noise, the others are seen there too.
struct WrongPlan {
  const char* name;
  void (*spoil)(NetworkPlan& plan);
  bool seenThroughHalfFloats;
};

NetworkPass& FirstPass(NetworkPlan& plan, PassKind kind) {
  for (NetworkPass& p : plan.passes)
    if (p.kind == kind) return p;
  ADD_FAILURE() << "no pass of that kind";
  return plan.passes[0];
}

// Swaps the kernel's two axes in a 3x3 convolution's weights (the first one, on the
// picture itself): the same numbers, read as their transpose.
void TransposeFirstKernel(NetworkPlan& plan) {
  NetworkPass& p = FirstPass(plan, PassKind::Conv);
  ASSERT_EQ(p.kernelH, 3);
  const int block = p.in.Groups() * 4;  // texels a tap, per output group
  for (int og = 0; og < p.out.Groups(); ++og)
    for (int ky = 0; ky < 3; ++ky)
      for (int kx = ky + 1; kx < 3; ++kx)
        for (int t = 0; t < block; ++t) {
          const size_t a = size_t(p.weightOffset + (og * 9 + ky * 3 + kx) * block + t) * 4;
          const size_t b = size_t(p.weightOffset + (og * 9 + kx * 3 + ky) * block + t) * 4;
          for (int c = 0; c < 4; ++c)
            std::swap(plan.weights[a + size_t(c)], plan.weights[b + size_t(c)]);
        }
}

class PersonNetworkWrongPlan : public noxtest::GLTest,
                               public ::testing::WithParamInterface<WrongPlan> {};

TEST_P(PersonNetworkWrongPlan, FailsTheComparison) {
  auto plan = std::make_shared<NetworkPlan>(*EmbeddedNetworkPlan());
  GetParam().spoil(*plan);
  const InputCase& photo = Inputs()[2];  // the astronaut
  ASSERT_STREQ(photo.name, "astronaut");
  const Outputs& cpu = Reference(photo);
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "float32 activations" : "half-float activations");
    PersonNetwork net;
    std::string error;
    PersonNetwork::Options options;
    options.shareWeights = false;
    options.fullPrecision = full;
    ASSERT_TRUE(net.Create(plan, options, error)) << error;
    const bool within =
        Within(Compare(RunGpu(net, photo.picture()), cpu), full ? kFullPrecision : kHalfPrecision);
    EXPECT_EQ(within, !full && !GetParam().seenThroughHalfFloats);
    net.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonNetworkWrongPlan,
    ::testing::Values(
        WrongPlan{"padding_offset", [](NetworkPlan& p) { FirstPass(p, PassKind::Pad).padTop += 1; },
                  true},
        WrongPlan{"same_padding_odd_pixel_before",
                  [](NetworkPlan& p) {
                    for (NetworkPass& pass : p.passes)
                      if (pass.kind == PassKind::Depthwise && pass.strideH == 1 &&
                          pass.kernelH == 3) {
                        pass.padTop = 0;  // SAME's one pixel after, not before
                        return;
                      }
                  },
                  true},
        WrongPlan{"swapped_kernel_axes", TransposeFirstKernel, true},
        WrongPlan{"resize_at_corner_centres",
                  [](NetworkPlan& p) { FirstPass(p, PassKind::Resize).halfPixelCentres = false; },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// The weight table is made once per context and shared by its instances; every texture
// the network makes is counted by its bytes, and nothing stays behind after release.
TEST_F(PersonNetworkInputs, WeightsSharedPerContextAndMemoryCounted) {
  const hostkit::GLCensus before = hostkit::GLCensus::Take();
  PersonNetwork a, b;
  std::string error;
  ASSERT_TRUE(a.Create(error)) << error;
  const hostkit::GLCensus afterOne = hostkit::GLCensus::Take().Since(before);
  ASSERT_TRUE(b.Create(error)) << error;
  const hostkit::GLCensus afterTwo = hostkit::GLCensus::Take().Since(before);
  EXPECT_EQ(afterOne.TextureBytes(), a.ActivationBytes() + a.WeightBytes());
  EXPECT_EQ(afterTwo.TextureBytes(), a.ActivationBytes() + b.ActivationBytes() + a.WeightBytes());
  EXPECT_EQ(a.WeightBytes(), b.WeightBytes());
  // The weights and biases of what the plug-in uses (the heatmap and world landmark
  // heads left out), two bytes each, in whole rows of the table.
  EXPECT_EQ(a.WeightBytes(), a.Plan().WeightBytes());
  EXPECT_GE(a.WeightBytes(), uint64_t(a.Plan().weightTexels) * 8);
  EXPECT_GT(a.WeightBytes(), 2400000u);
  a.Release();
  b.Release();
  EXPECT_EQ(hostkit::GLCensus::Take().Since(before).Total(), 0u);
}
