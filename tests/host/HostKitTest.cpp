// The host kit itself: pixel conversions, the headless contexts, host textures and
// frame buffers, the state snapshot and the child-process runner, so that failures in
// the entry tests point at the plug-in and not at the host.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GLTest.h"
#include "HeadlessGL.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "Pixels.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "PluginTest.h"
#include "TestContext.h"

namespace {

using hostkit::TextureFormat;

// One table row serves both directions: each test feeds one of the two pixel vectors in and
// expects the other.
struct ConversionCase {
  const char* name;
  std::vector<uint8_t> straight;
  std::vector<uint8_t> premultiplied;
};

// For the quarter case, 200 * 64 / 255 = 50.2 becomes 50, 100 gives 25.1 and so 25, and 4 gives 1.
// Alpha itself passes through unchanged.
TEST(HostKitPixels, PremultiplyRoundsToNearest) {
  const ConversionCase cases[] = {
      {"opaque", {255, 128, 0, 255}, {255, 128, 0, 255}},
      {"half", {255, 255, 255, 128}, {128, 128, 128, 128}},
      {"quarter", {200, 100, 4, 64}, {50, 25, 1, 64}},
      {"transparent", {200, 100, 50, 0}, {0, 0, 0, 0}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hostkit::Premultiply(c.straight), c.premultiplied);
  }
}

// In the half case 64 * 255 / 128 = 127.5 becomes 128 and 32 gives 63.75, so 64. In the capped
// case 200 * 255 / 100 = 510 exceeds a byte and must stop at 255 instead of wrapping. Alpha 0
// leaves nothing to divide by, so the result is black whatever the colour was.
TEST(HostKitPixels, UnpremultiplyInvertsAndCaps) {
  const ConversionCase cases[] = {
      {"opaque", {255, 128, 0, 255}, {255, 128, 0, 255}},
      {"half", {128, 64, 0, 128}, {64, 32, 0, 128}},
      {"transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"transparent with colour", {0, 0, 0, 0}, {10, 20, 30, 0}},
      {"invalid input capped", {255, 0, 0, 100}, {200, 0, 0, 100}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hostkit::Unpremultiply(c.premultiplied), c.straight);
  }
}

TEST(HostKitPixels, ValidityCheckFindsBadPixels) {
  // The last argument is the width in pixels. Colour equal to alpha (30 and 30) is still valid;
  // one step more, 31 over 30 in the next check, is not, and sits in the second pixel to show that
  // the whole row is examined.
  EXPECT_TRUE(noxtest::IsValidPremultiplied(std::vector<uint8_t>{10, 20, 30, 30, 0, 0, 0, 0}, 2));
  EXPECT_FALSE(noxtest::IsValidPremultiplied(std::vector<uint8_t>{0, 0, 0, 0, 31, 0, 0, 30}, 2));
  EXPECT_TRUE(noxtest::IsValidPremultiplied(std::vector<float>{0.1f, 0.2f, 0.3f, 0.3f}, 1));
  EXPECT_FALSE(noxtest::IsValidPremultiplied(std::vector<float>{0.4f, 0.2f, 0.3f, 0.3f}, 1));
  // Alpha has its own upper limit of 1, even when the colour is well below it.
  EXPECT_FALSE(noxtest::IsValidPremultiplied(std::vector<float>{0.0f, 0.0f, 0.0f, 1.5f}, 1));
  EXPECT_FALSE(noxtest::IsValidPremultiplied(std::vector<float>{-0.1f, 0.0f, 0.0f, 0.5f}, 1));
  // Comparisons with NaN are false, so a check that merely looks for colour greater than alpha
  // would let this pixel pass.
  EXPECT_FALSE(
      noxtest::IsValidPremultiplied(std::vector<float>{std::nanf(""), 0.0f, 0.0f, 0.5f}, 1));
}

TEST(HostKitLibrary, MissingFileIsReported) {
  std::string error;
  EXPECT_FALSE(hostkit::PluginLibrary::Load("/nonexistent/NoPlugin.so", &error));
  // The message has to name the path, so that a wrong setting can be recognised from the test log.
  EXPECT_NE(error.find("/nonexistent/NoPlugin.so"), std::string::npos) << error;
}

TEST(HostKitLibrary, LibraryWithoutEntryIsReported) {
  std::string error;
  // The C maths library can be loaded but exports no plugMain, so this reaches the symbol lookup
  // that the missing file above never gets to.
  EXPECT_FALSE(hostkit::PluginLibrary::Load("libm.so.6", &error));
  EXPECT_NE(error.find("plugMain"), std::string::npos) << error;
}

TEST(HostKitChild, ReportsExitCodeAndOutput) {
  // The function's return value becomes the child's exit code, and what it prints is collected in
  // output.
  const noxtest::ChildResult ok = noxtest::RunInChild([] {
    std::printf("hello from the child\n");
    return 0;
  });
  EXPECT_TRUE(ok.Succeeded()) << ok.Describe();
  EXPECT_EQ(ok.output, "hello from the child\n");

  const noxtest::ChildResult failed = noxtest::RunInChild([] { return 3; });
  EXPECT_TRUE(failed.exited);
  EXPECT_EQ(failed.exitCode, 3);

  const noxtest::ChildResult killed = noxtest::RunInChild([] {
    // The signal ends the child before the return below is reached, so exited is false and the
    // signal number is reported in place of an exit code.
    raise(SIGABRT);
    return 0;
  });
  EXPECT_FALSE(killed.exited);
  EXPECT_EQ(killed.signal, SIGABRT);
}

class HostKitGL : public noxtest::GLTest {};

TEST_F(HostKitGL, ContextIsOpenGL41CoreOrNewer) {
  GLint major = 0;
  GLint minor = 0;
  GLint profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Joins the version into one number for comparison: 4.1 becomes 41 and 4.6 becomes 46.
  EXPECT_GE(major * 10 + minor, 41) << hostkit::GLContext::DescribeCurrent();
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST_F(HostKitGL, TwoContextsKeepTheirOwnObjects) {
  std::string error;
  auto other = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  hostkit::GLContext* shared = noxtest::SharedContext();
  EXPECT_EQ(other->NativeDisplay(), shared->NativeDisplay());
  EXPECT_NE(other->NativeHandle(), shared->NativeHandle());

  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures merely reserves a name; the texture object comes into being at its first bind.
  // Without this step glIsTexture would be false in both contexts and the check would prove
  // nothing.
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_TRUE(other->MakeCurrent(&error)) << error;
  EXPECT_TRUE(other->IsCurrent());
  EXPECT_FALSE(shared->IsCurrent());
  EXPECT_EQ(hostkit::GLContext::CurrentNativeHandle(), other->NativeHandle());
  EXPECT_FALSE(glIsTexture(texture)) << "contexts created without sharing";

  // With no context current the native handle must read as null, which also shows that the kit
  // asks the driver's side for the current state.
  EXPECT_TRUE(hostkit::GLContext::ReleaseCurrent(&error)) << error;
  EXPECT_EQ(hostkit::GLContext::CurrentNativeHandle(), nullptr);
  // The texture belongs to the shared context, so it can be found and deleted only after switching
  // back.
  ASSERT_TRUE(shared->MakeCurrent(&error)) << error;
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
}

TEST_F(HostKitGL, InputTextureHoldsThePixels) {
  std::vector<uint8_t> pixels(4 * 3 * 4);
  // The 48 bytes run from 0 to 47 * 5 = 235, so none wraps and each value occurs once; a swapped
  // row or channel cannot go unnoticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5);
  std::string error;
  // Places a 4 by 3 picture in an 8 by 4 allocation, which leaves padding on the right and in the
  // last row.
  auto texture = hostkit::InputTexture::FromRGBA8(4, 3, pixels.data(), &error, 8, 4);
  ASSERT_TRUE(texture) << error;
  const ffgl::TextureDesc desc = texture->Desc();
  EXPECT_EQ(desc.width, 4u);
  EXPECT_EQ(desc.height, 3u);
  EXPECT_EQ(desc.hardwareWidth, 8u);
  EXPECT_EQ(desc.hardwareHeight, 4u);
  EXPECT_EQ(desc.handle, texture->id());

  const std::vector<uint8_t> all = noxtest::ReadTextureRGBA8(texture->id(), 8, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const auto p = noxtest::PixelAt(all, 8, x, y);
      if (x < 4 && y < 3) {
        // The source is packed 4 pixels wide while the read-back is 8 wide, so the index differs:
        // pixel (1, 2) starts at (2 * 4 + 1) * 4 = 36 in the source.
        const size_t i = (size_t(y) * 4 + x) * 4;
        EXPECT_EQ(p[0], pixels[i]) << x << "," << y;
        EXPECT_EQ(p[3], pixels[i + 3]) << x << "," << y;
      } else {
        // Padding must be transparent, so that sampling outside the picture shows up as missing
        // alpha and not as random memory.
        EXPECT_EQ(p[3], 0) << "padding at " << x << "," << y;
      }
    }
  }
}

TEST_F(HostKitGL, FloatInputTextureKeepsValues) {
  // All values are sums of a few powers of two and fit a half float exactly, which is why both
  // formats can be compared without a tolerance.
  const std::vector<float> pixels = {0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.0f, 0.0f, 0.5f};
  for (TextureFormat format : {TextureFormat::kRGBA16F, TextureFormat::kRGBA32F}) {
    SCOPED_TRACE(hostkit::TextureFormatName(format));
    std::string error;
    auto texture = hostkit::InputTexture::FromFloat(2, 1, pixels.data(), format, &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(noxtest::ReadTextureRGBA32F(texture->id(), 2, 1), pixels);
  }
  std::string error;
  // A byte format is refused by the float loader instead of being converted silently.
  EXPECT_FALSE(
      hostkit::InputTexture::FromFloat(2, 1, pixels.data(), TextureFormat::kRGBA8, &error));
}

TEST_F(HostKitGL, OutputTargetBindsAndClears) {
  std::string error;
  auto target = hostkit::OutputTarget::Create(16, 8, &error);
  ASSERT_TRUE(target) << error;
  EXPECT_EQ(target->ReadRGBA8(), std::vector<uint8_t>(16 * 8 * 4, 0)) << "starts transparent";
  // Unbinds first, so that Clear leaving its own frame buffer bound would be visible in the query
  // below.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  target->Clear(1.0f, 0.5f, 0.0f, 1.0f);
  // Starts at -1 so that a query that wrote nothing cannot be mistaken for binding 0.
  GLint bound = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0) << "Clear keeps the caller's binding";
  // Reads the corner farthest from the origin, which shows that the clear reached the whole 16 by
  // 8 surface; 0.5 is stored as 128.
  EXPECT_EQ(noxtest::PixelAt(target->ReadRGBA8(), 16, 15, 7),
            (std::array<int, 4>{255, 128, 0, 255}));

  // Bind has to set the draw binding, the read binding and the viewport together, as the frame
  // tests rely on it to set up a host's state.
  target->Bind();
  const noxtest::HostGLState state = noxtest::HostGLState::Capture();
  EXPECT_EQ(state.drawFramebuffer, int(target->fbo()));
  EXPECT_EQ(state.readFramebuffer, int(target->fbo()));
  EXPECT_EQ(state.viewport[2], 16);
  EXPECT_EQ(state.viewport[3], 8);
  EXPECT_EQ(state.error, 0u);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(HostKitGL, HostStateSnapshotSeesChanges) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 10, 10);
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  // Two snapshots with nothing in between must agree, or the failures expected below would mean
  // nothing.
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));

  glViewport(0, 0, 11, 10);
  EXPECT_FALSE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  // Each change is undone before the next one, so every check sees a single difference from the
  // first snapshot.
  glViewport(0, 0, 10, 10);

  glActiveTexture(GL_TEXTURE2);
  EXPECT_FALSE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()));
  glActiveTexture(GL_TEXTURE0);

  glBindTexture(GL_TEXTURE_2D, 0xFFFFFF);  // not a name from glGenTextures: GL_INVALID_OPERATION
  // Taking a snapshot also fetches the pending GL error, which clears it. That is why the later
  // snapshot, taken without any repair, matches again.
  const noxtest::HostGLState withError = noxtest::HostGLState::Capture();
  EXPECT_NE(withError.error, 0u);
  EXPECT_FALSE(noxtest::HostStateRestored(before, withError));
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()))
      << "the error was drained";
}

