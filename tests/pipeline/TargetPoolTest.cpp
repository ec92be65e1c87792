// The shared working-size targets of the scaled route and the GL life of an instance:
// sharing between instances, release by the last user, a change of working size,
// repeated tear-down and a new set-up that renders again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "EntryCall.h"
#include "HostGLState.h"
#include "PipelineSupport.h"
#include "pipeline/TargetPool.h"

namespace pipetest {
namespace {

class TargetPoolTest : public PipelineGLTest {
 protected:
  void SetUp() override {
    PipelineGLTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    // The host's own target stays small; the GL viewport below is what the frame's
    // sizes follow, and only the small target's pixels of the final copy are drawn.
    host_ = hostkit::OutputTarget::Create(64, 36, &error);
    ASSERT_TRUE(host_) << error;
    // Opaque everywhere, so that whatever part of the picture the small target shows
    // is visibly drawn.
    Picture picture = Picture::Solid(64, 36, 0.2f, 0.3f, 0.4f, 1.0f);
    picture.Disc(32.0f, 18.0f, 12.0f, 0.9f, 0.4f, 0.1f, 1.0f);
    input_ = UploadRGBA8(picture);
    ASSERT_TRUE(input_);
    poolBefore_ = PooledTargetCount();
  }
  FFResult Frame(DirectEffect& effect, int vpW, int vpH) {
    const std::array<int, 4> viewport = {0, 0, vpW, vpH};
    host_->Clear(0.0f, 0.0f, 0.0f, 0.0f);
    return effect.Frame(*input_, *host_, time_ += 1.0 / 60.0, &viewport);
  }
  bool Drawn() const {
    const std::vector<uint8_t> out = host_->ReadRGBA8();
    for (size_t i = 3; i < out.size(); i += 4)
      if (out[i] != 0) return true;
    return false;
  }

  std::unique_ptr<hostkit::OutputTarget> host_;
  std::unique_ptr<hostkit::InputTexture> input_;
  size_t poolBefore_ = 0;
  double time_ = 1.0;
};

TEST_F(TargetPoolTest, TwoInstancesShareOneTargetUntilTheLastReleases) {
  const ffgl::Viewport reported{0, 0, 1920, 1080};
  DirectEffect a(reported);
  DirectEffect b(reported);
  ASSERT_TRUE(a.ready() && b.ready());
  for (DirectEffect* e : {&a, &b}) {
    e->Apply(Stateless());
    e->Set(kRenderScale, kScale75);
    ASSERT_EQ(Frame(*e, 1920, 1080), FF_SUCCESS);
  }
  const PooledTarget* shared = a.fx().Output().scaledTarget;
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(b.fx().Output().scaledTarget, shared);
  EXPECT_EQ(shared->useCount, 2);
  EXPECT_EQ(shared->width, 1440);
  EXPECT_EQ(shared->height, 810);
  EXPECT_EQ(shared->resource.Width(), 1440u);
  EXPECT_EQ(shared->resource.Height(), 810u);
  EXPECT_EQ(a.fx().Output().scaledSize[0], 1440);
  EXPECT_EQ(a.fx().Output().scaledSize[1], 810);
  EXPECT_EQ(PooledTargetCount(), poolBefore_ + 1);

  // The first release leaves the target to the other user, which still renders.
  ASSERT_EQ(noxtest::AsEntryCall([&] { return a.fx().DeInitGL(); }), FF_SUCCESS);
  EXPECT_EQ(a.fx().Output().scaledTarget, nullptr);
  EXPECT_EQ(b.fx().Output().scaledTarget, shared);
  EXPECT_EQ(shared->useCount, 1);
  EXPECT_TRUE(shared->resource.Created());
  EXPECT_EQ(PooledTargetCount(), poolBefore_ + 1);
  ASSERT_EQ(Frame(b, 1920, 1080), FF_SUCCESS);
  EXPECT_TRUE(Drawn());

  // The last release destroys it.
  const GLuint framebuffer = shared->resource.FramebufferId();
  ASSERT_EQ(noxtest::AsEntryCall([&] { return b.fx().DeInitGL(); }), FF_SUCCESS);
  EXPECT_EQ(PooledTargetCount(), poolBefore_);
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
}

TEST_F(TargetPoolTest, WorkingSizeChangeMovesToAnotherEntry) {
  DirectEffect effect(ffgl::Viewport{0, 0, 320, 180});
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kRenderScale, kScale75);
  ASSERT_EQ(Frame(effect, 320, 180), FF_SUCCESS);
  ASSERT_NE(effect.fx().Output().scaledTarget, nullptr);
  EXPECT_EQ(effect.fx().Output().scaledTarget->width, 240);
  EXPECT_EQ(effect.fx().Output().scaledTarget->height, 135);
  EXPECT_EQ(PooledTargetCount(), poolBefore_ + 1);

