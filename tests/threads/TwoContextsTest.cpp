// A host with two outputs (or a preview thread) renders two contexts on two threads at
// the same time, one instance in each. Everything the plug-in shares across instances
// (the program cache, the target and debris-layer pools, the open frame's record, the
// prototype, the loader, the diagnostics) must keep them apart: each instance renders,
// frame for frame, what it renders alone. This program also runs under
// ThreadSanitizer in the reliability stage.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FFGLTypes.h"
#include "HeadlessGL.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "TestContext.h"

namespace {

constexpr uint32_t kDebris = 14;
constexpr uint32_t kMaterial = 17;
constexpr uint32_t kMotionMode = 9;
constexpr uint32_t kStudio3D = 13;
constexpr int kFrames = 30;

struct Job {
  const char* name;
  uint32_t width;
  uint32_t height;
  std::vector<std::pair<uint32_t, float>> settings;
};

const Job kJobs[2] = {
    {"Sparks 256x144 with the reveal", 256, 144, {{kMaterial, 9}, {kDebris, 1}, {kMotionMode, 1}}},
    {"Digital 192x108 with Studio 3D", 192, 108, {{kMaterial, 11}, {kDebris, 1}, {kStudio3D, 1}}},
};

// A keyed disc crossing the picture: a moving outline for the debris and the reveal.
std::vector<float> DiscFrame(uint32_t width, uint32_t height, int frame) {
  std::vector<float> rgba(size_t(width) * height * 4, 0.0f);
  const float cx = width * (0.25f + 0.02f * frame);
  const float cy = height * 0.5f;
  const float r = height * 0.3f;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      const float a = std::clamp(r - d, 0.0f, 1.0f);
      float* p = &rgba[(size_t(y) * width + x) * 4];
      p[0] = 0.9f * a * (float(x) / width);
      p[1] = 0.6f * a;
      p[2] = 0.3f * a * (float(y) / height);
      p[3] = a;
    }
  }
  return rgba;
}

// One instance in a context of its own on the calling thread: the frames it draws, or
// an empty list with the reason in *error.
std::vector<std::vector<uint8_t>> Render(const Job& job,
                                         const std::shared_ptr<hostkit::PluginLibrary>& plugin,
                                         std::string* error) {
  std::vector<std::vector<uint8_t>> frames;
  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(error);
  if (!context || !context->MakeCurrent(error)) return frames;
  {
    auto instance =
        hostkit::PluginInstance::Create(plugin, ffgl::Viewport{0, 0, job.width, job.height}, error);
    auto host = hostkit::OutputTarget::Create(job.width, job.height, error);
    if (!instance || !host) return frames;
    for (const auto& [index, value] : job.settings) instance->SetParameter(index, value);
    for (int i = 0; i < kFrames; ++i) {
      const std::vector<float> picture = DiscFrame(job.width, job.height, i);
      auto input = hostkit::InputTexture::FromFloat(job.width, job.height, picture.data(),
                                                    hostkit::TextureFormat::kRGBA32F, error);
      if (!input) return {};
      instance->SetTime(i / 30.0);
      host->Clear(0.0f, 0.0f, 0.0f, 0.0f);
      host->Bind();
      const hostkit::Status status = instance->ProcessFrame(input->Desc(), host->fbo());
      if (!status.ok()) {
        *error = status.message();
        return {};
      }
      frames.push_back(host->ReadRGBA8());
    }
    instance->DeInstantiate();
  }
  hostkit::GLContext::ReleaseCurrent();
  return frames;
}

TEST(TwoContexts, EachInstanceRendersWhatItRendersAlone) {
  // The frame clock follows the host's time, so a frame is the same on every run.
  setenv("FX_DEMO_CLOCK", "1", 1);
  std::string error;
  std::shared_ptr<hostkit::PluginLibrary> plugin = noxtest::SharedPlugin(&error);
  ASSERT_TRUE(plugin) << error;

  std::vector<std::vector<uint8_t>> alone[2];
  for (int j = 0; j < 2; ++j) {
    std::string jobError;
    // On a thread of its own, as in the rounds below.
    std::thread([&] { alone[j] = Render(kJobs[j], plugin, &jobError); }).join();
    ASSERT_EQ(alone[j].size(), size_t(kFrames)) << kJobs[j].name << ": " << jobError;
  }

  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::vector<uint8_t>> together[2];
    std::string errors[2];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int j = 0; j < 2; ++j) {
      threads.emplace_back([&, j] {
        // Both start together, so their set-up and frames overlap.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        together[j] = Render(kJobs[j], plugin, &errors[j]);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int j = 0; j < 2; ++j) {
      ASSERT_EQ(together[j].size(), size_t(kFrames)) << kJobs[j].name << ": " << errors[j];
      for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(together[j][size_t(i)] == alone[j][size_t(i)])
            << kJobs[j].name << ", frame " << i << " differs from the same frame rendered alone";
    }
  }
}

}  // namespace
