#include <gtest/gtest.h>

#include <cmath>

#include "GLCensus.h"
#include "GLTest.h"
#include "HostGLState.h"
#include "Photos.h"
#include "base/gl/RenderTarget.h"
#include "person/PersonTracker.h"

using namespace person;

namespace {

constexpr int kW = 640, kH = 360;           // the clip
constexpr int kFieldW = 160, kFieldH = 90;  // the mask field here (a quarter of the clip)
constexpr int kPhoto = 300;                 // the photo's side in the clip
constexpr int kPhotoYAt() { return 30; }    // the photo's lower edge in the clip

// A clip frame: grey stage, the camera photo (kPhoto square) with its lower-left corner
// at (x, y) in clip pixels (y up), or no photo when x < -kPhoto.
std::vector<float> Frame(const Photo& photo, int x, int y) {
  return PhotoOnStage(photo, kW, kH, kPhoto, x, y);
}

struct Crop {
  float x, y, side, search;
};

Crop ReadCrop(GLuint texture) {
  float v[4];
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v);
  glBindTexture(GL_TEXTURE_2D, 0);
  return {v[0], v[1], v[2], v[3]};
}

std::vector<float> ReadMask(const RenderTarget& t) {
  std::vector<float> v(size_t(t.Width()) * t.Height() * 4);
  glBindTexture(GL_TEXTURE_2D, t.TextureId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, v.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::vector<float> r;
  for (size_t i = 0; i < v.size(); i += 4) r.push_back(v[i]);
  return r;
}

}  // namespace

// The mask's pixels above one half: their number and centroid, in clip pixels.
struct MaskSpot {
  int on = 0;
  float x = 0, y = 0;
};

MaskSpot Spot(const std::vector<float>& mask) {
  MaskSpot s;
  double sx = 0, sy = 0;
  for (int j = 0; j < kFieldH; ++j)
    for (int i = 0; i < kFieldW; ++i)
      if (mask[size_t(j) * kFieldW + i] > 0.5f) {
        ++s.on;
        sx += i + 0.5;
        sy += j + 0.5;
      }
  if (s.on) {
    s.x = float(sx / s.on * kW / kFieldW);
    s.y = float(sy / s.on * kH / kFieldH);
  }
  return s;
}

class PersonTrackerTest : public noxtest::GLTest {
 protected:
  void SetUp() override {
    noxtest::GLTest::SetUp();
    photo_ = LoadPhoto(SkimageDataPath("camera.png"));
    ASSERT_TRUE(photo_.Loaded()) << "bash scripts/setup.sh installs python3-skimage";
    std::string error;
    ASSERT_TRUE(tracker_.Create(error)) << error;
    ASSERT_TRUE(mask_.Create(kFieldW, kFieldH, GL_RGBA16F));
    glGenTextures(1, &clip_);
  }
  void TearDown() override {
    glDeleteTextures(1, &clip_);
    mask_.Release();
    tracker_.Release();
  }

  // One frame with the photo's lower-left corner at x (none below -kPhoto).
  MaskSpot Show(int x) {
    const std::vector<float> rgba = Frame(photo_, x, kPhotoY);
    glBindTexture(GL_TEXTURE_2D, clip_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    tracker_.Frame(clip_, kW, kH, mask_);
    return Spot(ReadMask(mask_));
  }
  bool Following() { return ReadCrop(tracker_.NextCropTexture()).search >= 0.0f; }

  // Frames of the photo at x until the person is followed; the candidates number four
  // on a 640x360 picture (the whole of it and three squares of its height).
  int FramesToFind(int x, MaskSpot* spot) {
    for (int frame = 1; frame <= kCandidates; ++frame) {
      *spot = Show(x);
      if (Following()) return frame;
    }
    return 0;
  }

  static constexpr int kPhotoY = kPhotoYAt();
  static constexpr int kCandidates = 4;
  static constexpr int kNoPhoto = -1000;
  Photo photo_;
  PersonTracker tracker_;
  RenderTarget mask_;
  GLuint clip_ = 0;
};

// The person is in the photo's left half (the cameraman, coat and face): x from 0.05 to
// 0.65 of the photo's side. The mask's centroid must lie there and follow the photo.
bool OverThePerson(const MaskSpot& s, int photoX) {
  return s.x > photoX + 0.05f * kPhoto && s.x < photoX + 0.65f * kPhoto && s.y > kPhotoYAt() &&
         s.y < kPhotoYAt() + kPhoto;
}

TEST_F(PersonTrackerTest, FindsFollowsLosesAndFindsAgain) {
  // An empty stage: searching, and no mask.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Show(kNoPhoto).on, 0);
    EXPECT_FALSE(Following());
  }
  // The person walks in at the left: found among the candidates, the mask over them.
  MaskSpot spot;
  ASSERT_GT(FramesToFind(40, &spot), 0);
  // The crop settles on the person within two frames (from the whole picture's square
  // to one sized by the landmarks).
  Show(40);
  spot = Show(40);
  EXPECT_GT(spot.on, 500);  // of 14,400 field pixels; about 1,300 are the person
  EXPECT_TRUE(OverThePerson(spot, 40)) << spot.x << "," << spot.y;
  // Moving 40 pixels a frame to the right: followed, the mask keeping its place on them.
  const float offset = spot.x - 40;
  for (int x = 80; x <= 160; x += 40) {
    SCOPED_TRACE(x);
    spot = Show(x);
    EXPECT_TRUE(Following());
    EXPECT_NEAR(spot.x - x, offset, 16.0f);
    EXPECT_GT(spot.on, 500);
  }
  // Gone: no mask, and the search starts again.
  EXPECT_EQ(Show(kNoPhoto).on, 0);
  EXPECT_FALSE(Following());
  // Back at the right: found again, the mask over them there.
  ASSERT_GT(FramesToFind(300, &spot), 0);
  Show(300);
  spot = Show(300);
  EXPECT_TRUE(OverThePerson(spot, 300)) << spot.x << "," << spot.y;
}

