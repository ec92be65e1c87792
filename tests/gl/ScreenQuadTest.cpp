// ScreenQuad: six vertices over clip space, texture coordinate (0,0) at the bottom-left
// corner, attribute 0 the position and attribute 1 the coordinate; an empty quad draws
// nothing.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "GLHelpersTestSupport.h"
#include "GLTest.h"
#include "PixelChecks.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

namespace {

using gltest::FirstGLError;

// Draws a ScreenQuad into a small square float target and reads the pixels back, or asks GL
// directly about the quad's buffer and vertex array. The fixture prepares the target and a program
// that writes the interpolated texture coordinate as colour, but leaves the quad empty, because
// the tests differ in how they initialise it. A drawing test clears the target to values the
// shader does not write there, makes the program current and then calls DrawAndRead. This constant
// is the side of the target, from which the expected coordinates are derived.
constexpr int kSize = 8;

class ScreenQuadTest : public noxtest::GLTest {
 protected:
  void SetUp() override {
    noxtest::GLTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it is asked about here
    // before any GL object is made.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(target_.Create(kSize, kSize, GL_RGBA32F));
    ASSERT_TRUE(program_.Compile(gltest::kUvVertex, gltest::kUvFragment));
  }
  void TearDown() override {
    // GL puts off deleting a program that is still current, so it is unbound before being freed.
    glUseProgram(0);
    quad_.Release();
    program_.FreeGLResources();
    target_.Release();
    EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  ScreenQuad quad_;
  ShaderProgram program_;
  RenderTarget target_;
};

struct LayoutCase {
  const char* name;
  bool flipped;
};

class ScreenQuadLayoutTest : public ScreenQuadTest,
                             public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ScreenQuadLayoutTest, CornersCarryTheirTextureCoordinates) {
  const bool flipped = GetParam().flipped;
  ASSERT_TRUE(quad_.Initialise(flipped));
  // Texture coordinates run from 0 to 1, so a pixel still at -1 was not drawn.
  gltest::ClearTarget(target_, -1.0f, -1.0f, -1.0f, -1.0f);
  glUseProgram(program_.ProgramId());
  const std::vector<float> pixels = gltest::DrawAndRead(quad_, target_);
  glUseProgram(0);

  // Pixel centres sit half a texel inside the edges.
  const float lo = 0.5f / kSize;
  // With 8 pixels a side, lo is 0.0625 and hi is 0.9375.
  const float hi = 1.0f - lo;
  struct Corner {
    const char* name;
    int x, y;
    float u, v;
  };
  // Row 0 is the bottom row. The coordinates listed are those of the unflipped quad.
  const Corner corners[] = {{"bottom-left", 0, 0, lo, lo},
                            {"bottom-right", kSize - 1, 0, hi, lo},
                            {"top-left", 0, kSize - 1, lo, hi},
                            {"top-right", kSize - 1, kSize - 1, hi, hi}};
  for (const Corner& corner : corners) {
    SCOPED_TRACE(corner.name);
    const auto p = noxtest::PixelAt(pixels, kSize, corner.x, corner.y);
    EXPECT_NEAR(p[0], corner.u, 1e-4f);
    // Flipping mirrors v only: the bottom-left pixel then expects 1 - 0.0625 = 0.9375 in green,
    // while red stays at 0.0625.
    EXPECT_NEAR(p[1], flipped ? 1.0f - corner.v : corner.v, 1e-4f);
    // The quad supplies three position components, and GL fills in the missing fourth as 1.
    EXPECT_FLOAT_EQ(p[2], 1.0f) << "position w must read as 1";
    EXPECT_FLOAT_EQ(p[3], 1.0f) << "every pixel is covered";
  }
  // Visits the alpha of all 64 pixels, so a gap along the diagonal where the two triangles meet
  // would be found as well.
  for (size_t i = 3; i < pixels.size(); i += 4) ASSERT_EQ(pixels[i], 1.0f) << "texel " << i / 4;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ScreenQuadLayoutTest,
                         ::testing::Values(LayoutCase{"Unflipped", false},
                                           LayoutCase{"Flipped", true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ScreenQuadTest, BufferHoldsSixVerticesOfFiveFloats) {
  ASSERT_TRUE(quad_.Initialise(false));
  EXPECT_NE(quad_.VertexArrayId(), 0u);
  EXPECT_NE(quad_.VertexBufferId(), 0u);

  GLint boundArray = -1;
  GLint boundBuffer = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
  EXPECT_EQ(boundArray, 0) << "Initialise leaves no vertex array bound";
  EXPECT_EQ(boundBuffer, 0) << "Initialise leaves no buffer bound";

  glBindBuffer(GL_ARRAY_BUFFER, quad_.VertexBufferId());
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // Six vertices of five 4-byte floats take 120 bytes. The test stops on another size because the
  // read below asks for exactly that many.
  ASSERT_EQ(size, 120);
  std::array<float, 30> data{};
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 120, data.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Each vertex is u, v, x, y, z: the first five numbers put coordinate (0,1) at the top-left
  // corner (-1,1,0). The triangles are top-left, top-right, bottom-left and then bottom-left,
  // top-right, bottom-right.
  const std::array<float, 30> expected = {0, 1, -1, 1,  0, 1, 1, 1, 1, 0, 0, 0, -1, -1, 0,
                                          0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, 0, 1,  -1, 0};
  EXPECT_EQ(data, expected);

  // The attribute layout lives in the vertex array.
  glBindVertexArray(quad_.VertexArrayId());
  struct Attribute {
    GLuint index;
    GLint components;
    uintptr_t offset;
  };
  // The position starts after the two coordinate floats, at byte 8, and the coordinate at byte 0.
  // Both step by a whole vertex, 5 * 4 = 20 bytes.
  for (const Attribute& a : {Attribute{0, 3, 8}, Attribute{1, 2, 0}}) {
    SCOPED_TRACE("attribute " + std::to_string(a.index));
    // Normalised starts at -1 because 0 is the expected answer, and a query that failed must not
    // pass for it.
    GLint enabled = 0, components = 0, stride = 0, type = 0, normalised = -1;
    void* pointer = nullptr;
    glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(a.index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribPointerv(a.index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(enabled, GL_TRUE);
    EXPECT_EQ(components, a.components);
    EXPECT_EQ(stride, 20);
    EXPECT_EQ(type, GL_FLOAT);
    EXPECT_EQ(normalised, GL_FALSE);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), a.offset);
  }
  glBindVertexArray(0);
}

// The quad draws with its own vertex array; the host's is back when the call ends.
TEST_F(ScreenQuadTest, AfterTheCallTheHostsVertexArrayIsBound) {
  ASSERT_TRUE(quad_.Initialise(false));
  EndCall();
  GLuint hostArray = 0;
  glGenVertexArrays(1, &hostArray);
  // Bound between calls, so this array counts as the host's.
  glBindVertexArray(hostArray);
  AsEntryCall([&] {
    glUseProgram(program_.ProgramId());
    // The pixels are ignored here; the draw is made only because it binds the quad's own vertex
    // array.
    gltest::DrawAndRead(quad_, target_);
  });
  GLint boundArray = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundArray);
  EXPECT_EQ(boundArray, static_cast<GLint>(hostArray));
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &hostArray);
  BeginCall();
}

struct EmptyCase {
  const char* name;
  // True covers a quad that was initialised and then released, false one that never was; both must
  // behave alike.
  bool initialiseThenRelease;
};

class ScreenQuadEmptyTest : public ScreenQuadTest,
                            public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(ScreenQuadEmptyTest, DrawsNothing) {
  if (GetParam().initialiseThenRelease) {
    ASSERT_TRUE(quad_.Initialise(false));
    quad_.Release();
  }
  EXPECT_EQ(quad_.VertexArrayId(), 0u);
  EXPECT_EQ(quad_.VertexBufferId(), 0u);
  // These values are exact in binary floating point, so the untouched pixels can be compared
  // without a tolerance.
  gltest::ClearTarget(target_, 0.25f, 0.5f, 0.75f, 0.125f);
  glUseProgram(program_.ProgramId());
  const std::vector<float> pixels = gltest::DrawAndRead(quad_, target_);
  glUseProgram(0);
  // A drawn pixel would have alpha 1, and its red would be 0.0625, 0.1875, 0.3125 and so on, never
  // 0.25.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], 0.25f) << "texel " << i / 4;
    ASSERT_EQ(pixels[i + 3], 0.125f) << "texel " << i / 4;
  }
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(States, ScreenQuadEmptyTest,
                         ::testing::Values(EmptyCase{"NeverInitialised", false},
                                           EmptyCase{"Released", true}),
                         [](const ::testing::TestParamInfo<EmptyCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
