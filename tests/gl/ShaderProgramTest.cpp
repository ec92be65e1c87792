// ShaderProgram and the process-wide program cache: sharing per GL context, reference
// counting, compile and link diagnostics, refused input, and uniform locations.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "GLHelpersTestSupport.h"
#include "GLTest.h"
#include "HeadlessGL.h"
#include "PixelChecks.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/LogDiagnostic.h"
#include "base/gl/ProgramCache.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"

namespace {

using gltest::FirstGLError;

// Compiles small programs through ShaderProgram and watches three things: the process-wide cache,
// GL's own view of the program names, and the text written to standard output on failure. Cache
// sizes are compared with the count taken when a test starts, so entries held elsewhere do not
// matter. Tests that count entries for a successful compile give ColourFragment words of their
// own, so that they do not share a text with another test. Programs are given back with
// FreeGLResources while their context is current. The fixture's quad and float target serve
// DrawColour, which proves that a program still draws and not only that its name exists.
class ShaderProgramTest : public noxtest::GLTest {
 protected:
  void SetUp() override {
    noxtest::GLTest::SetUp();
    // Without this the GL calls below would run even though the base set-up had already failed.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quad_.Initialise(false));
    ASSERT_TRUE(target_.Create(4, 4, GL_RGBA32F));
  }
  void TearDown() override {
    glUseProgram(0);
    quad_.Release();
    target_.Release();
    EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Draws with `program` and answers the colour of the bottom-left pixel.
  std::array<float, 4> DrawColour(ShaderProgram& program, float r, float g, float b, float a) {
    // Cleared to zero, so a non-zero channel in the answer must come from the draw.
    gltest::ClearTarget(target_, 0, 0, 0, 0);
    // Must come before Set, which writes to the program that is current.
    glUseProgram(program.ProgramId());
    program.Set("colour", r, g, b, a);
    const std::vector<float> pixels = gltest::DrawAndRead(quad_, target_);
    glUseProgram(0);
    return noxtest::PixelAt(pixels, 4, 0, 0);
  }

  ScreenQuad quad_;
  RenderTarget target_;
};

TEST_F(ShaderProgramTest, IdenticalTextsShareOneProgramUntilTheLastUserFreesIt) {
  const std::string fragment = gltest::ColourFragment("shared between two objects");
  const size_t entriesBefore = program_cache::Size();
  ShaderProgram first;
  ShaderProgram second;
  ASSERT_TRUE(first.Compile(gltest::kUvVertex, fragment.c_str()));
  ASSERT_TRUE(second.Compile(gltest::kUvVertex, fragment.c_str()));
  EXPECT_TRUE(first.Ready());
  EXPECT_EQ(first.ProgramId(), second.ProgramId());
  // Two compiles of the same texts add a single entry.
  EXPECT_EQ(program_cache::Size(), entriesBefore + 1);
  // Kept in a local because freeing an object sets its own id to 0, and the name is still needed
  // for the last check.
  const GLuint id = second.ProgramId();

  first.FreeGLResources();
  EXPECT_EQ(first.ProgramId(), 0u);
  EXPECT_FALSE(first.Ready());
  EXPECT_TRUE(glIsProgram(id)) << "still used by the second object";
  EXPECT_EQ(second.ProgramId(), id);
  // Drawing shows that the shared program still works after its first user has let go.
  const auto colour = DrawColour(second, 0.25f, 0.5f, 0.75f, 1.0f);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[2], 0.75f);