// A second tracker in the context adds its own targets and shares the weight table.
TEST_F(PersonTrackerTest, MemoryCountedAndWeightsShared) {
  const hostkit::GLCensus before = hostkit::GLCensus::Take();
  PersonTracker second;
  std::string error;
  ASSERT_TRUE(second.Create(error)) << error;
  EXPECT_EQ(hostkit::GLCensus::Take().Since(before).TextureBytes(),
            second.GpuBytes() - second.Network().WeightBytes());
  second.Release();
  EXPECT_EQ(hostkit::GLCensus::Take().Since(before).Total(), 0u);
}

// A frame inside a host's untidy state: the same mask as from a clean state, and the
// host's bindings, switches and viewport as they were.
TEST_F(PersonTrackerTest, HostStatePutBackAndNoEffectOnTheMask) {
  const std::vector<float> rgba = Frame(photo_, 40, kPhotoY);
  glBindTexture(GL_TEXTURE_2D, clip_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kW, kH, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  tracker_.Frame(clip_, kW, kH, mask_);
  const std::vector<float> clean = ReadMask(mask_);

  tracker_.Reset();
  RenderTarget hostTarget;
  ASSERT_TRUE(hostTarget.Create(32, 32, GL_RGBA8));
  GLuint textures[3], sampler = 0;
  glGenTextures(3, textures);
  glGenSamplers(1, &sampler);
  EndCall();
  for (GLuint unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures[unit]);
  }
  glBindSampler(2, sampler);
  glActiveTexture(GL_TEXTURE1);
  glBindFramebuffer(GL_FRAMEBUFFER, hostTarget.FramebufferId());
  glViewport(3, 4, 20, 10);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 1, 5, 5);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  BeginCall();
  tracker_.Frame(clip_, kW, kH, mask_);
  EndCall();
  const noxtest::HostGLState after = noxtest::HostGLState::Capture();
  EXPECT_TRUE(noxtest::HostStateRestored(before, after));
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
  // Back to a tidy state for the rest of the test.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindSampler(2, 0);
  for (GLuint unit = 0; unit < 3; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  BeginCall();
  EXPECT_EQ(ReadMask(mask_), clean);
  glDeleteSamplers(1, &sampler);
  glDeleteTextures(3, textures);
  hostTarget.Release();
}

// Refused memory at the tracker's own targets or the network's: no tracker, a reason,
// nothing left behind, and frames asked of it do nothing. The weight table is the
// context's, already made for the fixture's tracker: a refusal of a new one cannot
// touch a second tracker, which shares it.
TEST_F(PersonTrackerTest, RefusedMemoryLeavesNothing) {
  struct Case {
    const char* name;
    uint32_t widthLimit;  // allocations wider than this are refused
    bool refused;
  };
  for (const Case& c :
       {Case{"crop", 200, true}, Case{"activation", 1500, true}, Case{"weights", 4095, false}}) {
    SCOPED_TRACE(c.name);
    const hostkit::GLCensus before = hostkit::GLCensus::Take();
    SetAllocationWidthLimitForTests(c.widthLimit);
    PersonTracker second;
    std::string error;
    EXPECT_EQ(second.Create(error), !c.refused) << error;
    SetAllocationWidthLimitForTests(0);
    EXPECT_EQ(error.empty(), !c.refused);
    EXPECT_EQ(second.Created(), !c.refused);
    if (c.refused) {
      second.Frame(clip_, kW, kH, mask_);
      EXPECT_EQ(hostkit::GLCensus::Take().Since(before).Total(), 0u);
    }
    second.Release();
    EXPECT_EQ(hostkit::GLCensus::Take().Since(before).Total(), 0u);
  }
}
