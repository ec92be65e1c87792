// FXBase's GL set-up: the fixed programs Init compiles, in which order and under which
// switches; and that an object that never reaches GL set-up makes no GL call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EntryCall.h"
#include "FrameworkTestEffects.h"
#include "GLTest.h"
#include "HeadlessGL.h"
#include "TestContext.h"
#include "base/gl/ProgramCache.h"
#include "effects/tessel/ZURO_Tessel.h"

namespace {

using fwtest::Variant;
using fwtest::VariantEffect;

// Each InitGL call in this file gets this small viewport. Its size sets no expectation, because
// Init is expected to build programs and no render targets.
const ffgl::Viewport kViewport{0, 0, 64, 48};

// One row of switches with the programs they should produce. The two flags cover the programs that
// can be left out. The other fixed programs are expected in every row.
struct InitCase {
  const char* name;
  Variant variant;
  bool motionProgram;
  bool inertiaProgram;
  // The main pass's programs, one per combination of the parts the effect can switch.
  int mainPrograms;
};

class FXBaseInitTest : public noxtest::GLTest, public ::testing::WithParamInterface<InitCase> {};

// Programs are compiled in a context of their own, so none comes from the program cache
// and GL hands out names in creation order: ascending ids show the compile order.
TEST_P(FXBaseInitTest, CompilesTheFixedProgramsInOrder) {
  // The new context must be current before the effect's InitGL runs, since programs belong to the
  // context they are created in.
  const InitCase& c = GetParam();
  std::string error;
  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(&error);
  ASSERT_TRUE(context) << error;
  ASSERT_TRUE(context->MakeCurrent(&error)) << error;
  // Cache sizes are compared with this starting count, never with a fixed number, so the result
  // does not depend on what other tests left in the cache.
  const size_t entriesBefore = program_cache::Size();
  {
    // The inner block destroys the effect while its own context is still current, before the
    // shared one takes over below.
    VariantEffect effect(c.variant);
    ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.InitGL(&kViewport); }), FF_SUCCESS);

    // Holds a reference, not a copy, so the same table can be read again after DeInitGL to see
    // that each program was dropped. The table must not outlive the effect.
    struct Named {
      const char* name;
      const ShaderProgram& program;
      bool expected;
    };
    // The order of the rows is the assertion: moving a compile step in Init means moving its row
    // here.
    const std::vector<Named> order = {
        {"main", effect.MainProgram(), true},
        {"maskProgram", effect.Mask().maskProgram, true},
        {"blurProgram", effect.Mask().blurProgram, true},
        {"motionProgram", effect.Motion().motionProgram, c.motionProgram},
        {"signalProgram", effect.Physics().signalProgram, true},
        {"physicsProgram", effect.Physics().physicsProgram, true},
        {"stabProgram", effect.Stabiliser().stabProgram, true},
        {"smoothProgram", effect.Mask().smoothProgram, true},
        {"inertiaProgram", effect.Physics().inertiaProgram, c.inertiaProgram},
    };
    // Zero is never the name of a GL program, so the first ready program always passes the
    // comparison.
    GLuint previous = 0;
    size_t compiled = 0;
    for (const Named& n : order) {
      EXPECT_EQ(n.program.Ready(), n.expected) << n.name;
      // An absent program leaves `previous` alone, so the order is checked across the gap: without
      // motionProgram, signalProgram is compared with blurProgram.
      if (!n.program.Ready()) continue;
      ++compiled;
      EXPECT_GT(n.program.ProgramId(), previous) << n.name << " compiled out of order";
      previous = n.program.ProgramId();
    }
    // And the main pass's programs.
    EXPECT_EQ(effect.MainPasses().Built(), c.mainPrograms);
    // The total catches programs the table does not know. With all switches on, 9 fixed and 8
    // main-pass programs must add exactly 17 entries; with none, 7 and 1 add 8.
    EXPECT_EQ(program_cache::Size(), entriesBefore + compiled + size_t(c.mainPrograms));

    // Compiled on first use, not here.
    EXPECT_FALSE(effect.Output().blitProgram.Ready());
    EXPECT_FALSE(effect.Stabiliser().revealProgram.Ready());
    EXPECT_EQ(effect.FieldWidth(), 0) << "targets are created on first use";

    ASSERT_EQ(noxtest::AsEntryCall([&] { return effect.DeInitGL(); }), FF_SUCCESS);
    for (const Named& n : order) EXPECT_FALSE(n.program.Ready()) << n.name << " after Clean";
    // This effect was the only user of its programs, so releasing them must take their entries out
    // of the cache as well.
    EXPECT_EQ(program_cache::Size(), entriesBefore);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // Switch to the shared context first, so the private one is not current when it is destroyed and
  // later tests find a usable context.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  context.reset();
}

// Each switchable part doubles the main pass's programs. An own Motion_Sens removes reveal and
// leaves 2 x 2 = 4, the word "inertia" in the source removes generic inertia and also leaves 4,
// and dropping all three parts leaves 1.
INSTANTIATE_TEST_SUITE_P(
    Switches, FXBaseInitTest,
    ::testing::Values(
        // Studio 3D, reveal, inertia source: 2 x 2 x 2.
        InitCase{"AllPrograms", Variant{{}}, true, true, 8},
        InitCase{"NoMotionProgramWithOwnMotionSens", Variant{{"Motion_Sens"}}, false, true, 4},
        InitCase{"NoInertiaProgramWhenTheEffectHandlesInertia",
                 Variant{{}, std::string(fwtest::kPlainEffect) + "// own inertia\n"}, true, false,
                 4},
        InitCase{"NeitherWithoutStudio3D",
                 Variant{{"Motion_Sens"}, std::string(fwtest::kPlainEffect) + "// bodyVel\n", 0},
                 false, false, 1}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return std::string(info.param.name); });

