// RenderTarget: one frame buffer with one colour texture, created once, released
// explicitly, and never disturbing the caller's frame buffer bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GLHelpersTestSupport.h"
#include "GLTest.h"
#include "PixelChecks.h"
#include "base/gl/RenderTarget.h"

namespace {

using gltest::FirstGLError;

// Checks RenderTarget against a live GL context: allocation, refusal of a second creation,
// release, stored values, and what creation does to the caller's bindings and error flags. The
// fixture owns one target, which the tests create as they need and TearDown releases before it
// looks for a GL error, so that errors raised by deletion count too. Parameterised fixtures derive
// from it and run one body per format, size or set of pending errors. Tests that play the host
// step out with EndCall, run creation through AsEntryCall and reopen with BeginCall, so that the
// release in TearDown happens inside a call again.
class RenderTargetTest : public noxtest::GLTest {
 protected:
  void TearDown() override {
    target_.Release();
    EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  RenderTarget target_;
};

// Asks GL about mip level 0, the level the size and format checks concern. The 2D binding of the
// active unit is 0 afterwards, not what it was before. A query that GL rejects leaves the answer
// at 0.
GLint TextureLevelParameter(GLuint texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

// Filters and wrap modes belong to the texture object rather than to a level, so they need this
// second query. It leaves the 2D binding at 0 as well.
GLint TextureParameter(GLuint texture, GLenum name) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  glBindTexture(GL_TEXTURE_2D, 0);
  return value;
}

TEST_F(RenderTargetTest, SecondCreateIsRefusedAndKeepsTheFirstTexture) {
  ASSERT_TRUE(target_.Create(256, 256, GL_RGBA16F));
  // Both names are kept here because the getters answer 0 after Release, while the deletion checks
  // below still need the old names.
  const GLuint framebuffer = target_.FramebufferId();
  const GLuint texture = target_.TextureId();

  // The size differs from the first one, so a replaced texture would show as 512 instead of 256.
  EXPECT_FALSE(target_.Create(512, 512, GL_RGBA16F));
  EXPECT_TRUE(target_.Created());
  EXPECT_EQ(target_.FramebufferId(), framebuffer);
  EXPECT_EQ(target_.TextureId(), texture);
  EXPECT_EQ(target_.Width(), 256u);
  EXPECT_EQ(target_.Height(), 256u);
  // GL is asked directly, since the getters only tell what the object itself has recorded.
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_WIDTH), 256);
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_HEIGHT), 256);

  target_.Release();
  EXPECT_FALSE(target_.Created());
  EXPECT_EQ(target_.Width(), 0u);
  EXPECT_EQ(target_.Height(), 0u);
  EXPECT_EQ(target_.FramebufferId(), 0u);
  EXPECT_EQ(target_.TextureId(), 0u);
  EXPECT_EQ(target_.InternalFormat(), static_cast<GLenum>(GL_RGBA16F))
      << "Release keeps the format";
  // GL no longer knows the names, so the objects were deleted and not merely forgotten by the
  // target.
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(glIsFramebuffer(framebuffer));

  // Release makes the object creatable again, and the new size takes effect.
  ASSERT_TRUE(target_.Create(512, 512, GL_RGBA16F));
  EXPECT_EQ(target_.Width(), 512u);
  EXPECT_EQ(TextureLevelParameter(target_.TextureId(), GL_TEXTURE_WIDTH), 512);
  EXPECT_EQ(TextureLevelParameter(target_.TextureId(), GL_TEXTURE_HEIGHT), 512);
}

TEST_F(RenderTargetTest, ReleasingAnEmptyTargetDoesNothing) {
  target_.Release();
  target_.Release();
  EXPECT_FALSE(target_.Created());
  // Checked here as well as in TearDown, so that an error is pinned to these two calls and not to
  // TearDown's own Release.
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTargetTest, DescriptionLooksLikeAnInputTexture) {
  // Width and height differ, so swapping them anywhere on the way would fail.
  ASSERT_TRUE(target_.Create(40, 24, GL_RGBA8));
  const TextureInfo info = target_.Description();
  EXPECT_EQ(info.width, 40u);
  EXPECT_EQ(info.height, 24u);
  EXPECT_EQ(info.hardwareWidth, 40u);
  EXPECT_EQ(info.hardwareHeight, 24u);
  EXPECT_EQ(info.handle, target_.TextureId());
}

// One row of expectations for a format. The name becomes part of the test name, so it may hold
// only letters, digits and underscores.
struct FormatCase {
  const char* name;
  GLenum internalFormat;
  GLenum componentType;  // GL_TEXTURE_RED_TYPE
  // Compared with the alpha size alone, which stands for the other channels because each listed
  // format gives all four the same width.
  GLint bitsPerChannel;
  bool keepsOutOfRangeValues;  // float storage keeps 2.5 and -0.75, unorm clamps them
};