  effect.Set(kRenderScale, kScale50);
  ASSERT_EQ(Frame(effect, 320, 180), FF_SUCCESS);
  const PooledTarget* entry = effect.fx().Output().scaledTarget;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->width, 160);
  EXPECT_EQ(entry->height, 90);
  EXPECT_EQ(entry->useCount, 1);
  EXPECT_EQ(PooledTargetCount(), poolBefore_ + 1) << "the old size was not released";

  // Back to full size: the direct route holds no pooled target, and the entry the
  // scaled route used is gone from the pool.
  effect.Set(kRenderScale, kScaleFull);
  ASSERT_EQ(Frame(effect, 320, 180), FF_SUCCESS);
  EXPECT_TRUE(Drawn());
  EXPECT_EQ(effect.fx().Output().scaledTarget, nullptr);
  EXPECT_EQ(effect.fx().Output().scaledSize[0], 0);
  EXPECT_EQ(effect.fx().Output().scaledSize[1], 0);
  EXPECT_EQ(PooledTargetCount(), poolBefore_);
  ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.fx().DeInitGL(); }), FF_SUCCESS);
  EXPECT_EQ(PooledTargetCount(), poolBefore_);
}

TEST_F(TargetPoolTest, TearDownTwiceThenSetUpRendersAgain) {
  const ffgl::Viewport reported{0, 0, 64, 36};
  DirectEffect effect(reported);
  ASSERT_TRUE(effect.ready());
  effect.Apply(Stateless());
  effect.Set(kRenderScale, kScale50);
  effect.Set(kMotionMode, 1.0f);  // the lazily compiled reveal program too
  effect.Set(kRate, 0.0f);        // one layout for the whole test
  ASSERT_EQ(Frame(effect, 64, 36), FF_SUCCESS);
  ASSERT_TRUE(Drawn());
  const std::vector<uint8_t> first = host_->ReadRGBA8();

  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.fx().DeInitGL(); }), FF_SUCCESS);
  ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.fx().DeInitGL(); }), FF_SUCCESS);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  EXPECT_EQ(PooledTargetCount(), poolBefore_);
  EXPECT_FALSE(effect.fx().Mask().Current().Created());
  EXPECT_EQ(effect.fx().Stabiliser().stabWidth, 0);
  EXPECT_FALSE(effect.fx().Stabiliser().stabActive);
  EXPECT_EQ(effect.fx().Output().scaledSize[0], 0);
  EXPECT_EQ(effect.fx().FieldWidth(), 0);

  ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.fx().InitGL(&reported); }), FF_SUCCESS);
  ASSERT_EQ(Frame(effect, 64, 36), FF_SUCCESS);
  EXPECT_TRUE(Drawn());
  EXPECT_TRUE(effect.fx().Mask().Current().Created());
  EXPECT_NE(effect.fx().Output().scaledTarget, nullptr);
  // A still picture after a fresh start looks as it did after the first start.
  EXPECT_LE(noxtest::MaxChannelDifference(first, host_->ReadRGBA8()), 1);
}

}  // namespace
}  // namespace pipetest
