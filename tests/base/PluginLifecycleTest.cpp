// GL set-up, frames and tear-down of the plug-in base in the real headless context:
// what a frame sends, what it leaves current, and that tear-down can repeat.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "BaseTestEffects.h"
#include "GLTest.h"
#include "HostGLState.h"
#include "base/gl/ProgramCache.h"
#include "effects/tessel/ZURO_Tessel.h"

namespace {

using basetest::KindsEffect;
using basetest::SmallEffect;

// Takes effects through InitGL, frames and DeInitGL, then asks GL itself which program is current,
// what the uniforms hold and which objects still exist. Uniforms are read back after the frame and
// before DeInitGL, because tear-down releases the main program. SmallEffect counts its callbacks
// and can be told to fail or throw, which exposes the error paths. The shared fixture also checks
// after each test that no program is left current.
const ffgl::Viewport kViewport{0, 0, 64, 48};

// The start value -1 is never a program name, so a query that wrote nothing cannot pass for 0,
// which means no program is current.
GLint CurrentProgram() {
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program;
}

// Reads a uniform back from the program object, which need not be current. If the name has no
// active uniform, GL raises an error and leaves the array alone, so the result is -1 and the
// caller's comparison fails. Four floats leave room for a vec4, since GL writes as many components
// as the uniform has.
float UniformFloat(ShaderProgram& program, const char* name) {
  GLfloat value[4] = {-1, -1, -1, -1};
  glGetUniformfv(program.ProgramId(), program.GetUniformLocation(name), value);
  return value[0];
}

// The integer counterpart, with the same -1 for a uniform that cannot be read.
int UniformInt(ShaderProgram& program, const char* name) {
  GLint value = -1;
  glGetUniformiv(program.ProgramId(), program.GetUniformLocation(name), &value);
  return value;
}

class PluginLifecycleTest : public noxtest::GLTest {
 protected:
  void TearDown() override {
    // Not fatal, so the reset below still runs and a program left current by one test does not
    // reach the next.
    EXPECT_EQ(CurrentProgram(), 0);
    glUseProgram(0);
  }
  // A frame as the entry call runs it.
  FFResult Frame(ffglqs::Plugin& effect) {
    // The frame's result is passed back, and an exception from Render comes through to the caller,
    // which the throwing test relies on.
    return AsEntryCall([&] { return effect.ProcessOpenGL(&frame_); });
  }
  ffgl::ProcessOpenGLData frame_{0, nullptr, 0};
};

TEST_F(PluginLifecycleTest, InitGLCompilesTheMainProgramAndStoresTheViewport) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  EXPECT_TRUE(effect.MainProgram().Ready());
  // GL never hands out 0 as an object name, so a non-zero id means the vertex array was created.
  EXPECT_NE(effect.Quad().VertexArrayId(), 0u);
  EXPECT_EQ(effect.initCalls, 1);
  EXPECT_EQ(effect.CurrentViewport().width, 64u);
  EXPECT_EQ(effect.CurrentViewport().height, 48u);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

TEST_F(PluginLifecycleTest, FrameSendsTheStandardUniformsAndParameters) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  // Beat and parameters are set after InitGL and before the frame, and it is the frame that sends
  // them to the program.
  effect.SetBeatInfo(128.0f, 0.25f);
  ASSERT_EQ(effect.SetFloatParameter(0, 3.5f), FF_SUCCESS);
  ASSERT_EQ(effect.SetFloatParameter(1, 2.0f), FF_SUCCESS);
  ASSERT_EQ(Frame(effect), FF_SUCCESS);

  ShaderProgram& program = effect.MainProgram();
  EXPECT_EQ(effect.programDuringRender, program.ProgramId()) << "Render runs with it current";
  EXPECT_EQ(effect.updateCalls, 1);
  EXPECT_EQ(effect.renderCalls, 1);
  EXPECT_EQ(UniformInt(program, "frame"), 1);
  // Exact equality holds because the clock keeps its reading until the next frame and the uniform
  // holds that same float.
  EXPECT_EQ(UniformFloat(program, "time"), effect.Clock().Time());
  EXPECT_EQ(UniformFloat(program, "deltaTime"), effect.Clock().DeltaTime());
  GLfloat resolution[2] = {0, 0};
  glGetUniformfv(program.ProgramId(), program.GetUniformLocation("resolution"), resolution);
  EXPECT_EQ(resolution[0], 64.0f);
  EXPECT_EQ(resolution[1], 48.0f);
  EXPECT_EQ(UniformFloat(program, "bpm"), 128.0f);
  EXPECT_EQ(UniformFloat(program, "phase"), 0.25f);
  EXPECT_EQ(UniformFloat(program, "A"), 3.5f);
  EXPECT_EQ(UniformFloat(program, "B"), 2.0f) << "an option sends its number";
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

TEST_F(PluginLifecycleTest, BeatDefaultsBeforeTheHostSendsOne) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  ASSERT_EQ(Frame(effect), FF_SUCCESS);
  EXPECT_EQ(UniformFloat(effect.MainProgram(), "bpm"), 120.0f);
  EXPECT_EQ(UniformFloat(effect.MainProgram(), "phase"), 0.0f);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

// The counter has already been raised when the uniform is sent, so the first frame sees 1 and not
// 0. Reading it after the first and tenth frames shows it rises by one per frame on average, with
// no late start.
TEST_F(PluginLifecycleTest, FrameCounterIsOneOnTheFirstFrameAndTenOnTheTenth) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(Frame(effect), FF_SUCCESS);
    if (i == 1) {
      EXPECT_EQ(UniformInt(effect.MainProgram(), "frame"), 1);
    }
  }
  EXPECT_EQ(UniformInt(effect.MainProgram(), "frame"), 10);
  EXPECT_EQ(effect.Clock().Frame(), 10);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