class RenderTargetFormatTest : public RenderTargetTest,
                               public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RenderTargetFormatTest, AllocatesTheFormatWithLinearClampedSampling) {
  const FormatCase& c = GetParam();
  ASSERT_TRUE(target_.Create(16, 8, c.internalFormat));
  const GLuint texture = target_.TextureId();
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_INTERNAL_FORMAT),
            static_cast<GLint>(c.internalFormat));
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_RED_TYPE),
            static_cast<GLint>(c.componentType));
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_ALPHA_SIZE), c.bitsPerChannel);
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(TextureLevelParameter(texture, GL_TEXTURE_HEIGHT), 8);
  // A new GL texture starts with a minifying filter that reads mipmaps, so this holds only if
  // creation sets the filter.
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  // GL's initial wrap mode is GL_REPEAT, so clamping too must have been set explicitly.
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RenderTargetFormatTest, StoredValuesRoundTripAsTheFormatAllows) {
  const FormatCase& c = GetParam();
  ASSERT_TRUE(target_.Create(4, 4, c.internalFormat));
  // Red and green lie outside 0 to 1 on purpose: an RGBA8 target stores them as 1 and 0, a float
  // target keeps 2.5 and -0.75.
  gltest::ClearTarget(target_, 2.5f, -0.75f, 0.25f, 0.5f);
  const std::vector<float> pixels = noxtest::ReadTextureRGBA32F(target_.TextureId(), 4, 4);
  // Sixteen pixels of four floats make 64 values; the test stops here on any other size, before
  // pixels are indexed.
  ASSERT_EQ(pixels.size(), 4u * 4u * 4u);
  for (int y : {0, 3}) {
    for (int x : {0, 3}) {
      const auto p = noxtest::PixelAt(pixels, 4, x, y);
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      if (c.keepsOutOfRangeValues) {
        EXPECT_FLOAT_EQ(p[0], 2.5f);
        EXPECT_FLOAT_EQ(p[1], -0.75f);
      } else {
        EXPECT_FLOAT_EQ(p[0], 1.0f);
        EXPECT_FLOAT_EQ(p[1], 0.0f);
      }
      // The tolerance is for 8-bit storage: 0.25 becomes 64/255, about 0.251, which is within
      // 1/255.
      EXPECT_NEAR(p[2], 0.25f, 1.0f / 255.0f);
      EXPECT_NEAR(p[3], 0.5f, 1.0f / 255.0f);
    }
  }
  // A float texture also keeps data uploaded as floats exactly (0.1 is not a multiple
  // of 1/255, so an 8-bit store would show).
  if (c.keepsOutOfRangeValues) {
    std::vector<float> data(4 * 4 * 4, 0.1f);
    glBindTexture(GL_TEXTURE_2D, target_.TextureId());
    // Writes into the storage that Create allocated without reallocating it, so the read-back
    // measures that format.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_FLOAT, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const std::vector<float> back = noxtest::ReadTextureRGBA32F(target_.TextureId(), 4, 4);
    // Near 0.1 half floats are about 0.00006 apart, so rounding stays below 1e-4, while an 8-bit
    // store would be off by about 0.002. A 32-bit float must come back exactly.
    const float tolerance = c.internalFormat == GL_RGBA16F ? 1e-4f : 0.0f;
    for (float v : back) ASSERT_NEAR(v, 0.1f, tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderTargetFormatTest,
    ::testing::Values(FormatCase{"RGBA8", GL_RGBA8, GL_UNSIGNED_NORMALIZED, 8, false},
                      FormatCase{"RGBA16F", GL_RGBA16F, GL_FLOAT, 16, true},
                      FormatCase{"RGBA32F", GL_RGBA32F, GL_FLOAT, 32, true}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Creation must leave the caller's draw and read frame buffers (and texture binding)
// as they were, whether it succeeds or not.
struct BindingCase {
  const char* name;
  uint32_t width;
  uint32_t height;
  bool succeeds;
};

class RenderTargetBindingTest : public RenderTargetTest,
                                public ::testing::WithParamInterface<BindingCase> {};

TEST_P(RenderTargetBindingTest, CallerFramebuffersAreRestored) {
  const BindingCase& c = GetParam();
  // Two separate targets give the draw and read bindings different names, so restoring both from
  // one of them would be noticed.
  RenderTarget drawTarget;
  RenderTarget readTarget;
  ASSERT_TRUE(drawTarget.Create(4, 4, GL_RGBA8));
  ASSERT_TRUE(readTarget.Create(4, 4, GL_RGBA8));
  // The bindings that follow stand for the host's own, so they are made outside any call of ours.
  EndCall();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawTarget.FramebufferId());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget.FramebufferId());

  EXPECT_EQ(AsEntryCall([&] { return target_.Create(c.width, c.height, GL_RGBA8); }), c.succeeds);
  EXPECT_EQ(target_.Created(), c.succeeds);
  if (!c.succeeds) {
    // A failed creation must leave the object empty, with no size or texture name behind.
    EXPECT_EQ(target_.Width(), 0u);
    EXPECT_EQ(target_.TextureId(), 0u);
  }

  // Starting at -1 keeps a query that failed from passing as binding 0.
  GLint draw = -1;
  GLint read = -1;
  GLint texture = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  EXPECT_EQ(draw, static_cast<GLint>(drawTarget.FramebufferId()));
  EXPECT_EQ(read, static_cast<GLint>(readTarget.FramebufferId()));
  EXPECT_EQ(texture, 0);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR)) << "no error left for the host";

  // Unbound before the call reopens, because the call would otherwise put back, at its end, names
  // that are deleted just below.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  BeginCall();
  drawTarget.Release();
  readTarget.Release();
}