  second.FreeGLResources();
  EXPECT_FALSE(glIsProgram(id)) << "the last user deletes the program";
  EXPECT_EQ(program_cache::Size(), entriesBefore);
}

TEST_F(ShaderProgramTest, AnotherContextGetsItsOwnProgram) {
  const std::string fragment = gltest::ColourFragment("one program per context");
  const size_t entriesBefore = program_cache::Size();
  ShaderProgram here;
  ASSERT_TRUE(here.Compile(gltest::kUvVertex, fragment.c_str()));
  // Remembered to check, once the other context is gone, that this program survived.
  const GLuint hereId = here.ProgramId();

  std::string error;
  std::unique_ptr<hostkit::GLContext> other = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(other) << error;
  ASSERT_TRUE(other->MakeCurrent(&error)) << error;
  {
    // Each context's calls run inside a keeper of that context.
    const ffglex::HostStateKeeper keeper;
    ShaderProgram there;
    ASSERT_TRUE(there.Compile(gltest::kUvVertex, fragment.c_str()));
    // Entries are counted rather than ids compared, because separate contexts number their
    // programs independently and may both hand out the same id.
    EXPECT_EQ(program_cache::Size(), entriesBefore + 2) << "a new entry for the other context";
    EXPECT_TRUE(glIsProgram(there.ProgramId())) << "the id names a program of this context";
    // Draw with it in the other context.
    ScreenQuad quad;
    RenderTarget target;
    ASSERT_TRUE(quad.Initialise(false));
    ASSERT_TRUE(target.Create(4, 4, GL_RGBA32F));
    glUseProgram(there.ProgramId());
    there.Set("colour", 0.5f, 0.25f, 0.0f, 1.0f);
    const std::vector<float> pixels = gltest::DrawAndRead(quad, target);
    glUseProgram(0);
    EXPECT_FLOAT_EQ(noxtest::PixelAt(pixels, 4, 1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(noxtest::PixelAt(pixels, 4, 1, 1)[1], 0.25f);
    EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
    // Everything made in the other context is freed while that context is still current, and
    // before the keeper closes at the end of the block.
    there.FreeGLResources();
    quad.Release();
    target.Release();
  }
  // The shared context is made current again before the other one is destroyed, since the checks
  // below need it.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  other.reset();

  // Only the entry of the first context is left.
  EXPECT_EQ(program_cache::Size(), entriesBefore + 1);
  EXPECT_TRUE(glIsProgram(hereId)) << "freeing the other context's program left ours alone";
  const auto colour = DrawColour(here, 1.0f, 0.0f, 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  here.FreeGLResources();
  EXPECT_EQ(program_cache::Size(), entriesBefore);
}

// A fragment stage that links against nothing: the declared function has no body.
const char* kUnresolvedFragment =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "float missingFunction(float x);\n"
    "void main() { fragColor = vec4(missingFunction(1.0)); }\n";

// The semicolon after vPosition is missing, so the vertex stage does not compile.
const char* kBrokenVertex =
    "#version 410 core\n"
    "layout(location = 0) in vec4 vPosition;\n"
    "void main() { gl_Position = vPosition }\n";

// The semicolon between the two calls is missing, so the geometry stage does not compile.
const char* kBrokenGeometry =
    "#version 410 core\n"
    "layout(triangles) in;\n"
    "layout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { EmitVertex() EndPrimitive(); }\n";

// The parenthesis of vec4 is never closed, so the fragment stage does not compile.
const char* kBrokenFragment =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(1.0; }\n";

struct FailureCase {
  const char* name;
  const char* vertex;
  // Null means the program has no geometry stage.
  const char* geometry;
  const char* fragment;
  // The text the diagnostic must start with; it names the stage held responsible.
  const char* prefix;
};

class ShaderProgramFailureTest : public ShaderProgramTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShaderProgramFailureTest, WritesOneDiagnosticLineAndStaysEmpty) {
  const FailureCase& c = GetParam();
  const size_t entriesBefore = program_cache::Size();
  ShaderProgram program;
  gltest::StdoutCapture capture;
  ASSERT_TRUE(capture.Ok());
  const bool compiled = program.Compile(c.vertex, c.geometry, c.fragment);
  // The capture ends before the first expectation, so that test failure messages are not swallowed
  // by it.
  const std::string written = capture.Finish();

  EXPECT_FALSE(compiled);
  EXPECT_EQ(program.ProgramId(), 0u);
  EXPECT_FALSE(program.Ready());
  EXPECT_EQ(program_cache::Size(), entriesBefore);

  const std::string prefix = c.prefix;
  ASSERT_EQ(written.compare(0, prefix.size(), prefix), 0) << "written: " << written;
  // Asks for at least one character between the prefix and the closing newline. The vertex prefix
  // has 21 characters, so its message needs 23 or more.
  ASSERT_GT(written.size(), prefix.size() + 1) << "the driver's log follows the prefix";
  EXPECT_EQ(written.back(), '\n');
  // Exactly one message: no second "... Shader error: " anywhere.
  size_t messages = 0;
  // Searches for the ending that all the stage prefixes share, so a second message from any stage
  // is counted. Each search resumes one character after the last hit.
  for (size_t p = written.find("Shader error: "); p != std::string::npos;
       p = written.find("Shader error: ", p + 1))
    ++messages;
  EXPECT_EQ(messages, 1u) << "written: " << written;
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
}

// In the second case both stages are broken, yet only the vertex error may appear: compiling stops
// at the first stage that fails. A link failure has no stage of its own and is reported under the
// fragment prefix.
INSTANTIATE_TEST_SUITE_P(
    Failures, ShaderProgramFailureTest,
    ::testing::Values(FailureCase{"FragmentSyntax", gltest::kUvVertex, nullptr, kBrokenFragment,
                                  "Fragment Shader error: "},
                      FailureCase{"VertexSyntaxStopsBeforeTheFragment", kBrokenVertex, nullptr,
                                  kBrokenFragment, "Vertex Shader error: "},
                      FailureCase{"GeometrySyntax", gltest::kUvVertex, kBrokenGeometry,
                                  gltest::kUvFragment, "Geometry Shader error: "},
                      FailureCase{"LinkUsesTheFragmentPrefix", gltest::kUvVertex, nullptr,
                                  kUnresolvedFragment, "Fragment Shader error: "}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Text that is present but does not compile costs the object its earlier program. Missing text,
// tested further down, leaves that program in place.
TEST_F(ShaderProgramTest, FailedCompileGivesUpTheEarlierProgram) {
  const std::string fragment = gltest::ColourFragment("given up by a failed compile");
  const size_t entriesBefore = program_cache::Size();
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment.c_str()));
  const GLuint id = program.ProgramId();
  gltest::StdoutCapture capture;
  EXPECT_FALSE(program.Compile(gltest::kUvVertex, kBrokenFragment));
  // The captured text is not examined; capturing only keeps the expected diagnostic out of the
  // test output.
  capture.Finish();
  EXPECT_EQ(program.ProgramId(), 0u);
  // This object was the only user, so giving the program up also deletes it.
  EXPECT_FALSE(glIsProgram(id));
  EXPECT_EQ(program_cache::Size(), entriesBefore);
}

// Texts that are null or empty, one stage at a time. They are refused before any compiling, so no
// diagnostic is expected.
struct RefusedCase {
  const char* name;
  const char* vertex;
  const char* fragment;
};

class ShaderProgramRefusedTest : public ShaderProgramTest,
                                 public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ShaderProgramRefusedTest, MissingTextIsRefusedWithoutTouchingTheProgram) {
  const RefusedCase& c = GetParam();
  // The case name becomes part of the text, so each case compiles a text of its own.
  const std::string fragment = gltest::ColourFragment(std::string("kept on refusal ") + c.name);
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment.c_str()));
  const GLuint id = program.ProgramId();
  // Taken before the refused call, to show afterwards that the object still answers for the same
  // program.
  const GLint location = program.GetUniformLocation("colour");
  const size_t entries = program_cache::Size();