// A failing Render does not skip the clean-up: its result is returned and no program stays
// current.
TEST_F(PluginLifecycleTest, RenderResultIsTheFrameResult) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  effect.renderResult = FF_FAIL;
  EXPECT_EQ(Frame(effect), FF_FAIL);
  EXPECT_EQ(CurrentProgram(), 0);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

TEST_F(PluginLifecycleTest, NoProgramStaysCurrentWhenRenderThrows) {
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  effect.throwInRender = true;
  // The exception leaves ProcessOpenGL, so the program has to be unbound on the way out and not
  // only on the normal return path.
  EXPECT_THROW(Frame(effect), std::runtime_error);
  // Shows the main program really was current when Render threw; otherwise the next check would
  // prove nothing.
  EXPECT_EQ(effect.programDuringRender, effect.MainProgram().ProgramId());
  EXPECT_EQ(CurrentProgram(), 0);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

// Both events are set to 1, and only the trigger is back at 0 after the frame. The reset belongs
// to the frame and not to the setter, since the value still reads 1 beforehand.
TEST_F(PluginLifecycleTest, TriggerReadsZeroAfterAFrame) {
  KindsEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  ASSERT_EQ(effect.SetFloatParameter(basetest::kFire, 1.0f), FF_SUCCESS);
  ASSERT_EQ(effect.SetFloatParameter(basetest::kPulse, 1.0f), FF_SUCCESS);
  EXPECT_EQ(effect.GetFloatParameter(basetest::kFire), 1.0f) << "set during the frame";
  ASSERT_EQ(Frame(effect), FF_SUCCESS);
  EXPECT_EQ(effect.GetFloatParameter(basetest::kFire), 0.0f) << "a trigger falls back";
  EXPECT_EQ(effect.GetFloatParameter(basetest::kPulse), 1.0f) << "a plain event does not";
  EXPECT_EQ(effect.GetFloatParameter(basetest::kLevel), 0.5f);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
}

TEST_F(PluginLifecycleTest, DeInitGLTwiceAndBeforeInitGL) {
  // Counted relative to the start, so entries already in the cache do not disturb the test.
  const size_t entries = program_cache::Size();
  {
    SmallEffect never;
    EXPECT_EQ(never.DeInitGL(), FF_SUCCESS);
    // The effect's own clean-up runs even though nothing was set up, so it must cope with objects
    // that were never created.
    EXPECT_EQ(never.cleanCalls, 1);
  }
  SmallEffect effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  EXPECT_EQ(program_cache::Size(), entries + 1);
  // Saved now because the effect no longer has a ready program after DeInitGL, and the id is
  // needed to ask GL about it.
  const GLuint program = effect.MainProgram().ProgramId();
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
  // Clean-up runs on every DeInitGL, the repeated one included, so an effect's clean-up code must
  // tolerate running twice.
  EXPECT_EQ(effect.cleanCalls, 2);
  EXPECT_FALSE(effect.MainProgram().Ready());
  EXPECT_EQ(effect.Quad().VertexArrayId(), 0u);
  EXPECT_EQ(effect.Quad().VertexBufferId(), 0u);
  // GL keeps a program that is deleted while current and only flags it, so this also shows it was
  // not in use at tear-down.
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(program_cache::Size(), entries);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Chooses where InitGL fails: while compiling the main program, or afterwards in the effect's own
// Init.
struct InitFailureCase {
  const char* name;
  bool brokenCode;
  bool failInit;
};

// The fixture already derives from the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class InitFailureTest : public PluginLifecycleTest,
                        public ::testing::WithParamInterface<InitFailureCase> {};

TEST_P(InitFailureTest, ReleasesEverythingAndFails) {
  const InitFailureCase& c = GetParam();
  const size_t entries = program_cache::Size();
  SmallEffect effect;
  // The missing closing parenthesis makes the shader text invalid GLSL.
  if (c.brokenCode) effect.SetFragmentShader("void main() { fragColor = vec4(1.0; }\n");
  effect.failInit = c.failInit;
  // Capture surrounds InitGL alone and ends before the next checks, so their failure messages are
  // not swallowed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(effect.InitGL(&kViewport), FF_FAIL);
  const std::string written = testing::internal::GetCapturedStdout();
  if (c.brokenCode) {
    // Searching backwards from position 0 tests for a prefix. The driver's own message follows it
    // and differs between drivers, so it is not compared.
    EXPECT_EQ(written.rfind("Fragment Shader error: ", 0), 0u) << written;
    EXPECT_EQ(effect.initCalls, 0) << "Init is not reached";
  } else {
    EXPECT_EQ(written, "");
    EXPECT_EQ(effect.initCalls, 1);
  }
  // The failing InitGL has already cleaned up by itself, before the test makes any DeInitGL call.
  EXPECT_EQ(effect.cleanCalls, 1) << "DeInitGL ran";
  EXPECT_FALSE(effect.MainProgram().Ready());
  EXPECT_EQ(effect.Quad().VertexArrayId(), 0u);
  EXPECT_EQ(program_cache::Size(), entries);
  EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS) << "the entry's second DeInitGL is harmless";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Causes, InitFailureTest,
                         ::testing::Values(InitFailureCase{"MainProgramDoesNotCompile", true,
                                                           false},
                                           InitFailureCase{"InitFails", false, true}),
                         [](const ::testing::TestParamInfo<InitFailureCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PluginLifecycleTest, CallsLeaveTheHostStateAlone) {
  RenderTarget host;
  ASSERT_TRUE(host.Create(64, 48, GL_RGBA8));
  // A frame buffer other than 0 is bound as the host's, so code that simply resets the binding to
  // 0 is noticed.
  glBindFramebuffer(GL_FRAMEBUFFER, host.FramebufferId());
  glViewport(0, 0, 64, 48);
  // One snapshot serves all three comparisons, and the message on each names the call after which
  // the state first differed.
  const noxtest::HostGLState before = noxtest::HostGLState::Capture();
  SmallEffect effect;
  // InitGL and DeInitGL are also wrapped as entry calls here, unlike in the other tests, because
  // the host's state is what is compared.
  ASSERT_EQ(AsEntryCall([&] { return effect.InitGL(&kViewport); }), FF_SUCCESS);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture())) << "InitGL";
  ASSERT_EQ(Frame(effect), FF_SUCCESS);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture()))
      << "ProcessOpenGL";
  ASSERT_EQ(AsEntryCall([&] { return effect.DeInitGL(); }), FF_SUCCESS);
  EXPECT_TRUE(noxtest::HostStateRestored(before, noxtest::HostGLState::Capture())) << "DeInitGL";
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  host.Release();
}