// The last case asks for 1048576 texels a side, far above the texture size limit of usual drivers.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RenderTargetBindingTest,
    ::testing::Values(BindingCase{"Complete", 32, 16, true},
                      BindingCase{"EmptySizeIsIncomplete", 0, 0, false},
                      BindingCase{"RefusedSizeIsIncomplete", 1u << 20, 1u << 20, false}),
    [](const ::testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

// A host may call with errors of its own pending, which it will ask for after the call.
// Creation refused by the driver leaves an error of ours; the host must find exactly its
// own errors afterwards, neither fewer nor ours.
struct PendingCase {
  const char* name;
  // The error kinds raised before the call; empty for a host with nothing pending.
  std::vector<GLenum> hostErrors;
  // Used for both width and height. The test expects success up to 64 and refusal above.
  uint32_t size;
};

class RenderTargetPendingErrorTest : public RenderTargetTest,
                                     public ::testing::WithParamInterface<PendingCase> {};

// Sets each error flag the way a careless host would.
void RaiseAsHost(GLenum error) {
  switch (error) {
    case GL_INVALID_ENUM:
      // GL_NONE is not a texture target, hence the invalid enum.
      glBindTexture(GL_NONE, 0);
      break;
    case GL_INVALID_OPERATION:
      glEndQuery(GL_SAMPLES_PASSED);  // none active
      break;
    case GL_INVALID_FRAMEBUFFER_OPERATION: {
      GLuint empty = 0;
      // A frame buffer without attachments is incomplete, so clearing it raises the error. It is
      // then unbound and deleted, which leaves draw frame buffer 0 bound.
      glGenFramebuffers(1, &empty);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, empty);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &empty);
      break;
    }
    default:
      ADD_FAILURE() << "no way to raise " << error;
  }
}

// Each glGetError call answers one flag and clears it, so this empties the pending errors. The
// limit of 16 ends the loop if the driver never stops answering an error. Sorting makes two lists
// comparable whatever order the flags came in.
std::vector<GLenum> PendingErrors() {
  std::vector<GLenum> errors;
  for (GLenum e = glGetError(); e != GL_NO_ERROR && errors.size() < 16; e = glGetError())
    errors.push_back(e);
  std::sort(errors.begin(), errors.end());
  return errors;
}

TEST_P(RenderTargetPendingErrorTest, TheHostFindsExactlyItsOwnErrors) {
  const PendingCase& c = GetParam();
  EndCall();
  // What the host finds with no call of ours in between: drivers keep one flag per kind,
  // or (Mesa) only the first error until it is asked for.
  for (GLenum e : c.hostErrors) RaiseAsHost(e);
  // Reading the errors also clears them, so the second round of raising starts from the same state
  // as the first.
  const std::vector<GLenum> expected = PendingErrors();
  EXPECT_EQ(expected.empty(), c.hostErrors.empty());
  for (GLenum e : c.hostErrors) RaiseAsHost(e);
  const bool made = AsEntryCall([&] { return target_.Create(c.size, c.size, GL_RGBA8); });
  EXPECT_EQ(made, c.size <= 64u);
  // For EnumRefused both lists hold just GL_INVALID_ENUM. An error left over from the refused
  // texture would lengthen the list, and a swallowed host error would empty it.
  EXPECT_EQ(PendingErrors(), expected);
  BeginCall();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTargetPendingErrorTest,
    ::testing::Values(
        PendingCase{"NoneRefused", {}, 1u << 20},
        PendingCase{"EnumRefused", {GL_INVALID_ENUM}, 1u << 20},
        PendingCase{"OperationRefused", {GL_INVALID_OPERATION}, 1u << 20},
        PendingCase{"FramebufferOperationRefused", {GL_INVALID_FRAMEBUFFER_OPERATION}, 1u << 20},
        PendingCase{"EveryKindRefused",
                    {GL_INVALID_ENUM, GL_INVALID_OPERATION, GL_INVALID_FRAMEBUFFER_OPERATION},
                    1u << 20},
        PendingCase{"EveryKindMade",
                    {GL_INVALID_ENUM, GL_INVALID_OPERATION, GL_INVALID_FRAMEBUFFER_OPERATION},
                    16}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

}  // namespace