  gltest::StdoutCapture capture;
  ASSERT_TRUE(capture.Ok());
  EXPECT_FALSE(program.Compile(c.vertex, c.fragment));
  EXPECT_EQ(capture.Finish(), "") << "nothing is written";

  EXPECT_EQ(program.ProgramId(), id);
  EXPECT_TRUE(glIsProgram(id));
  EXPECT_EQ(program_cache::Size(), entries);
  EXPECT_EQ(program.GetUniformLocation("colour"), location);
  // The kept program must still draw, not merely exist.
  const auto colour = DrawColour(program, 0.0f, 1.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 1.0f);
  program.FreeGLResources();
}

INSTANTIATE_TEST_SUITE_P(Texts, ShaderProgramRefusedTest,
                         ::testing::Values(RefusedCase{"EmptyVertex", "", gltest::kUvFragment},
                                           RefusedCase{"NullVertex", nullptr, gltest::kUvFragment},
                                           RefusedCase{"EmptyFragment", gltest::kUvVertex, ""},
                                           RefusedCase{"NullFragment", gltest::kUvVertex, nullptr}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ShaderProgramTest, UnusedUniformAnswersMinusOneAndSettingItChangesNothing) {
  const std::string fragment = gltest::ColourFragment("unused uniform");
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment.c_str()));
  // GL answers -1 for a name that is not an active uniform, and ignores without an error any value
  // set at location -1. The calls to Set below rely on that.
  EXPECT_EQ(program.GetUniformLocation("notInTheProgram"), -1);
  EXPECT_GE(program.GetUniformLocation("colour"), 0);

  glUseProgram(program.ProgramId());
  program.Set("colour", 0.125f, 0.25f, 0.375f, 0.5f);
  // Each form of Set is tried with values that differ from the colour, so a write landing on the
  // wrong uniform would show in the read-back.
  program.Set("notInTheProgram", 1.0f);
  program.Set("notInTheProgram", 1.0f, 2.0f);
  program.Set("notInTheProgram", 1.0f, 2.0f, 3.0f);
  program.Set("notInTheProgram", 1.0f, 2.0f, 3.0f, 4.0f);
  program.Set("notInTheProgram", 7);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  GLfloat value[4] = {0, 0, 0, 0};
  // Reads the value out of GL itself rather than trusting what was passed to Set.
  glGetUniformfv(program.ProgramId(), program.GetUniformLocation("colour"), value);
  EXPECT_FLOAT_EQ(value[0], 0.125f);
  EXPECT_FLOAT_EQ(value[3], 0.5f);
  glUseProgram(0);
  program.FreeGLResources();
}