// The real effect: a second GL set-up after a tear-down compiles everything again and
// keeps the parameter values.
class TesselProbe : public ZURO_Tessel {
 public:
  // Exposes the inherited program read-only, so the test can ask whether it is compiled.
  const ShaderProgram& MainProgram() const { return shader_; }
};

TEST_F(PluginLifecycleTest, TesselKeepsParameterValuesAcrossDeInitAndInit) {
  TesselProbe effect;
  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  EXPECT_TRUE(effect.MainProgram().Ready());
  EXPECT_TRUE(effect.Mask().maskProgram.Ready());
  // Parameters are addressed by position, so these numbers have to follow if the effect's
  // parameter order changes.
  ASSERT_EQ(effect.SetFloatParameter(0, 0.9f), FF_SUCCESS);   // Size
  ASSERT_EQ(effect.SetFloatParameter(17, 5.0f), FF_SUCCESS);  // Material: "Water"
  ASSERT_EQ(effect.SetFloatParameter(23, 3.0f), FF_SUCCESS);  // Render_Scale: "50%"

  ASSERT_EQ(effect.DeInitGL(), FF_SUCCESS);
  EXPECT_FALSE(effect.MainProgram().Ready());
  EXPECT_FALSE(effect.Mask().maskProgram.Ready());
  EXPECT_FALSE(effect.Physics().physicsProgram.Ready());
  // Parameter values belong to the effect object and not to its GL objects, so they can be read
  // while nothing is set up.
  EXPECT_EQ(effect.GetFloatParameter(0), 0.9f);

  ASSERT_EQ(effect.InitGL(&kViewport), FF_SUCCESS);
  EXPECT_TRUE(effect.MainProgram().Ready()) << "compiled again";
  EXPECT_TRUE(effect.Mask().maskProgram.Ready());
  EXPECT_TRUE(effect.Mask().blurProgram.Ready());
  EXPECT_TRUE(effect.Mask().smoothProgram.Ready());
  EXPECT_TRUE(effect.Physics().physicsProgram.Ready());
  EXPECT_TRUE(effect.Stabiliser().stabProgram.Ready());
  EXPECT_EQ(effect.GetFloatParameter(0), 0.9f);
  EXPECT_EQ(effect.GetFloatParameter(17), 5.0f);
  EXPECT_EQ(effect.GetFloatParameter(23), 3.0f);
  // Index 1 is never set in this test, so 4 shows that the second set-up does not disturb defaults
  // either.
  EXPECT_EQ(effect.GetFloatParameter(1), 4.0f) << "untouched values keep their defaults";
  ASSERT_EQ(effect.DeInitGL(), FF_SUCCESS);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
