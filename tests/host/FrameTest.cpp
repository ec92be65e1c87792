// Frames through the host path: an input texture, the host's frame buffer bound with
// its viewport, code 17, and the picture read back. Every frame must answer 0, leave
// the host's GL state as it was and hand back valid premultiplied colour.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "InstanceFixture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "Pixels.h"
#include "PluginLibrary.h"

namespace {

using hostkit::InputTexture;
using hostkit::OutputTarget;
using hostkit::Status;
using hostkit::TextureFormat;
using hosttest::kHeight;
using hosttest::kWidth;

// Frames follow the host's transport time instead of each instance's wall clock, so
// every picture below is reproducible. The plug-in reads the variable once, at the
// first frame of the process, which is always one of these tests in this program.
const bool kHostClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// Parameter indices in the plug-in's own numbering; if its parameters are reordered, these must
// follow. EntryInfoTest ties 8 and 23 to their names, the others are not checked by name there.
constexpr uint32_t kBorder = 6;
constexpr uint32_t kMix = 8;
constexpr uint32_t kMotionMode = 9;
constexpr uint32_t kStudio3D = 13;
constexpr uint32_t kDebris = 14;
constexpr uint32_t kMaterial = 17;
constexpr uint32_t kScope = 20;
constexpr uint32_t kMaskSource = 21;
constexpr uint32_t kRenderScale = 23;

// Straight-alpha gradient, premultiplied the way a host hands pictures over.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height, bool opaque) {
  // Red grows with x and green with y, reaching 255 in the last column and row. The division by
  // width - 1 and height - 1 means both must be at least 2.
  std::vector<uint8_t> straight(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &straight[(size_t(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(255 * x / (width - 1));
      p[1] = static_cast<uint8_t>(255 * y / (height - 1));
      p[2] = 128;
      // A soft blob of subject in the middle when not opaque.
      const float dx = (float(x) - width * 0.5f) / width;
      const float dy = (float(y) - height * 0.5f) / height;
      // The distance from the centre is measured in fractions of the picture's size. Up to 0.1 the
      // result is clamped to 1, at 0.2 it is 1.5 - 1.0 = 0.5 (alpha about 128), and from 0.3 on it
      // is 0. One picture thus holds opaque, partly covered and empty pixels.
      const float blob = std::clamp(1.5f - 5.0f * std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      p[3] = opaque ? 255 : static_cast<uint8_t>(std::lround(255 * blob));
    }
  }
  // Colour is scaled by alpha only here, after all pixels are written, so the loop can work with
  // straight values.
  return hostkit::Premultiply(straight);
}

// Maps 0..255 to 0..1. Colour and alpha are divided by the same number, so a premultiplied picture
// stays premultiplied.
std::vector<float> ToFloat(const std::vector<uint8_t>& bytes) {
  std::vector<float> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i] / 255.0f;
  return out;
}

// Adds a target, an input and a running host time to the instance fixture. A test first sets
// input_, usually with UseInput(), then changes parameters with Set(), and calls Frame() once per
// host frame; the picture is read back from the target afterwards.
class FrameTest : public hosttest::InstanceTest {
 protected:
  // The clock variable has to be in place before the process draws its first frame, so its result
  // is checked before anything else. An ASSERT in the base class returns only from the base SetUp,
  // hence the HasFatalFailure() test before the target is created.
  void SetUp() override {
    ASSERT_TRUE(kHostClock);
    hosttest::InstanceTest::SetUp();
    if (HasFatalFailure()) return;
    target_ = MakeTarget(kWidth, kHeight, TextureFormat::kRGBA8);
    ASSERT_TRUE(target_);
  }
  // The base tear-down runs while the target and the input still exist; they are released after
  // it. A test that switches contexts must have the shared one current again by now.
  void TearDown() override {
    hosttest::InstanceTest::TearDown();
    target_.reset();
    input_.reset();
  }

  // Reports a failure with EXPECT because ASSERT can only be used in functions that return
  // nothing. The result may therefore be null, and callers assert on it before use.
  std::unique_ptr<OutputTarget> MakeTarget(uint32_t width, uint32_t height, TextureFormat format) {
    std::string error;
    auto target = OutputTarget::Create(width, height, &error, format);
    EXPECT_TRUE(target) << error;
    return target;
  }

  // Replaces the current input. The hardware size is the size of the texture's allocation, which
  // may differ from the picture's; 0 leaves it the same.
  void UseInput(const std::vector<uint8_t>& premultiplied, uint32_t width = kWidth,
                uint32_t height = kHeight, uint32_t hardwareWidth = 0,
                uint32_t hardwareHeight = 0) {
    std::string error;
    input_ = InputTexture::FromRGBA8(width, height, premultiplied.data(), &error, hardwareWidth,
                                     hardwareHeight);
    ASSERT_TRUE(input_) << error;
  }

  // One host frame into `target` (the fixture's target by default): bind it, send the
  // time, process, and check the host state afterwards.
  Status Frame(const OutputTarget* target = nullptr, hostkit::PluginInstance* instance = nullptr) {
    // Null stands for the fixture's own target, and below for its own instance. The input has no
    // such fallback: input_ is dereferenced, so it must have been set before the first call.
    if (target == nullptr) target = target_.get();
    if (instance == nullptr) instance = instance_.get();
    target->Bind();
    // Captured after Bind(), because the state to be kept is the one the host has set up for this
    // frame, not the one before it.
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    // The time moves on with every call, whichever instance is drawn. The first call sends 10 +
    // 1/60.
    time_ += 1.0 / 60.0;
    EXPECT_TRUE(instance->SetTime(time_).ok());
    const Status status = instance->ProcessFrame(input_->Desc(), target->fbo());
    // Compared right after the call and before any picture is read, so the test's own GL calls
    // cannot be mistaken for the plug-in's.
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
    return status;
  }

  // For values that should be accepted; the ASSERT ends only this function, but the test is marked
  // as failed.
  void Set(uint32_t index, float value) {
    const Status status = instance_->SetParameter(index, value);
    ASSERT_TRUE(status.ok()) << status.message();
  }

  std::unique_ptr<OutputTarget> target_;
  std::unique_ptr<InputTexture> input_;
  double time_ = 10.0;
};

// ---- Inputs and frame buffers of different kinds.

struct InputCase {
  // One combination of input and output. The picture is always kWidth by kHeight and comes from
  // Gradient(); only its alpha, its storage and the target's format change.
  const char* name;
  bool opaque;
  TextureFormat inputFormat;
  uint32_t hardwareWidth;  // 0: same as the picture
  uint32_t hardwareHeight;
  TextureFormat outputFormat;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class FrameInputTest : public FrameTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(FrameInputTest, RendersValidPictures) {
  const InputCase& c = GetParam();
  const std::vector<uint8_t> pixels = Gradient(kWidth, kHeight, c.opaque);
  std::string error;
  // Both branches upload the same picture. The float formats get it converted from the 8-bit
  // values, so they carry no finer steps and nothing above 1.
  if (c.inputFormat == TextureFormat::kRGBA8) {
    input_ = InputTexture::FromRGBA8(kWidth, kHeight, pixels.data(), &error, c.hardwareWidth,
                                     c.hardwareHeight);
  } else {
    const std::vector<float> floats = ToFloat(pixels);
    input_ = InputTexture::FromFloat(kWidth, kHeight, floats.data(), c.inputFormat, &error,
                                     c.hardwareWidth, c.hardwareHeight);
  }
  ASSERT_TRUE(input_) << error;
  // The fixture's target is RGBA8 already, so a new one is made only for another format.
  if (c.outputFormat != TextureFormat::kRGBA8) {
    target_ = MakeTarget(kWidth, kHeight, c.outputFormat);
    ASSERT_TRUE(target_);
  }

  // The second frame is drawn by an instance that has already rendered once, so keeping or reusing
  // what the first left behind is covered too.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Status status = Frame();
    ASSERT_TRUE(status.ok()) << status.message();
    if (c.outputFormat == TextureFormat::kRGBA8) {
      const std::vector<uint8_t> out = target_->ReadRGBA8();
      noxtest::ExpectValidPremultiplied(out, int(kWidth));
      if (c.opaque) {
        // The smallest alpha of the whole picture must still be 255, so a single pixel that lost
        // coverage is enough to fail.
        int minAlpha = 255;
        for (size_t i = 3; i < out.size(); i += 4) minAlpha = std::min<int>(minAlpha, out[i]);
        EXPECT_EQ(minAlpha, 255) << "an opaque input stays opaque";
      }
    } else {
      // Read back as floats and not rounded to bytes, so the check gets a small allowance of
      // 0.001.
      noxtest::ExpectValidPremultiplied(target_->ReadRGBA32F(), int(kWidth), "", 1e-3f);
    }
  }
}

// PaddedAllocation is the only row with a hardware size of its own. Two rows use an opaque
// picture, OpaqueRGBA8 and FloatInput, but the alpha check applies to both since both draw into
// RGBA8.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FrameInputTest,
    ::testing::Values(
        InputCase{"OpaqueRGBA8", true, TextureFormat::kRGBA8, 0, 0, TextureFormat::kRGBA8},
        InputCase{"KeyedRGBA8", false, TextureFormat::kRGBA8, 0, 0, TextureFormat::kRGBA8},
        InputCase{"PaddedAllocation", false, TextureFormat::kRGBA8, 128, 128,
                  TextureFormat::kRGBA8},
        InputCase{"HalfFloatInput", false, TextureFormat::kRGBA16F, 0, 0, TextureFormat::kRGBA8},
        InputCase{"FloatInput", true, TextureFormat::kRGBA32F, 0, 0, TextureFormat::kRGBA8},
        InputCase{"HalfFloatFrameBuffer", false, TextureFormat::kRGBA8, 0, 0,
                  TextureFormat::kRGBA16F}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Parameter settings that take different routes through the pipeline.

struct RouteCase {
  // Parameter index and value pairs, applied in the order given on top of the defaults of a new
  // instance. An empty list means the defaults themselves.
  const char* name;
  std::vector<std::pair<uint32_t, float>> settings;
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class FrameRouteTest : public FrameTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FrameRouteTest, RendersAndRestoresHostState) {
  UseInput(Gradient(kWidth, kHeight, false));
  // All settings are in place before the first frame, so no route is entered halfway through a
  // run.
  for (const auto& setting : GetParam().settings) Set(setting.first, setting.second);
  // Frame() compares the host's GL state on each pass, so the restoring is checked for all three
  // frames and not only for the first.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const Status status = Frame();
    ASSERT_TRUE(status.ok()) << status.message();
    noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
  }
}

// Render scale is an option whose values count from 0, so 1, 2 and 3 are list positions, not
// factors; the row names tell which scale each stands for. DebrisSparksScaled joins debris with a
// reduced render scale, so the two are also tried together.
INSTANTIATE_TEST_SUITE_P(
    Routes, FrameRouteTest,
    ::testing::Values(RouteCase{"Defaults", {}}, RouteCase{"RenderScale75", {{kRenderScale, 2.0f}}},
                      RouteCase{"RenderScale50", {{kRenderScale, 3.0f}}},
                      RouteCase{"RenderScaleFull", {{kRenderScale, 1.0f}}},
                      RouteCase{"DebrisAuto", {{kMaterial, 1.0f}, {kDebris, 1.0f}}},
                      RouteCase{"DebrisSparksScaled",
                                {{kMaterial, 9.0f}, {kDebris, 0.8f}, {kRenderScale, 3.0f}}},
                      RouteCase{"Studio3D", {{kStudio3D, 1.0f}}},
                      RouteCase{"MotionReveal", {{kMotionMode, 1.0f}}},
                      RouteCase{"FullFrameScope", {{kScope, 0.0f}}},
                      RouteCase{"LumaKey", {{kMaskSource, 1.0f}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What the picture looks like in cases that are easy to predict.

TEST_F(FrameTest, TransparentInputGivesTransparentOutput) {
  // Border is turned up to 1 so that lines would show if they were drawn where there is no
  // subject. The maximum runs over alpha as well as colour, so the output must be zero in every
  // byte.
  UseInput(hostkit::SolidRGBA8(kWidth, kHeight, 0, 0, 0, 0));
  Set(kBorder, 1.0f);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Frame().ok());
    const std::vector<uint8_t> out = target_->ReadRGBA8();
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << "frame " << frame;
  }
}

// With the mix at 0 the effect must not show. Up to 3 steps of 255 per channel are allowed for
// rounding on the way through; a visible effect goes far beyond that.
TEST_F(FrameTest, MixZeroShowsTheInput) {
  const std::vector<uint8_t> in = Gradient(kWidth, kHeight, true);
  UseInput(in);
  Set(kMix, 0.0f);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Frame().ok());
    EXPECT_LE(noxtest::MaxChannelDifference(target_->ReadRGBA8(), in), 3) << "frame " << frame;
  }
}

// With the border at 0 and a single flat colour, shifting or turning pieces of the picture cannot
// change it, so any larger difference means added colour. Only the second frame is compared.
TEST_F(FrameTest, UniformPictureWithoutLinesIsUnchanged) {
  const std::vector<uint8_t> in = hostkit::SolidRGBA8(kWidth, kHeight, 60, 120, 180, 255);
  UseInput(in);
  Set(kBorder, 0.0f);
  ASSERT_TRUE(Frame().ok());
  ASSERT_TRUE(Frame().ok());
  EXPECT_LE(noxtest::MaxChannelDifference(target_->ReadRGBA8(), in), 3);
}

TEST_F(FrameTest, LinesAppearOnTheSubject) {
  // The input is a dark grey of 40, so a value above 150 cannot come from the picture itself.
  UseInput(hostkit::SolidRGBA8(kWidth, kHeight, 40, 40, 40, 255));
  Set(kBorder, 1.0f);
  ASSERT_TRUE(Frame().ok());
  ASSERT_TRUE(Frame().ok());
  const std::vector<uint8_t> out = target_->ReadRGBA8();
  int brightest = 0;
  // Steps by four bytes and so looks at red only, which is enough for lines close to white.
  for (size_t i = 0; i < out.size(); i += 4) brightest = std::max<int>(brightest, out[i]);
  EXPECT_GT(brightest, 150) << "near-white lines along the cuts";
}

// The Studio 3D look lays a glossy tube along the subject's outline whose highlights
// move with time; the picture handed to the host must stay valid at every moment.
TEST_F(FrameTest, StudioLookKeepsColourValidOverTime) {
  UseInput(Gradient(kWidth, kHeight, false));
  Set(kStudio3D, 1.0f);
  // Draws five moments, 0 to 4. For the first, time_ is set to -1/60 so that Frame() sends exactly
  // 0.
  for (double t = 0.0; t <= 4.0; t += 1.0) {
    SCOPED_TRACE("time " + std::to_string(t));
    time_ = t - 1.0 / 60.0;  // Frame() steps by one frame before sending
    ASSERT_TRUE(Frame().ok());
    noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
  }
}

// A host whose read binding differs from its draw binding and whose viewport does not
// start at the origin gets both back as they were.
TEST_F(FrameTest, UnusualHostBindingsAreRestored) {
  UseInput(Gradient(kWidth, kHeight, false));
  auto other = MakeTarget(16, 16, TextureFormat::kRGBA8);
  ASSERT_TRUE(other);
  for (int frame = 0; frame < 2; ++frame) {
    // Frame() cannot be used here, as its Bind() would replace the bindings this test sets up. The
    // viewport leaves out 8 pixels on the left and right and 4 at the top and bottom, hence width
    // - 16 and height - 8.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_->fbo());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other->fbo());
    glViewport(8, 4, int(kWidth) - 16, int(kHeight) - 8);
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const Status status = instance_->ProcessFrame(input_->Desc(), target_->fbo());
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  }
  // Both bindings are dropped before the picture is read and before `other` is destroyed at the
  // end of the test.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
}

// ---- Frames the plug-in must refuse without drawing.

TEST_F(FrameTest, FrameWithoutInputFailsAndDrawsNothing) {
  UseInput(Gradient(kWidth, kHeight, true));
  // Gives the target a known colour, so that "draws nothing" can be checked byte by byte against
  // the picture read here.
  target_->Clear(0.2f, 0.4f, 0.6f, 1.0f);
  const std::vector<uint8_t> before = target_->ReadRGBA8();
  // Bound only after the read-back, so the captured state is that of a host about to ask for a
  // frame.
  target_->Bind();
  const noxtest::HostGLState state = noxtest::HostGLState::Capture();
  const Status status =
      instance_->ProcessFrame(std::vector<const ffgl::TextureDesc*>{}, target_->fbo());
  EXPECT_FALSE(status.ok());
  // Checks the plug-in's own answer as well, so a failure with some other code does not pass as a
  // refusal.
  EXPECT_EQ(status.answer(), ffgl::kFail);
  EXPECT_TRUE(noxtest::HostStateRestored(state, noxtest::HostGLState::Capture()));
  EXPECT_EQ(target_->ReadRGBA8(), before);
  // The instance still works afterwards.
  EXPECT_TRUE(Frame().ok());
}

// ---- Instance life around frames.

TEST_F(FrameTest, ResizeThenRenderAtTheNewSize) {
  // The input has the new size from the start. The first frame therefore draws a 128 by 96 picture
  // into the old target, before the instance has been told of any change.
  UseInput(Gradient(128, 96, true), 128, 96);
  ASSERT_TRUE(Frame().ok()) << "at the old size";
  ASSERT_TRUE(instance_->Resize(ffgl::Viewport{0, 0, 128, 96}).ok());
  auto bigger = MakeTarget(128, 96, TextureFormat::kRGBA8);
  ASSERT_TRUE(bigger);
  for (int frame = 0; frame < 2; ++frame) {
    // The fixture's target keeps the old size, so the larger one has to be passed explicitly.
    const Status status = Frame(bigger.get());
    ASSERT_TRUE(status.ok()) << status.message();
    noxtest::ExpectValidPremultiplied(bigger->ReadRGBA8(), 128);
  }
}

TEST_F(FrameTest, DisconnectedInstanceStillRenders) {
  UseInput(Gradient(kWidth, kHeight, false));
  ASSERT_TRUE(Frame().ok());
  ASSERT_TRUE(instance_->Disconnect().ok());
  ASSERT_TRUE(Frame().ok()) << "a frame connects the instance again";
  // By now the frame above has connected the instance again, so this also expects Connect() to
  // succeed on a connected instance.
  ASSERT_TRUE(instance_->Connect().ok());
  ASSERT_TRUE(Frame().ok());
}

TEST_F(FrameTest, HostileParameterValuesStillGiveValidPictures) {
  UseInput(Gradient(kWidth, kHeight, false));
  // Not a number, both infinities, and finite values far outside any parameter's range.
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
  for (float value : values) {
    SCOPED_TRACE(value);
    for (uint32_t index = 0; index < 27; ++index) {
      // Goes straight to the library so that the raw answer can be compared: even these values
      // must be answered with success. All 27 parameters hold the bad value when the frame is
      // drawn, and the next value starts from what this one left.
      EXPECT_EQ(instance_->library().SetParameter(instance_->handle(), index, value),
                ffgl::kSuccess)
          << "parameter " << index;
    }
    const Status status = Frame();
    ASSERT_TRUE(status.ok()) << status.message();
    noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
  }
}

TEST_F(FrameTest, HostileTimeAndBeatStillGiveValidPictures) {
  UseInput(Gradient(kWidth, kHeight, false));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The steps of Frame() are written out here because it sends its own time_, which would replace
  // the value under test.
  for (double t : {nan, -1e9, 1e15}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(instance_->library().SetTime(instance_->handle(), t), ffgl::kSuccess);
    // The same value goes into both beat fields; not a number stays so when converted to float.
    EXPECT_TRUE(instance_->SetBeatInfo(float(t), float(t)).ok());
    target_->Bind();
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const Status status = instance_->ProcessFrame(input_->Desc(), target_->fbo());
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
    noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
  }
}

TEST_F(FrameTest, TwoInstancesShareAContext) {
  // Both instances read the same input texture and draw in turn into targets of their own, so
  // state leaking from one into the other would meet the other's next frame.
  UseInput(Gradient(kWidth, kHeight, false));
  std::string error;
  auto second =
      hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(second) << error;
  auto secondTarget = MakeTarget(kWidth, kHeight, TextureFormat::kRGBA8);
  ASSERT_TRUE(secondTarget);
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(Frame().ok());
    ASSERT_TRUE(Frame(secondTarget.get(), second.get()).ok());
  }
  noxtest::ExpectValidPremultiplied(secondTarget->ReadRGBA8(), int(kWidth));
  // The second instance goes first, and the frame after it shows that nothing the first one needs
  // went with it.
  ASSERT_TRUE(second->DeInstantiate().ok());
  ASSERT_TRUE(Frame().ok()) << "the first instance outlives the second";
}

TEST_F(FrameTest, InstancesInTwoContexts) {
  // Whatever happens below, the fixture tears down in the shared context.
  struct BackToShared {
    // Declared before everything else in the test, so it is destroyed last. It also runs when an
    // ASSERT returns early while the other context is current.
    ~BackToShared() { noxtest::MakeSharedContextCurrent(); }
  } backToShared;
  UseInput(Gradient(kWidth, kHeight, false));
  std::string error;
  auto otherContext = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(otherContext) << error;
  hostkit::GLContext* shared = noxtest::SharedContext();
  ASSERT_NE(shared, nullptr);

  // The input, target and instance below are created while the other context is current. GL
  // objects belong to a context, so this one must also be current whenever they are used or
  // released. That is why the input is made again instead of taking the fixture's.
  ASSERT_TRUE(otherContext->MakeCurrent(&error)) << error;
  const std::vector<uint8_t> pixels = Gradient(kWidth, kHeight, false);
  auto otherInput = InputTexture::FromRGBA8(kWidth, kHeight, pixels.data(), &error);
  ASSERT_TRUE(otherInput) << error;
  auto otherTarget = MakeTarget(kWidth, kHeight, TextureFormat::kRGBA8);
  ASSERT_TRUE(otherTarget);
  auto other =
      hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, kWidth, kHeight}, &error);
  ASSERT_TRUE(other) << error;

  // The contexts alternate within each round, so from the second round on each instance draws
  // after the other context has been in use.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_TRUE(otherContext->MakeCurrent(&error)) << error;
    // Written out because Frame() always uses the fixture's input, which was made in the shared
    // context.
    otherTarget->Bind();
    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const Status status = other->ProcessFrame(otherInput->Desc(), otherTarget->fbo());
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
    noxtest::ExpectValidPremultiplied(otherTarget->ReadRGBA8(), int(kWidth));

    ASSERT_TRUE(shared->MakeCurrent(&error)) << error;
    ASSERT_TRUE(Frame().ok());
    noxtest::ExpectValidPremultiplied(target_->ReadRGBA8(), int(kWidth));
  }

  // Order matters to the end: the instance, target and input are released while their own context
  // is current, then the shared context is made current, and only then is the other context
  // destroyed.
  ASSERT_TRUE(otherContext->MakeCurrent(&error)) << error;
  EXPECT_TRUE(other->DeInstantiate().ok());
  otherTarget.reset();
  otherInput.reset();
  ASSERT_TRUE(shared->MakeCurrent(&error)) << error;
  otherContext.reset();
  EXPECT_TRUE(Frame().ok()) << "the instance of the first context outlives the second";
}

}  // namespace