TEST_F(ShaderProgramTest, SetReachesTheCurrentProgramForEveryForm) {
  // The shader uses every uniform, because the linker may drop an unused one and its location
  // would then be -1. From each vector it takes the last component.
  const char* fragment =
      "#version 410 core\n// every Set form\n"
      "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4; uniform int i1;\n"
      "out vec4 fragColor;\n"
      "void main() { fragColor = vec4(f1 + f2.y + f3.z + f4.w + float(i1)); }\n";
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment));
  glUseProgram(program.ProgramId());
  program.Set("f1", 1.5f);
  // Only the last component is non-zero, so a Set that passed too few components or mixed up their
  // order would fail.
  program.Set("f2", 0.0f, 2.5f);
  program.Set("f3", 0.0f, 0.0f, 3.5f);
  program.Set("f4", 0.0f, 0.0f, 0.0f, 4.5f);
  program.Set("i1", 9);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLuint id = program.ProgramId();
  GLfloat v[4] = {};
  glGetUniformfv(id, program.GetUniformLocation("f1"), v);
  // The array is reused for each query, so the index moves along with the vector's last component.
  EXPECT_FLOAT_EQ(v[0], 1.5f);
  glGetUniformfv(id, program.GetUniformLocation("f2"), v);
  EXPECT_FLOAT_EQ(v[1], 2.5f);
  glGetUniformfv(id, program.GetUniformLocation("f3"), v);
  EXPECT_FLOAT_EQ(v[2], 3.5f);
  glGetUniformfv(id, program.GetUniformLocation("f4"), v);
  EXPECT_FLOAT_EQ(v[3], 4.5f);
  GLint i = 0;
  // An integer uniform is read back with the integer query.
  glGetUniformiv(id, program.GetUniformLocation("i1"), &i);
  EXPECT_EQ(i, 9);
  glUseProgram(0);
  program.FreeGLResources();
}