class TesselInitTest : public noxtest::GLTest {};

TEST_F(TesselInitTest, CompilesAndSharesItsPrograms) {
  const size_t entriesBefore = program_cache::Size();
  ZURO_Tessel first;
  ZURO_Tessel second;
  ASSERT_EQ(noxtest::AsEntryCall([&] { return first.InitGL(&kViewport); }), FF_SUCCESS);
  const size_t entriesAfterFirst = program_cache::Size();
  // 1 + 7 + 16 = 24. This is a lower bound, so additional programs do not fail the test; the exact
  // sharing is checked through the second instance.
  EXPECT_GE(entriesAfterFirst, entriesBefore + 24)
      << "main, seven fixed programs and sixteen of the main pass";
  ASSERT_EQ(noxtest::AsEntryCall([&] { return second.InitGL(&kViewport); }), FF_SUCCESS);
  EXPECT_EQ(program_cache::Size(), entriesAfterFirst) << "the second instance compiles nothing";
  // Equal ids show that both instances hold the same GL program, not two compiled from the same
  // text.
  EXPECT_EQ(first.Mask().maskProgram.ProgramId(), second.Mask().maskProgram.ProgramId());
  EXPECT_EQ(first.Physics().inertiaProgram.ProgramId(),
            second.Physics().inertiaProgram.ProgramId());
  // Releasing one user must not delete what the other still holds. The check with glIsProgram asks
  // GL itself, because the wrapper could still report ready after its program was deleted.
  ASSERT_EQ(noxtest::AsEntryCall([&] { return first.DeInitGL(); }), FF_SUCCESS);
  EXPECT_TRUE(second.Mask().maskProgram.Ready());
  EXPECT_TRUE(glIsProgram(second.Mask().maskProgram.ProgramId()));
  ASSERT_EQ(noxtest::AsEntryCall([&] { return second.DeInitGL(); }), FF_SUCCESS);
  // Only after the last user has let go does the cache return to its starting size.
  EXPECT_EQ(program_cache::Size(), entriesBefore);
}

// ---- construction only -------------------------------------------------------------

// Builds and destroys the objects a host's parameter queries would create.
void ConstructAndDestroy() {
  {
    // The prototype dies at the end of this block, so its destructor too has run before the
    // variants are built.
    ZURO_Tessel prototype;
    EXPECT_EQ(prototype.Params().size(), 27u);
    // The shader text is already composed by the constructor, which therefore has to manage
    // without GL.
    EXPECT_FALSE(prototype.FragmentCode().empty());
  }
  // These two take the other branches of the switches: no motion parameters here, no Studio_3D in
  // the next.
  VariantEffect withoutMotion(Variant{{"Motion_Sens"}});
  VariantEffect withoutStudio(Variant{{}, fwtest::kPlainEffect, 0});
  EXPECT_FALSE(withoutMotion.Mask().maskProgram.Ready());
  EXPECT_FALSE(withoutStudio.MainProgram().Ready());
}

TEST(FXBaseConstructionTest, NoContextNeededToConstructAndDestroy) {
  std::string error;
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  const size_t entries = program_cache::Size();
  ASSERT_TRUE(hostkit::GLContext::ReleaseCurrent(&error)) << error;
  // Confirms the precondition: without it, a context left current would let stray GL calls succeed
  // unnoticed.
  ASSERT_EQ(hostkit::GLContext::CurrentNativeHandle(), nullptr);
  ConstructAndDestroy();
  EXPECT_EQ(program_cache::Size(), entries);
  // Later tests expect the shared context, and glGetError needs a current one.
  ASSERT_TRUE(noxtest::MakeSharedContextCurrent(&error)) << error;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// In a process where the GL entry points were never loaded, any GL call beyond
// OpenGL 1.1 would go through a null pointer.
TEST(FXBaseConstructionChild, DISABLED_ConstructionMakesNoGLCall) {
  // In a process that has run other tests the entry points may already be loaded, which would make
  // the null checks below fail. The DISABLED_ prefix keeps the test out of ordinary runs as well.
  if (!noxtest::InFreshChild()) GTEST_SKIP() << "runs only in a fresh process";
  ASSERT_EQ(glCreateProgram, nullptr) << "the entry points must not be loaded here";
  ASSERT_EQ(glGenFramebuffers, nullptr);
  ConstructAndDestroy();
  // A fresh process starts with an empty cache, so here the absolute count can be tested.
  EXPECT_EQ(program_cache::Size(), 0u);
}

TEST(FXBaseConstructionTest, PrototypeMakesNoGLCallInAFreshProcess) {
  // Must match the suite and test name above exactly; renaming one means renaming both.
  const std::string name = "FXBaseConstructionChild.DISABLED_ConstructionMakesNoGLCall";
  const noxtest::ChildResult result = noxtest::RunTestInFreshProcess(name);
  EXPECT_TRUE(result.Succeeded()) << result.Describe();
  // A successful exit is not enough: it also results when the child skips the test or no test
  // matches the name. The OK line proves that it ran and passed.
  EXPECT_NE(result.output.find("[       OK ] " + name), std::string::npos) << result.Describe();
}

}  // namespace
