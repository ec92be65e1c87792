// What the host finds after every frame, on every route: its draw and read frame
// buffers, its viewport, no program current, texture unit 0 active and no GL error;
// and what it finds after frames the plug-in refuses or cannot complete.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "HostGLState.h"
#include "PipelineSupport.h"

namespace pipetest {
namespace {

constexpr uint32_t kW = 160;
constexpr uint32_t kH = 90;

// A figure over transparency at a horizontal offset (pixels).
Picture Figure(int offset) {
  Picture p = Picture::Solid(int(kW), int(kH), 0.0f, 0.0f, 0.0f, 0.0f);
  p.Disc(70.0f + float(offset), 40.0f, 22.0f, 0.2f, 0.35f, 0.9f, 1.0f);
  p.Rect(85 + offset, 52, 120 + offset, 58, 0.8f, 0.5f, 0.2f, 0.7f);
  return p;
}

// The host's side of a frame: its own frame buffer to draw into, a different one bound
// for reading, and a viewport that need not start at the origin.
class HostFrame {
 public:
  HostFrame() {
    std::string error;
    target_ = hostkit::OutputTarget::Create(kW, kH, &error);
    other_ = hostkit::OutputTarget::Create(8, 8, &error);
    EXPECT_TRUE(target_ && other_) << error;
  }
  bool ok() const { return target_ && other_; }
  const hostkit::OutputTarget& target() const { return *target_; }

  void Prepare(const std::array<int, 4>& viewport) {
    target_->Bind();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other_->fbo());
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