// Locations are asked of GL once per name. With the program deleted behind the
// object's back GL can no longer answer, so a second answer that is still right (and
// raises no GL error) came from the object's own map.
TEST_F(ShaderProgramTest, UniformLocationsAreAskedOfGLOnce) {
  const std::string fragment = gltest::ColourFragment("locations cached");
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment.c_str()));
  const GLint location = program.GetUniformLocation("colour");
  ASSERT_GE(location, 0);
  // A name that is not found must be remembered as well, so it is asked for once while the program
  // still exists.
  EXPECT_EQ(program.GetUniformLocation("notInTheProgram"), -1);

  // The program is not current, so GL deletes it at once. Asking GL for a location in it from now
  // on would raise an error.
  glDeleteProgram(program.ProgramId());
  ASSERT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(program.GetUniformLocation("colour"), location);
  EXPECT_EQ(program.GetUniformLocation("notInTheProgram"), -1);
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL was asked again";

  program.FreeGLResources();
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR))
      << "freeing must not delete a program that no longer exists";
}

TEST_F(ShaderProgramTest, EntryWhosProgramWasDeletedIsNotReused) {
  const std::string fragment = gltest::ColourFragment("stale cache entry");
  const size_t entriesBefore = program_cache::Size();
  ShaderProgram stale;
  ASSERT_TRUE(stale.Compile(gltest::kUvVertex, fragment.c_str()));
  // Deleted directly through GL, so the cache still holds an entry whose program is gone.
  glDeleteProgram(stale.ProgramId());
  ASSERT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));

  ShaderProgram fresh;
  // Same texts and same context as the stale entry, so the cache has to notice that the old
  // program no longer exists.
  ASSERT_TRUE(fresh.Compile(gltest::kUvVertex, fragment.c_str()));
  EXPECT_TRUE(glIsProgram(fresh.ProgramId()));
  EXPECT_EQ(program_cache::Size(), entriesBefore + 2) << "a new entry next to the stale one";
  const auto colour = DrawColour(fresh, 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(colour[2], 1.0f);

  // A third object shares the fresh program, not the stale one.
  ShaderProgram third;
  // Two entries now match these texts, and the lookup must settle on the one whose program is
  // alive.
  ASSERT_TRUE(third.Compile(gltest::kUvVertex, fragment.c_str()));
  EXPECT_EQ(third.ProgramId(), fresh.ProgramId());
  EXPECT_EQ(program_cache::Size(), entriesBefore + 2);

  // GL may hand out a deleted name again, so the stale id can equal the fresh one. Freeing the
  // stale object must still leave the fresh program alive.
  stale.FreeGLResources();
  EXPECT_EQ(FirstGLError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(glIsProgram(third.ProgramId()));
  // The fresh entry has two users, so it goes only with the second of these calls.
  third.FreeGLResources();
  fresh.FreeGLResources();
  EXPECT_EQ(program_cache::Size(), entriesBefore);
}

TEST_F(ShaderProgramTest, SuccessfulCompileKeepsOnlyTheProgramObject) {
  const std::string fragment = gltest::ColourFragment("no shader objects left attached");
  ShaderProgram program;
  ASSERT_TRUE(program.Compile(gltest::kUvVertex, fragment.c_str()));
  GLint attached = -1;
  // A shader that stays attached lives as long as its program, even after it has been flagged for
  // deletion. A count of 0 shows that the shaders were detached after linking.
  glGetProgramiv(program.ProgramId(), GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 0);
  program.FreeGLResources();
}

// Needs no fixture, since writing a diagnostic involves no GL.
TEST(LogDiagnosticTest, WritesTheTextAndANewlineToStandardOutput) {
  gltest::StdoutCapture capture;
  ASSERT_TRUE(capture.Ok());
  LogDiagnostic("Fragment Shader error: 0:1(1): error: something");
  // Compares the whole output, so an added prefix or a second newline would fail too.
  EXPECT_EQ(capture.Finish(), "Fragment Shader error: 0:1(1): error: something\n");
}

}  // namespace
