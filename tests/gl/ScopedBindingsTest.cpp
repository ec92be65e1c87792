// Scoped bindings put back, when the scope ends (also by an exception), what the state
// keeper recorded as current: the draw frame buffer (the read one is never changed), no
// program, texture unit 0, no texture, the viewport. The host's own texture units come
// back when the keeper closes; a helper used outside any keeper is counted.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "GLHelpersTestSupport.h"
#include "GLTest.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScopedBindings.h"
#include "base/gl/ShaderProgram.h"

namespace {

using gltest::FirstGLError;

GLint Integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

class ScopedBindingsTest : public noxtest::GLTest {
 protected:
  // The host's own texture (readTarget_) and sampler object on a unit.
  void BindHostUnit(GLuint unit, GLuint sampler) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, readTarget_.TextureId());
    glBindSampler(unit, sampler);
  }
  // Expects the host's texture and sampler back on the unit, then clears the unit.
  void ExpectHostUnitAndClear(GLuint unit, GLuint sampler) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    glActiveTexture(GL_TEXTURE0 + unit);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(readTarget_.TextureId()));
    EXPECT_EQ(Integer(GL_SAMPLER_BINDING), static_cast<GLint>(sampler));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(unit, 0);
  }

  // The host's frame buffers are the test's targets, which go before the test's call
  // ends: the call must not put back names that are gone.
  void LeaveHostFramebuffersUnbound() {
    EndCall();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    BeginCall();
  }

  void SetUp() override {
    noxtest::GLTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(drawTarget_.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(readTarget_.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(innerTarget_.Create(4, 4, GL_RGBA8));
    ASSERT_TRUE(program_.Compile(gltest::kUvVertex, gltest::kUvFragment));
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    program_.FreeGLResources();
    drawTarget_.Release();
    readTarget_.Release();
    innerTarget_.Release();
    EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  RenderTarget drawTarget_;
  RenderTarget readTarget_;
  RenderTarget innerTarget_;
  ShaderProgram program_;
};

// Runs `body` inside a scope; with `throwing` the scope ends by an exception.
void RunScope(bool throwing, const std::function<void()>& body) {
  try {
    body();
    if (throwing) throw std::runtime_error("pass failed");
  } catch (const std::runtime_error&) {
  }
}

struct ExitCase {
  const char* name;
  bool throwing;
};

class ScopedBindingsExitTest : public ScopedBindingsTest,
                               public ::testing::WithParamInterface<ExitCase> {};

// Draws go to the bound target; the read binding (nothing of ours reads through it)
// stays the host's throughout.
TEST_P(ScopedBindingsExitTest, FramebufferBindingRestoresDrawAndReadSeparately) {
  EndCall();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawTarget_.FramebufferId());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget_.FramebufferId());
  BeginCall();
  RunScope(GetParam().throwing, [&] {
    ffglex::ScopedFramebufferBinding bind(innerTarget_.FramebufferId());
    EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING),
              static_cast<GLint>(innerTarget_.FramebufferId()));
    EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING),
              static_cast<GLint>(readTarget_.FramebufferId()));
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(drawTarget_.FramebufferId()));
  EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(readTarget_.FramebufferId()));
  LeaveHostFramebuffersUnbound();
}

TEST_P(ScopedBindingsExitTest, ProgramUseEndsWithNoProgram) {
  RunScope(GetParam().throwing, [&] {
    ffglex::ScopedProgramUse use(program_.ProgramId());
    EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program_.ProgramId()));
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
}

TEST_P(ScopedBindingsExitTest, TextureBindingEndsWithTextureZero) {
  const GLuint texture = innerTarget_.TextureId();
  RunScope(GetParam().throwing, [&] {
    ffglex::Scoped2DTextureBinding bind(texture);
    EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0);
}

// A host keeps its own texture and sampler object on units across our calls. The unit is
// read once by the keeper, holds no sampler object while ours is bound (it would override
// the texture's own filtering), is left empty between passes and gets the host's texture
// and sampler back when the call ends; a unit the call never binds on is not touched.
TEST_P(ScopedBindingsExitTest, TheHostsUnitsComeBackWhenTheCallEnds) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  EndCall();
  for (GLuint unit : {0u, 3u, 5u}) BindHostUnit(unit, sampler);
  glActiveTexture(GL_TEXTURE2);
  BeginCall();
  RunScope(GetParam().throwing, [&] {
    for (GLuint unit : {0u, 3u}) {
      for (int pass = 0; pass < 2; ++pass) {
        ffglex::Scoped2DTextureBinding bind(innerTarget_.TextureId(), unit);
        EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GLint(GL_TEXTURE0 + unit));
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(innerTarget_.TextureId()));
        EXPECT_EQ(Integer(GL_SAMPLER_BINDING), 0);
      }
      EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
      glActiveTexture(GL_TEXTURE0 + unit);
      EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "none of ours left bound between passes";
      glActiveTexture(GL_TEXTURE0);
    }
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  EndCall();
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  for (GLuint unit : {0u, 3u, 5u}) ExpectHostUnitAndClear(unit, sampler);
  glActiveTexture(GL_TEXTURE0);
  glDeleteSamplers(1, &sampler);
  BeginCall();
}

TEST_P(ScopedBindingsExitTest, ViewportIsPutBack) {
  EndCall();
  glViewport(3, 4, 50, 60);
  BeginCall();
  RunScope(GetParam().throwing, [&] {
    ffglex::ScopedViewport keep;
    ffglex::SetViewport(0, 0, 4, 4);
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[1], 4);
  EXPECT_EQ(viewport[2], 50);
  EXPECT_EQ(viewport[3], 60);
}

// Bindings nest the way a pass uses them; each layer puts back only its own state.
TEST_P(ScopedBindingsExitTest, NestedPassLeavesTheHostState) {
  EndCall();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawTarget_.FramebufferId());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readTarget_.FramebufferId());
  BeginCall();
  RunScope(GetParam().throwing, [&] {
    ffglex::ScopedFramebufferBinding framebuffer(innerTarget_.FramebufferId());
    ffglex::ScopedProgramUse use(program_.ProgramId());
    ffglex::Scoped2DTextureBinding texture(drawTarget_.TextureId(), 3);
    if (GetParam().throwing) throw std::runtime_error("inside");
  });
  EXPECT_EQ(Integer(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(drawTarget_.FramebufferId()));
  EXPECT_EQ(Integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(readTarget_.FramebufferId()));
  EXPECT_EQ(Integer(GL_CURRENT_PROGRAM), 0);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  glActiveTexture(GL_TEXTURE3);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << "unit 3 was unbound before the unit changed";
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  LeaveHostFramebuffersUnbound();
}

INSTANTIATE_TEST_SUITE_P(Exits, ScopedBindingsExitTest,
                         ::testing::Values(ExitCase{"Normal", false},
                                           ExitCase{"ByException", true}),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           return std::string(info.param.name);
                         });

// A helper used with no keeper open has no record of the host's state to put back; it
// still works, and the slip is counted so that tests see it.
TEST(ScopedBindingsOutsideAKeeperTest, AreCounted) {
  std::string error;
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  ASSERT_EQ(ffglex::HostStateKeeper::Open(), nullptr);
  RenderTarget target;
  const long before = ffglex::HostStateKeeper::UnkeptUses();
  ASSERT_TRUE(target.Create(4, 4, GL_RGBA8));
  EXPECT_GE(ffglex::HostStateKeeper::UnkeptUses(), before + 2)
      << "the texture allocation and the frame buffer binding";
  target.Release();
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