 private:
  std::unique_ptr<hostkit::OutputTarget> target_;
  std::unique_ptr<hostkit::OutputTarget> other_;
};

struct RouteCase {
  const char* name;
  Settings settings;
  bool offsetViewport;
};

class HostStateTest : public PluginPipelineTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(HostStateTest, RestoredAfterEveryFrame) {
  const RouteCase& c = GetParam();
  auto instance = Instance(kW, kH, c.settings);
  ASSERT_TRUE(instance);
  HostFrame host;
  ASSERT_TRUE(host.ok());
  const std::array<int, 4> viewport = c.offsetViewport
                                          ? std::array<int, 4>{6, 4, int(kW) - 12, int(kH) - 8}
                                          : std::array<int, 4>{0, 0, int(kW), int(kH)};
  for (int frame = 0; frame < 3; ++frame) {
    auto input = UploadRGBA8(Figure(4 * frame));
    ASSERT_TRUE(input);
    host.target().Clear(0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(instance->SetTime(1.0 + frame / 30.0).ok());
    host.Prepare(viewport);
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const hostkit::Status status = instance->ProcessFrame(input->Desc(), host.target().fbo());
    const noxtest::HostGLState after = noxtest::HostGLState::Capture();
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, after)) << "frame " << frame;
    // A real frame was drawn.
    const std::vector<uint8_t> out = host.target().ReadRGBA8();
    const auto centre = noxtest::PixelAt(out, int(kW), 70 + 4 * frame, 40);
    EXPECT_GT(centre[3], 200) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, HostStateTest,
    ::testing::Values(
        RouteCase{"DirectDefaults", {{kRenderScale, kScaleFull}}, false},
        RouteCase{"DirectOffsetViewport", {{kRenderScale, kScaleFull}}, true},
        RouteCase{"AutoSmallIsDirect", {{kRenderScale, kScaleAuto}}, false},
        RouteCase{"Scaled75", {{kRenderScale, kScale75}}, false},
        RouteCase{"Scaled50", {{kRenderScale, kScale50}}, false},
        RouteCase{"Scaled50OffsetViewport", {{kRenderScale, kScale50}}, true},
        RouteCase{
            "DirectRevealStudioVolume",
            {{kRenderScale, kScaleFull}, {kMotionMode, 1.0f}, {kStudio3D, 1.0f}, {kVolume3D, 1.0f}},
            false},
        // The person network's own passes, the crop and the tracker's state between frames.
        RouteCase{"PersonSource", {{kMaskSource, kMaskPerson}, {kRenderScale, kScaleFull}}, false},
        RouteCase{"FullFrameLumaKey",
                  {{kScope, kScopeFullFrame}, {kMaskSource, kMaskLuma}, {kRenderScale, kScale75}},
                  false},
        // Material "Auto": the debris route where the debris passes exist, otherwise
        // the scaled or direct route.
        RouteCase{
            "Debris", {{kRenderScale, kScaleFull}, {kMaterial, 1.0f}, {kDebris, 1.0f}}, false},
        RouteCase{
            "DebrisScaled", {{kRenderScale, kScale50}, {kMaterial, 3.0f}, {kDebris, 1.0f}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Frames the plug-in must refuse, cleanly.

class BadInputTest : public PluginPipelineTest {
 protected:
  void SetUp() override {
    PluginPipelineTest::SetUp();
    if (HasFatalFailure()) return;
    instance_ = Instance(64, 36, {});
    ASSERT_TRUE(instance_);
    std::string error;
    host_ = hostkit::OutputTarget::Create(64, 36, &error);
    ASSERT_TRUE(host_) << error;
    input_ = UploadRGBA8(Picture::Solid(64, 36, 0.3f, 0.6f, 0.9f, 1.0f));
    ASSERT_TRUE(input_);
  }
  // Runs one frame with a raw record; the host's picture is marked first so that
  // anything drawn shows.
  uint64_t Frame(const ffgl::ProcessOpenGLData& data) {
    host_->Clear(0.25f, 0.5f, 0.75f, 1.0f);
    host_->Bind();
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    while (glGetError() != GL_NO_ERROR) {
    }
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const uint64_t answer = plugin_->ProcessOpenGL(instance_->handle(), data);
    const noxtest::HostGLState after = noxtest::HostGLState::Capture();
    EXPECT_TRUE(noxtest::HostStateRestored(before, after));
    return answer;
  }
  bool Untouched() const {
    const std::vector<uint8_t> out = host_->ReadRGBA8();
    for (size_t i = 0; i < out.size(); i += 4) {
      if (std::abs(out[i] - 64) > 1 || std::abs(out[i + 1] - 128) > 1 ||
          std::abs(out[i + 2] - 191) > 1 || out[i + 3] != 255)
        return false;
    }
    return true;
  }
  uint64_t FrameWith(ffgl::TextureDesc desc) {
    ffgl::TextureDesc* list[1] = {&desc};
    return Frame(ffgl::ProcessOpenGLData{1, list, host_->fbo()});
  }

  std::unique_ptr<hostkit::PluginInstance> instance_;
  std::unique_ptr<hostkit::OutputTarget> host_;
  std::unique_ptr<hostkit::InputTexture> input_;
};

TEST_F(BadInputTest, NoInputTextureFailsAndDrawsNothing) {
  EXPECT_EQ(Frame(ffgl::ProcessOpenGLData{0, nullptr, host_->fbo()}), ffgl::kFail);
  EXPECT_TRUE(Untouched());
}

TEST_F(BadInputTest, MissingInputListFailsAndDrawsNothing) {
  EXPECT_EQ(Frame(ffgl::ProcessOpenGLData{1, nullptr, host_->fbo()}), ffgl::kFail);
  EXPECT_TRUE(Untouched());
}

TEST_F(BadInputTest, NullFirstInputFailsAndDrawsNothing) {
  ffgl::TextureDesc* list[1] = {nullptr};
  EXPECT_EQ(Frame(ffgl::ProcessOpenGLData{1, list, host_->fbo()}), ffgl::kFail);
  EXPECT_TRUE(Untouched());
  // The instance is unharmed.
  EXPECT_EQ(FrameWith(input_->Desc()), ffgl::kSuccess);
  EXPECT_FALSE(Untouched());
}

// A record that claims an allocation the driver cannot create for the stabiliser:
// the frame goes on with the host's texture, again on the next frame.
TEST_F(BadInputTest, ImpossibleAllocatedSizeStillRenders) {
  ffgl::TextureDesc desc = input_->Desc();
  desc.hardwareWidth = 40000;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(FrameWith(desc), ffgl::kSuccess) << "frame " << frame;
    noxtest::ExpectValidPremultiplied(host_->ReadRGBA8(), 64, "frame " + std::to_string(frame));
  }
}

TEST_F(BadInputTest, EmptyAllocationDoesNotCrash) {
  ffgl::TextureDesc desc = input_->Desc();
  desc.hardwareWidth = 0;
  desc.hardwareHeight = 0;
  // No allocated size, no picture: refused before anything is drawn.
  EXPECT_EQ(FrameWith(desc), ffgl::kFail);
  EXPECT_TRUE(Untouched());
}

// Texture names that are no texture are refused like a missing input, without a GL
// error left behind for the host.
TEST_F(BadInputTest, TextureNameThatIsNoTextureFails) {
  for (uint32_t name : {0u, 987654u}) {
    ffgl::TextureDesc desc = input_->Desc();
    desc.handle = name;
    EXPECT_EQ(FrameWith(desc), ffgl::kFail) << "name " << name;
    EXPECT_TRUE(Untouched()) << "name " << name;
  }
}

// Reported 1 x 4000: the field would be 480 x 1,000,000 texels, which no driver
// allocates. Each such frame fails without drawing; a resize brings it back.
TEST_F(BadInputTest, ImpossibleFieldFailsEachFrameUntilResized) {
  ASSERT_TRUE(instance_->Resize(ffgl::Viewport{0, 0, 1, 4000}).ok());
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(FrameWith(input_->Desc()), ffgl::kFail) << "frame " << frame;
    EXPECT_TRUE(Untouched()) << "frame " << frame;
  }
  ASSERT_TRUE(instance_->Resize(ffgl::Viewport{0, 0, 64, 36}).ok());
  EXPECT_EQ(FrameWith(input_->Desc()), ffgl::kSuccess);
  EXPECT_FALSE(Untouched());
  noxtest::ExpectValidPremultiplied(host_->ReadRGBA8(), 64);
}

TEST_F(BadInputTest, ExtremeLandscapeStillRenders) {
  // 4000 x 1 gives the smallest field, 480 x 16.
  ASSERT_TRUE(instance_->Resize(ffgl::Viewport{0, 0, 4000, 1}).ok());
  EXPECT_EQ(FrameWith(input_->Desc()), ffgl::kSuccess);
  noxtest::ExpectValidPremultiplied(host_->ReadRGBA8(), 64);
}

// Values a host may send outside every range: each frame completes with valid colour.
TEST_F(BadInputTest, HostileParameterValues) {
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          -1.0e30f,
                          1.0e30f,
                          -3.0f};
  auto figure = UploadRGBA8(Figure(0));
  ASSERT_TRUE(figure);
  std::string error;
  auto host = hostkit::OutputTarget::Create(kW, kH, &error, hostkit::TextureFormat::kRGBA32F);
  ASSERT_TRUE(host) << error;
  auto instance = Instance(kW, kH, {});
  ASSERT_TRUE(instance);
  double t = 1.0;
  for (float value : values) {
    for (uint32_t p = 0; p <= kRenderScale; ++p) instance->SetParameter(p, value);
    instance->SetTime(std::isnan(value) || std::isinf(value) ? double(value) : t);
    instance->SetBeatInfo(value, value);
    t += 1.0 / 30.0;
    host->Bind();
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const hostkit::Status status = instance->ProcessFrame(figure->Desc(), host->fbo());
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
    EXPECT_TRUE(status.ok()) << "every parameter " << value << ": " << status.message();
    noxtest::ExpectValidPremultiplied(host->ReadRGBA32F(), int(kW),
                                      "every parameter " + std::to_string(value), 1e-5f);
  }
}

}  // namespace
}  // namespace pipetest
