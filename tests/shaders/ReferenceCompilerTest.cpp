// Every program the plug-in builds, exactly as composed, passes the Khronos reference
// compiler as GLSL 4.10 core without an error or a warning: Mesa accepting a program
// says little of what another vendor's compiler accepts, and a program a driver
// refuses is an effect that does not start on a performer's machine.
//
// The programs are taken from the process-wide program cache after instances of every
// framework switch combination were set up and frames ran every route, every debris
// material, the reveal and every mask source.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EntryCall.h"
#include "FFGLTypes.h"
#include "GLTest.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "base/gl/ProgramCache.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "host/GLLoader.h"

namespace {

constexpr const char* kValidator = "/usr/bin/glslangValidator";

// A minimal effect body in the framework's vocabulary.
constexpr const char* kPlainBody =
    "void main()\n"
    "{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    fragColor = safePM(srcPM(uv));\n"
    "}\n";

// The same body with the word that makes the framework leave inertia to the effect.
constexpr const char* kOwnInertiaBody =
    "// reads its own inertia\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = i_uv / maxUV;\n"
    "    fragColor = safePM(srcPM(uv));\n"
    "}\n";

// An effect for one combination of the composition's switches.
class SwitchEffect : public FXBase {
 public:
  SwitchEffect(bool genericInertia, bool studio3D, bool motionReveal) {
    if (!motionReveal) AddParam(ffglqs::ParamRange::Create("Motion_Sens", 0.5f, {0.0f, 1.0f}));
    SetupEffect(genericInertia ? kPlainBody : kOwnInertiaBody, studio3D ? 1 : 0, 9, 0);
  }
};

// Sets every parameter through the host-facing setter, as the entry does, then GL.
bool SetUpLikeTheEntry(FXBase& effect) {
  for (uint32_t i = 0; i < effect.Params().size(); ++i)
    effect.SetFloatParameter(i, effect.GetFloatParameter(i));
  const ffgl::Viewport viewport{0, 0, 96, 54};
  return noxtest::AsEntryCall([&] { return effect.InitGL(&viewport); }) == FF_SUCCESS;
}

struct ValidatorRun {
  int exitCode;
  std::string output;
};

ValidatorRun Validate(const std::filesystem::path& file) {
  const std::string command = std::string(kValidator) + " '" + file.string() + "' 2>&1";
  ValidatorRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class ReferenceCompilerTest : public noxtest::GLTest {};

TEST_F(ReferenceCompilerTest, EveryComposedProgramPasses) {
  ASSERT_TRUE(std::filesystem::exists(kValidator)) << "glslang-tools is part of the set-up";
  ASSERT_TRUE(EnsureGLLoader());

  // Every combination of the composition's compile-time switches.
  std::vector<std::unique_ptr<SwitchEffect>> variants;
  for (int bits = 0; bits < 8; ++bits) {
    variants.push_back(std::make_unique<SwitchEffect>(bits & 1, bits & 2, bits & 4));
    ASSERT_TRUE(SetUpLikeTheEntry(*variants.back())) << "switch combination " << bits;
  }

  // Frames that build every program made on first use.
  ZURO_Tessel tessel;
  ASSERT_TRUE(SetUpLikeTheEntry(tessel));
  std::string error;
  std::vector<float> pixels(size_t(96) * 54 * 4, 0.5f);
  auto input = hostkit::InputTexture::FromFloat(96, 54, pixels.data(),
                                                hostkit::TextureFormat::kRGBA32F, &error);
  auto host = hostkit::OutputTarget::Create(96, 54, &error);
  ASSERT_TRUE(input && host) << error;
  auto index = [&](const char* name) {
    for (uint32_t i = 0; i < tessel.Params().size(); ++i)
      if (tessel.Params()[i]->GetName() == name) return i;
    ADD_FAILURE() << "no parameter " << name;
    return 0u;
  };
  double seconds = 0.0;
  auto frame = [&](std::vector<std::pair<const char*, float>> settings) {
    for (const auto& [name, value] : settings) tessel.SetFloatParameter(index(name), value);
    ffgl::TextureDesc desc = input->Desc();
    ffgl::TextureDesc* inputs[1] = {&desc};
    ffgl::ProcessOpenGLData data{1, inputs, host->fbo()};
    host->Bind();
    tessel.SetTime(seconds += 1.0 / 30.0);
    EXPECT_EQ(noxtest::AsEntryCall([&] { return tessel.ProcessOpenGL(&data); }), FF_SUCCESS);
  };
  frame({{"Render_Scale", 3.0f}, {"Motion_Mode", 1.0f}, {"Studio_3D", 1.0f}});
  frame({{"Render_Scale", 1.0f}, {"Mask_Source", 5.0f}});
  frame({{"Mask_Source", 3.0f}});
  for (float material = 2.0f; material <= 11.0f; material += 1.0f)
    frame({{"Material", material}, {"Debris", 1.0f}});

  const std::vector<program_cache::StageSources> programs = program_cache::LiveSources();
  ASSERT_GE(programs.size(), 30u) << "the frames did not build the programs they should";

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("nox-glslang-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::set<std::string> seen;
  int checked = 0;
  for (const program_cache::StageSources& program : programs) {
    const std::pair<const char*, const std::string*> stages[] = {
        {"vert", &program.vertex}, {"geom", &program.geometry}, {"frag", &program.fragment}};
    for (const auto& [stage, text] : stages) {
      if (text->empty() || !seen.insert(*text).second) continue;
      const std::filesystem::path file = dir / (std::to_string(checked++) + "." + stage);
      std::ofstream(file) << *text;
      const ValidatorRun run = Validate(file);
      const bool clean = run.exitCode == 0 && run.output.find("ERROR") == std::string::npos &&
                         run.output.find("WARNING") == std::string::npos;
      EXPECT_TRUE(clean) << file << ":\n" << run.output << "\n--- source ---\n" << *text;
    }
  }
  std::filesystem::remove_all(dir);
  EXPECT_GE(checked, 30);

  noxtest::AsEntryCall([&] { return tessel.DeInitGL(); });
  for (auto& v : variants) noxtest::AsEntryCall([&] { return v->DeInitGL(); });
}

}  // namespace
