// libFuzzer target: every input is a sequence of host calls of the plug-in entry
// (see EntryProgram.h), run in a real headless GL context against the plug-in code
// linked into this binary. A crash, a sanitizer report or a broken host-state
// invariant ends the run with the input saved.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EntryProgram.h"
#include "HeadlessGL.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "host/PlugMain.h"

namespace {

struct Host {
  std::unique_ptr<hostkit::GLContext> context;
  std::unique_ptr<hostkit::OutputTarget> output;
  std::unique_ptr<hostkit::OutputTarget> readTarget;
  std::unique_ptr<hostkit::InputTexture> input;
  entryfuzz::Environment env;
  entryfuzz::Tally tally;
};

Host* gHost = nullptr;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "entry fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Process-wide and kept for the whole run: a context and the host's own resources.
  gHost = new Host();
  std::string error;
  gHost->context = hostkit::GLContext::Create(&error);
  if (!gHost->context || !gHost->context->MakeCurrent(&error)) Fail("no GL context: " + error);
  gHost->output = hostkit::OutputTarget::Create(48, 32, &error);
  gHost->readTarget = hostkit::OutputTarget::Create(4, 4, &error);
  std::vector<uint8_t> picture(size_t(40) * 24 * 4);
  for (size_t i = 0; i < picture.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>((i * 7) % 256);
    picture[i] = static_cast<uint8_t>(a / 2);
    picture[i + 1] = static_cast<uint8_t>(a / 3);
    picture[i + 2] = a;
    picture[i + 3] = a;
  }
  gHost->input = hostkit::InputTexture::FromRGBA8(40, 24, picture.data(), &error, 64, 32);
  if (!gHost->output || !gHost->readTarget || !gHost->input) Fail("host resources: " + error);
  gHost->env.entry = DispatchPlugMain;
  gHost->env.outputFbo = gHost->output->fbo();
  gHost->env.readFbo = gHost->readTarget->fbo();
  gHost->env.outputWidth = gHost->output->width();
  gHost->env.outputHeight = gHost->output->height();
  gHost->env.input = gHost->input->Desc();
  gHost->env.violation = Fail;
  std::atexit([] {
    std::fprintf(stderr, "entry fuzz: %llu calls, %llu frames, %llu instances created\n",
                 static_cast<unsigned long long>(gHost->tally.calls),
                 static_cast<unsigned long long>(gHost->tally.frames),
                 static_cast<unsigned long long>(gHost->tally.instantiations));
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  entryfuzz::Program program(gHost->env, entryfuzz::Limits{}, &gHost->tally);
  program.Run(data, size);
  return 0;
}
