// Programs and pooled targets belong to the GL context they were made in: instances
// in the same context share them, instances in another context get their own, and an
// instance destroyed in its own context gives back exactly that context's share.
// Runs the plug-in linked into this program, whose program cache and target pool can
// be counted directly.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GLCensus.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "ReliabilityHost.h"
#include "base/gl/ProgramCache.h"
#include "pipeline/TargetPool.h"

namespace reliability {
namespace {

constexpr uint32_t kW = 64;
constexpr uint32_t kH = 36;
constexpr float kScale50 = 3.0f;  // option "50%" of "Render_Scale"

struct Host {
  std::unique_ptr<hostkit::GLContext> context;
  std::unique_ptr<hostkit::OutputTarget> output;
  std::unique_ptr<hostkit::InputTexture> input;
  GLCensus baseline;

  bool Open(std::string* error) {
    context = NewCurrentContext(error);
    if (!context) return false;
    output = hostkit::OutputTarget::Create(kW, kH, error);
    const std::vector<uint8_t> picture = FigurePicture(int(kW), int(kH), 0);
    input = hostkit::InputTexture::FromRGBA8(kW, kH, picture.data(), error);
    if (!output || !input) return false;
    baseline = GLCensus::Take();
    return true;
  }
  void Close() {
    if (!context || !context->MakeCurrent()) return;
    output.reset();
    input.reset();
  }
  void* Instance() {
    EXPECT_TRUE(context->MakeCurrent());
    void* instance = inprocess::Instantiate(kW, kH);
    EXPECT_NE(instance, nullptr);
    return instance;
  }
  // One frame on the scaled route, which takes a pooled target.
  void Frame(void* instance) {
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(
        inprocess::SetParameter(instance, inprocess::ParameterIndex("Render_Scale"), kScale50),
        ffgl::kSuccess);
    output->Bind();
    EXPECT_EQ(inprocess::ProcessFrame(instance, input->Desc(), output->fbo()), ffgl::kSuccess);
    EXPECT_EQ(TakeGLError(), 0u);
    noxtest::ExpectValidPremultiplied(output->ReadRGBA8(), int(kW));
  }
  void Destroy(void* instance) {
    ASSERT_TRUE(context->MakeCurrent());
    EXPECT_EQ(inprocess::DeInstantiate(instance), ffgl::kSuccess);
    EXPECT_EQ(TakeGLError(), 0u);
  }
  GLCensus Added() {
    EXPECT_TRUE(context->MakeCurrent());
    return GLCensus::Take().Since(baseline);
  }
};

TEST(Contexts, ProgramsAndPooledTargetsStayInTheirContext) {
  Host one, two;
  std::string error;
  ASSERT_TRUE(one.Open(&error)) << error;
  ASSERT_TRUE(two.Open(&error)) << error;
  const size_t programsBefore = program_cache::Size();
  const size_t pooledBefore = PooledTargetCount();

  void* first = one.Instance();
  ASSERT_NE(first, nullptr);
  one.Frame(first);
  const size_t programsPerContext = program_cache::Size() - programsBefore;
  ASSERT_GT(programsPerContext, 0u);
  EXPECT_EQ(PooledTargetCount(), pooledBefore + 1);
  const size_t objectsOfOne = one.Added().Total();

  // A second instance in the same context compiles nothing and shares the target.
  void* second = one.Instance();
  ASSERT_NE(second, nullptr);
  one.Frame(second);
  EXPECT_EQ(program_cache::Size(), programsBefore + programsPerContext);
  EXPECT_EQ(PooledTargetCount(), pooledBefore + 1);

  // An instance in another context shares neither.
  void* other = two.Instance();
  ASSERT_NE(other, nullptr);
  two.Frame(other);
  EXPECT_EQ(program_cache::Size(), programsBefore + 2 * programsPerContext);
  EXPECT_EQ(PooledTargetCount(), pooledBefore + 2);
  EXPECT_EQ(two.Added().Count(GLKind::kProgram), one.Added().Count(GLKind::kProgram))
      << "the second context holds programs of its own";

  // Destroyed in its own context, it frees that context's share and nothing else.
  two.Destroy(other);
  EXPECT_EQ(program_cache::Size(), programsBefore + programsPerContext);
  EXPECT_EQ(PooledTargetCount(), pooledBefore + 1);
  const GLCensus leftInTwo = two.Added();
  EXPECT_EQ(leftInTwo.Total(), 0u) << leftInTwo.Describe();
  one.Frame(first);
  one.Frame(second);

  one.Destroy(second);
  EXPECT_EQ(program_cache::Size(), programsBefore + programsPerContext);
  EXPECT_EQ(PooledTargetCount(), pooledBefore + 1);
  EXPECT_EQ(one.Added().Total(), objectsOfOne) << "the remaining instance keeps what it had";
  one.Destroy(first);
  EXPECT_EQ(program_cache::Size(), programsBefore);
  EXPECT_EQ(PooledTargetCount(), pooledBefore);
  EXPECT_EQ(inprocess::DeInitialise(), ffgl::kSuccess);
  const GLCensus leftInOne = one.Added();
  EXPECT_EQ(leftInOne.Total(), 0u) << leftInOne.Describe();

  one.Close();
  two.Close();
}

}  // namespace
}  // namespace reliability
