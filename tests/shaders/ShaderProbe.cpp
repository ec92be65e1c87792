/*
 * Runs small pieces of shader code on the GPU and hands their results back as floats. A probe body
 * is wrapped in a prologue and epilogue, composed like effect code and compiled; RunProbe then
 * stores the cases in a two-row texture and draws one pixel per case into a float target. Uniforms
 * and sampler textures are kept in maps by name and reach the program only when Draw runs, so they
 * can be set before or after a build. A program has to be built before drawing, and a texture has
 * to be set before its wrap mode.
 */
#include "ShaderProbe.h"

#include <cmath>

#include "PixelChecks.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/FullscreenPass.h"

namespace noxtest {

namespace {

// Every sampler the composed program declares; each gets its own unit so that an
// unset one never reads another's texture.
const char* const kSamplers[] = {"inputTexture", "maskField",   "motionField",
                                 "physField",    "revealField", "inertiaField"};

// SetTexture numbers its units from 0 upward, so up to eight sampler names stay clear of this one.
constexpr int kProbeArgsUnit = 8;

// The pixel column selects the case: gl_FragCoord.x is 2.5 in the third pixel and truncates to 2,
// which fetches a from row 0 and b from row 1. A and B are locals, so a body may overwrite them,
// and R starts at zero so that components a body leaves out read as zero.
const char* const kProbePrologue =
    "uniform sampler2D probeArgs;\n"
    "void main()\n"
    "{\n"
    "    ivec2 cell = ivec2(gl_FragCoord.xy);\n"
    "    vec4 A = texelFetch(probeArgs, ivec2(cell.x, 0), 0);\n"
    "    vec4 B = texelFetch(probeArgs, ivec2(cell.x, 1), 0);\n"
    "    vec4 R = vec4(0.0);\n";

// The leading newline keeps a line comment at the end of a body from swallowing the assignment.
const char* const kProbeEpilogue =
    "\n    fragColor = R;\n"
    "}\n";

// Keeps the texture while the size stays the same and replaces it otherwise. A failed assertion
// leaves only this function, so the caller carries on after it.
void Upload(RenderTarget& target, int width, int height, const std::vector<Rgba>& texels) {
  const bool sameSize =
      target.Created() && int(target.Width()) == width && int(target.Height()) == height;
  if (!sameSize) {
    target.Release();
    ASSERT_TRUE(target.Create(uint32_t(width), uint32_t(height), GL_RGBA32F));
  }
  // glTexSubImage2D reads width * height texels from the pointer, so a shorter vector would be
  // read past its end.
  ASSERT_EQ(texels.size(), size_t(width) * size_t(height));
  ffglex::Scoped2DTextureBinding bind(target.TextureId());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
}

}  // namespace

::testing::AssertionResult RgbaNear(const Rgba& actual, const Rgba& expected, float tolerance,
                                    int channels) {
  for (int i = 0; i < channels && i < 4; ++i) {
    // Written as a negated "within" so that NaN fails: a comparison with NaN is false, and
    // "greater than tolerance" would let it pass.
    if (!(std::fabs(actual[size_t(i)] - expected[size_t(i)]) <= tolerance)) {
      auto failure = ::testing::AssertionFailure() << "got (";
      for (int k = 0; k < channels; ++k) failure << (k ? ", " : "") << actual[size_t(k)];
      failure << "), expected (";
      for (int k = 0; k < channels; ++k) failure << (k ? ", " : "") << expected[size_t(k)];
      return failure << ") within " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

void ShaderProbeTest::SetUp() {
  GLTest::SetUp();
  // A fatal failure in the base set-up returns only from that function, so it has to be checked
  // before GL is used here.
  if (HasFatalFailure()) return;
  effect_ = std::make_unique<ZURO_Tessel>();
  ASSERT_TRUE(quad_.Initialise(false));
  // Parameter defaults go in first; a later SetUniform of the same name replaces the value.
  for (const auto& param : effect_->Params()) SetUniform(param->GetName(), param->GetValue());
  SetUniform("maxUV", 1.0f, 1.0f);
  SetUniform("fieldTexel", 1.0f / 8.0f, 1.0f / 8.0f);
  for (const char* sampler : kSamplers) SetUniformTexture(sampler, 1, 1, {0, 0, 0, 0});
}

void ShaderProbeTest::TearDown() {
  program_.FreeGLResources();
  quad_.Release();
  output_.Release();
  probeArgs_.Release();
  for (auto& texture : textures_) texture.second->target.Release();
  textures_.clear();
  effect_.reset();
}

::testing::AssertionResult ShaderProbeTest::Build(const std::string& effectSource,
                                                  const CompositionSwitches& switches) {
  // The source is composed first, which is where the built-ins are redirected, and then completed
  // by the effect. BuildComposed takes code that already went through the first step.
  const std::string fragment =
      effect_->BuildFragmentSource(ComposeEffectCode(effectSource, switches));
  if (!program_.Compile(effect_->VertexCode().c_str(), fragment.c_str()))
    return ::testing::AssertionFailure() << "the composed program does not compile or link";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShaderProbeTest::BuildComposed(const std::string& composedCode) {
  const std::string fragment = effect_->BuildFragmentSource(composedCode);
  if (!program_.Compile(effect_->VertexCode().c_str(), fragment.c_str()))
    return ::testing::AssertionFailure() << "the composed code does not compile or link";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShaderProbeTest::BuildTessel() {
  const std::string fragment = effect_->BuildFragmentSource(effect_->FragmentCode());
  if (!program_.Compile(effect_->VertexCode().c_str(), fragment.c_str()))
    return ::testing::AssertionFailure() << "the Tessel program does not compile or link";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShaderProbeTest::BuildProbe(const std::string& body) {
  return Build(std::string(kProbePrologue) + body + kProbeEpilogue);
}

std::vector<Rgba> ShaderProbeTest::RunProbe(const std::vector<ProbeCase>& cases) {
  const int count = int(cases.size());
  std::vector<Rgba> args(size_t(count) * 2);
  for (int i = 0; i < count; ++i) {
    args[size_t(i)] = cases[size_t(i)].a;
    // The second row starts after count texels: with three cases, a fills entries 0 to 2 and b
    // entries 3 to 5.
    args[size_t(count + i)] = cases[size_t(i)].b;
  }
  Upload(probeArgs_, count, 2, args);
  // Arguments are fetched texel by texel; filtering must not blend neighbouring cases.
  {
    ffglex::Scoped2DTextureBinding bind(probeArgs_.TextureId());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  const std::vector<float> pixels = Draw(count, 1);
  std::vector<Rgba> results(static_cast<size_t>(count));
  // Draw returns no pixels when it fails, so the bound on pixels leaves the results at their
  // initial values instead of reading past the end.
  for (size_t i = 0; i < results.size() && i * 4 + 3 < pixels.size(); ++i)
    results[i] = {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
  return results;
}

std::vector<float> ShaderProbeTest::Draw(int width, int height) {
  if (!program_.Ready()) {
    ADD_FAILURE() << "no program built";
    return {};
  }
  if (!output_.Created() || int(output_.Width()) != width || int(output_.Height()) != height) {
    output_.Release();
    if (!output_.Create(uint32_t(width), uint32_t(height), GL_RGBA32F)) {
      ADD_FAILURE() << "cannot create a " << width << "x" << height << " RGBA32F target";
      return {};
    }
  }
  {
    FullscreenPass pass(&output_, program_);
    // Grey rather than zero, so that a pixel the quad misses does not look like a correct zero
    // answer.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Only stores the value, so it must precede the loop that sends the uniforms. It also replaces
    // any resolution a test has set.
    SetUniform("resolution", float(width), float(height));
    for (const auto& uniform : uniforms_) {
      const std::vector<float>& v = uniform.second;
      // Entries hold one or two floats, as the two SetUniform overloads write them; a longer one
      // would need its own branch.
      if (v.size() == 1)
        program_.Set(uniform.first.c_str(), v[0]);
      else
        program_.Set(uniform.first.c_str(), v[0], v[1]);
    }
    for (const auto& texture : textures_)
      pass.BindTexture(GLuint(texture.second->unit), texture.first.c_str(),
                       texture.second->target.TextureId());
    // The argument texture exists only once RunProbe has run; tests that call Draw directly may
    // have none.
    if (probeArgs_.Created()) pass.BindTexture(kProbeArgsUnit, "probeArgs", probeArgs_.TextureId());
    pass.Draw(quad_);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  return ReadTextureRGBA32F(output_.TextureId(), width, height);
}

void ShaderProbeTest::SetUniform(const std::string& name, float x) { uniforms_[name] = {x}; }

void ShaderProbeTest::SetUniform(const std::string& name, float x, float y) {
  uniforms_[name] = {x, y};
}

void ShaderProbeTest::SetTexture(const std::string& sampler, int width, int height,
                                 const std::vector<Rgba>& texels) {
  auto& slot = textures_[sampler];
  if (!slot) {
    slot = std::make_unique<Texture>();
    // The lookup above has already added the entry, so the first name gets unit 0 and the sixth
    // unit 5. Entries stay until TearDown, which keeps the units distinct, and a sampler set again
    // keeps its unit.
    slot->unit = int(textures_.size()) - 1;
  }
  Upload(slot->target, width, height, texels);
}

// The wrap mode belongs to the current texture object, so set it after the last SetTexture that
// changes the size.
void ShaderProbeTest::SetTextureWrap(const std::string& sampler, GLenum wrap) {
  auto it = textures_.find(sampler);
  ASSERT_NE(it, textures_.end()) << sampler;
  ffglex::Scoped2DTextureBinding bind(it->second->target.TextureId());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
}

}  // namespace noxtest