// Adds the loaded plug-in to the GL fixture, so these tests can create instances of their own.
class HostKitInstance : public noxtest::PluginGLTest {};

TEST_F(HostKitInstance, RefusesToInstantiateWithoutContext) {
  std::string error;
  // Puts the thread in the state under test: the plug-in is loaded but no context is current.
  ASSERT_TRUE(hostkit::GLContext::ReleaseCurrent(&error)) << error;
  auto instance = hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, 8, 8}, &error);
  EXPECT_FALSE(instance);
  EXPECT_NE(error.find("no OpenGL context"), std::string::npos) << error;
  // The checks above do not end the test when they fail, so the context is made current again for
  // the teardown in either case.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
}

TEST_F(HostKitInstance, CallsAfterDeInstantiationAreRefused) {
  std::string error;
  auto instance = hostkit::PluginInstance::Create(plugin_, ffgl::Viewport{0, 0, 8, 8}, &error);
  ASSERT_TRUE(instance) << error;
  EXPECT_TRUE(instance->alive());
  EXPECT_TRUE(instance->DeInstantiate().ok());
  EXPECT_FALSE(instance->alive());
  // The wrapper object outlives the plug-in's instance, so it must remember that the handle is
  // dead and answer with an error of its own wording.
  const hostkit::Status again = instance->SetParameter(0, 0.5f);
  EXPECT_FALSE(again.ok());
  EXPECT_NE(again.message().find("already de-instantiated"), std::string::npos) << again.message();
  // Ending the instance twice is reported as a failure as well and not quietly accepted.
  EXPECT_FALSE(instance->DeInstantiate().ok());
}

}  // namespace
