#include <gtest/gtest.h>

#include <cmath>

#include "CpuNetwork.h"
#include "Photos.h"
#include "person/ModelReader.h"
#include "person/PersonModelBytes.h"
#include "person/PresenceGate.h"

using namespace person;

namespace {

// A box of the 256x256 crop, in crop pixels.
struct Box {
  int x0, y0, x1, y1;
};

// Each photo goes into the crop at two thirds of its side (a 768-pixel square centred on
// the 512-pixel photo): these are upper-body portraits, and the network expects a crop
// about 1.25 times a whole person's height, so the person must look smaller than the
// portrait frames them. The boxes were chosen by looking at the photos, each well inside
// the person or well inside the backdrop, and are given in photo pixels.
struct PhotoCase {
  const char* name;
  const char* file;
  std::vector<Box> person;
  std::vector<Box> backdrop;
};

Box PhotoToCrop(const Box& b) {
  const auto map = [](int v) { return (v + 128) / 3; };
  return {map(b.x0), map(b.y0), map(b.x1), map(b.y1)};
}

const std::vector<PhotoCase>& PhotoCases() {
  static const std::vector<PhotoCase> cases = {
      {"astronaut",
       "astronaut.png",
       {{180, 50, 270, 160}, {100, 300, 300, 480}},  // head and hair; the suit's chest
       {{320, 10, 370, 80}, {380, 20, 460, 250}}},   // the wall; the shuttle model
      {"camera",
       "camera.png",
       {{180, 100, 250, 180}, {30, 200, 130, 400}},    // face; the coat's side
       {{330, 20, 500, 120}, {400, 300, 500, 450}}}};  // the sky; the lawn
  return cases;
}

struct Outputs {
  float presence = 0;
  std::vector<float> mask;  // gated, 256x256
};

class ReferenceNetwork {
 public:
  ReferenceNetwork() {
    std::string error;
    const ModelBytes m = EmbeddedModelBytes();
    EXPECT_TRUE(ReadModel(m.data, m.size, graph_, error)) << error;
    segmentation_ = graph_.FindTensor("Identity_2");
    presence_ = graph_.FindTensor("Identity_1");
  }

  Outputs Run(const std::vector<float>& rgb) {
    CpuNetwork net(graph_);
    net.Run(rgb, {segmentation_, presence_});
    Outputs o;
    o.presence = net.Values(presence_)[0];
    const float gate = PresenceGate(o.presence);
    for (float logit : net.Values(segmentation_))
      o.mask.push_back(gate / (1.0f + std::exp(-logit)));
    return o;
  }

 private:
  ModelGraph graph_;
  int segmentation_ = -1, presence_ = -1;
};

ReferenceNetwork& Network() {
  static ReferenceNetwork net;
  return net;
}

float ShareOn(const std::vector<float>& mask, const Box& b) {
  int on = 0, all = 0;
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x, ++all) on += mask[size_t(y) * 256 + x] > 0.5f;
  return float(on) / float(all);
}

}  // namespace

class ReferencePhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(ReferencePhoto, FindsThePersonAndOnlyThePerson) {
  const PhotoCase& c = GetParam();
  const Photo photo = LoadPhoto(SkimageDataPath(c.file));
  ASSERT_TRUE(photo.Loaded()) << SkimageDataPath(c.file)
                              << " is missing: bash scripts/setup.sh installs python3-skimage";
  const Outputs o = Network().Run(SquareCrop(photo, -128, -128, 768));
  EXPECT_GT(o.presence, 0.9f);
  for (const Box& b : c.person)
    EXPECT_GT(ShareOn(o.mask, PhotoToCrop(b)), 0.9f) << b.x0 << "," << b.y0;
  for (const Box& b : c.backdrop)
    EXPECT_LT(ShareOn(o.mask, PhotoToCrop(b)), 0.02f) << b.x0 << "," << b.y0;
  // The black border of the crop, outside the photo, is never the person.
  EXPECT_EQ(ShareOn(o.mask, {0, 0, 256, 30}), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Skimage, ReferencePhoto, ::testing::ValuesIn(PhotoCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty stage: low presence, and a mask with nothing in it although the raw
// segmentation paints a blob on some of these pictures.
struct EmptyCase {
  const char* name;
  std::vector<float> (*picture)();
};

class ReferenceEmptyStage : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(ReferenceEmptyStage, HasLowPresenceAndAnEmptyMask) {
  const Outputs o = Network().Run(GetParam().picture());
  EXPECT_LT(o.presence, 0.1f);
  EXPECT_EQ(ShareOn(o.mask, {0, 0, 256, 256}), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceEmptyStage,
    ::testing::Values(EmptyCase{"black", [] { return ConstantPicture(0, 0, 0); }},
                      EmptyCase{"grey", [] { return ConstantPicture(0.5f, 0.5f, 0.5f); }},
                      EmptyCase{"grass",
                                [] {
                                  const Photo p = LoadPhoto(SkimageDataPath("grass.png"));
                                  EXPECT_TRUE(p.Loaded());
                                  return SquareCrop(p, 0, 0, 512);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });
