// A long run of frames the way a busy, careless host produces them: parameters thrown
// around (out of range, NaN, infinite), viewports resized and reshaped, one instance
// drawn at two sizes on alternate frames, render-scale and route switches, host time
// that starts as garbage and later jumps backwards, 60 and 144 frames per second, bar
// phase jumps, instances created and destroyed between frames in random order, two
// instances sharing a GL context and one in a context of its own.
//
// After every frame the output is valid premultiplied colour, the host's GL state is
// back and no GL error is pending; the GL objects alive stay under a per-instance
// bound; and once every instance is gone and the plug-in de-initialised, not one
// object the plug-in created is left in either context.
//
// NOX_SOAK_FRAMES=<n> turns the run into a soak of n frames; NOX_RELIABILITY_SEED
// replays a run.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GLCensus.h"
#include "HostGLState.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "PluginInstance.h"
#include "ReliabilityHost.h"
#include "TestContext.h"

namespace reliability {
namespace {

constexpr long kCIFrames = 300;
constexpr uint64_t kDefaultSeed = 0x4e6f7854657373ull;

// Ceilings for what one live instance may hold, and for what all of them share
// (programs, pooled targets): above what a correct plug-in uses, far below what a
// per-frame or per-resize leak reaches within a run. An instance with debris, reveal and
// a few materials drawn holds about 86: some 30 textures and 35 frame buffers (field,
// stabiliser, reveal and debris state), 13 programs (the debris draw has a variant per
// shape drawn, for the floor band and the rest), 5 samplers and a quad.
constexpr size_t kObjectsPerInstance = 96;
constexpr size_t kSharedObjects = 64;
// The field set of a 5:6 report is the largest an instance here needs: 480 x 576
// texels in four full-float targets (smoothed mask and motion trail, two each) and
// nine half-float ones, about 38 MB.
constexpr uint64_t kBytesPerInstance = 48ull << 20;

struct Size {
  uint32_t width;
  uint32_t height;
};

// Output sizes the host draws into; every instance is drawn at two of them in turn.
const std::vector<Size> kOutputSizes = {{64, 36}, {48, 48}, {96, 40}, {32, 72}, {80, 45}};
// Viewports a host reports at instantiation and resize; deliberately not always the
// size it then draws at. (The field height follows the reported aspect, so tall
// reports make large and slow fields: the tallest here is 5:6.)
const std::vector<Size> kReportedSizes = {{64, 36}, {48, 48},     {96, 40},  {40, 48},
                                          {80, 45}, {1920, 1080}, {200, 20}, {30, 20}};

constexpr uint32_t kInputWidth = 40;
constexpr uint32_t kInputHeight = 30;

// One GL context with the host's own resources in it.
struct Side {
  std::unique_ptr<hostkit::GLContext> context;
  std::vector<std::unique_ptr<hostkit::OutputTarget>> outputs;
  std::unique_ptr<hostkit::InputTexture> input;
  GLCensus baseline;
  size_t peakObjects = 0;
  uint64_t peakBytes = 0;
  int cap = 0;  // most instances alive at once here
};

struct Live {
  std::unique_ptr<hostkit::PluginInstance> instance;
  size_t side = 0;
  size_t outputs[2] = {0, 0};
  int frames = 0;
  double time = 0.0;
  double fps = 60.0;
  float bpm = 120.0f;
  float phase = 0.0f;
};

struct Tally {
  long frames = 0;
  long created = 0;
  long destroyed = 0;
  long parameterChanges = 0;
  long resizes = 0;
  long timeJumps = 0;
};

class Stress {
 public:
  explicit Stress(uint64_t seed) : random_(seed) {}
  // Whatever a failed run left is released in its own context.
  ~Stress() {
    for (auto& live : lives_) {
      if (sides_[live->side].context->MakeCurrent()) live->instance.reset();
    }
    for (Side& side : sides_) {
      if (!side.context->MakeCurrent()) continue;
      side.outputs.clear();
      side.input.reset();
    }
  }
  Stress(const Stress&) = delete;
  Stress& operator=(const Stress&) = delete;

  bool Start(std::string* error) {
    plugin_ = noxtest::SharedPlugin(error);
    if (!plugin_ || !table_.Read(*plugin_, error)) return false;
    for (int cap : {3, 2}) {
      Side side;
      side.cap = cap;
      side.context = NewCurrentContext(error);
      if (!side.context) return false;
      for (const Size& size : kOutputSizes) {
        side.outputs.push_back(hostkit::OutputTarget::Create(size.width, size.height, error));
        if (!side.outputs.back()) return false;
      }
      const std::vector<uint8_t> picture = FigurePicture(kInputWidth, kInputHeight, 0);
      // A picture in the lower-left part of a larger allocation, as many hosts send it.
      side.input = hostkit::InputTexture::FromRGBA8(kInputWidth, kInputHeight, picture.data(),
                                                    error, 64, 32);
      if (!side.input) return false;
      side.baseline = GLCensus::Take();
      sides_.push_back(std::move(side));
    }
    // Two instances in the first context, one in the second.
    return Create(0) && Create(0) && Create(1);
  }

  void Run(long frames) {
    size_t next = 0;
    for (long f = 0; f < frames && !::testing::Test::HasFatalFailure(); ++f) {
      BetweenFrames();
      if (lives_.empty() && !Create(random_.Below(2))) return;
      next %= lives_.size();
      Frame(*lives_[next]);
      ++next;
    }
  }

  // Destroys what is left in random order, de-initialises, and checks every context
  // is back to the objects the host itself made.
  void Finish() {
    while (!lives_.empty()) Destroy(random_.Below(static_cast<uint32_t>(lives_.size())));
    EXPECT_EQ(plugin_->DeInitialise(), ffgl::kSuccess);
    for (size_t s = 0; s < sides_.size(); ++s) {
      Side& side = sides_[s];
      ASSERT_TRUE(side.context->MakeCurrent());
      EXPECT_EQ(TakeGLError(), 0u);
      const GLCensus left = GLCensus::Take().Since(side.baseline);
      leftObjects_ += left.Total();
      leftBytes_ += left.TextureBytes();
      EXPECT_EQ(left.Total(), 0u) << "context " << s << " keeps " << left.Describe();
      side.outputs.clear();
      side.input.reset();
    }
  }

  void Report(double seconds) const {
    std::printf(
        "stress: %ld frames in %.1f s, %ld instances created and %ld destroyed, %ld parameter "
        "changes, %ld resizes, %ld time jumps\n",
        tally_.frames, seconds, tally_.created, tally_.destroyed, tally_.parameterChanges,
        tally_.resizes, tally_.timeJumps);
    for (size_t s = 0; s < sides_.size(); ++s) {
      std::printf("stress: context %zu peak %zu plug-in GL objects, %.2f MB of textures\n", s,
                  sides_[s].peakObjects, double(sides_[s].peakBytes) / (1 << 20));
    }
    std::printf("stress: left after de-initialisation: %zu GL objects, %llu bytes\n", leftObjects_,
                static_cast<unsigned long long>(leftBytes_));
  }

  Tally tally() const { return tally_; }

 private:
  size_t LivesOn(size_t side) const {
    return static_cast<size_t>(std::count_if(lives_.begin(), lives_.end(),
                                             [side](const auto& l) { return l->side == side; }));
  }

  bool Create(size_t side) {
    if (LivesOn(side) >= size_t(sides_[side].cap)) return true;
    if (!sides_[side].context->MakeCurrent()) return false;
    const Size reported = random_.Pick(kReportedSizes);
    std::string error;
    auto live = std::make_unique<Live>();
    live->instance = hostkit::PluginInstance::Create(
        plugin_, ffgl::Viewport{0, 0, reported.width, reported.height}, &error);
    EXPECT_TRUE(live->instance) << error;
    if (!live->instance) return false;
    live->side = side;
    live->outputs[0] = random_.Below(static_cast<uint32_t>(kOutputSizes.size()));
    live->outputs[1] = random_.Below(static_cast<uint32_t>(kOutputSizes.size()));
    live->fps = random_.Chance(0.5) ? 60.0 : 144.0;
    live->time = random_.Uniform(0.0f, 1000.0f);
    // The position in the list is random, so frames and destruction mix the order.
    lives_.insert(lives_.begin() + random_.Below(static_cast<uint32_t>(lives_.size() + 1)),
                  std::move(live));
    ++tally_.created;
    EXPECT_EQ(TakeGLError(), 0u) << "after instantiation";
    return true;
  }

  void Destroy(size_t index) {
    Live& live = *lives_[index];
    ASSERT_TRUE(sides_[live.side].context->MakeCurrent());
    const hostkit::Status status = live.instance->DeInstantiate();
    EXPECT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(TakeGLError(), 0u) << "after de-instantiation";
    lives_.erase(lives_.begin() + static_cast<long>(index));
    ++tally_.destroyed;
  }

  Live& AnyLive() { return *lives_[random_.Below(static_cast<uint32_t>(lives_.size()))]; }

  void ChangeParameter(Live& live, const std::string& name, float value) {
    const hostkit::Status status = live.instance->SetParameter(table_.Index(name), value);
    EXPECT_TRUE(status.ok()) << status.message();
    ++tally_.parameterChanges;
  }

  void BetweenFrames() {
    if (random_.Chance(0.05)) Create(random_.Below(2));
    if (!lives_.empty() && random_.Chance(0.04)) {
      Destroy(random_.Below(static_cast<uint32_t>(lives_.size())));
    }
    if (lives_.empty()) return;

    if (random_.Chance(0.35)) {
      Live& live = AnyLive();
      for (uint32_t n = 1 + random_.Below(4); n > 0; --n) {
        const auto& record = random_.Pick(table_.records());
        ChangeParameter(live, record.name, HostileValue(random_, record));
      }
    }
    // The switches that change the route get turns of their own, with valid values
    // most of the time, so that every route is visited often.
    if (random_.Chance(0.12)) {
      ChangeParameter(AnyLive(), "Render_Scale", float(random_.Below(4)));
    }
    if (random_.Chance(0.06)) {
      Live& live = AnyLive();
      ChangeParameter(live, "Material", float(random_.Below(12)));
      ChangeParameter(live, "Debris", random_.Uniform(0.0f, 1.0f));
    }
    if (random_.Chance(0.06)) ChangeParameter(AnyLive(), "Motion_Mode", float(random_.Below(2)));
    if (random_.Chance(0.04)) ChangeParameter(AnyLive(), "Scope", float(random_.Below(2)));
    if (random_.Chance(0.06)) {
      Live& live = AnyLive();
      const Size size = random_.Pick(kReportedSizes);
      const hostkit::Status status =
          live.instance->Resize(ffgl::Viewport{0, 0, size.width, size.height});
      EXPECT_TRUE(status.ok()) << status.message();
      ++tally_.resizes;
    }
    if (random_.Chance(0.05)) {
      Live& live = AnyLive();
      live.outputs[random_.Below(2)] = random_.Below(static_cast<uint32_t>(kOutputSizes.size()));
    }
    if (random_.Chance(0.03)) {
      Live& live = AnyLive();
      live.fps = live.fps == 60.0 ? 144.0 : 60.0;
    }
    if (random_.Chance(0.03)) {
      AnyLive().time -= random_.Uniform(0.05f, 60.0f);
      ++tally_.timeJumps;
    }
    if (random_.Chance(0.05)) AnyLive().phase = random_.Uniform(0.0f, 1.0f);
  }

  void UpdateInput(const Side& side, int step) {
    const std::vector<uint8_t> picture = FigurePicture(kInputWidth, kInputHeight, step);
    GLint previousTexture = 0, previousAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glBindTexture(GL_TEXTURE_2D, side.input->id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kInputWidth, kInputHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  }

  void SendClock(Live& live) {
    // The first frames of every instance get a time no host should send.
    if (live.frames < 3) {
      EXPECT_TRUE(live.instance->SetTime(GarbageTime(random_)).ok());
    } else {
      live.time += 1.0 / live.fps;
      EXPECT_TRUE(live.instance->SetTime(live.time).ok());
    }
    live.phase += float(live.bpm / 60.0 / live.fps / 4.0);
    if (live.phase >= 1.0f) live.phase -= 1.0f;
    const bool garbage = random_.Chance(0.03);
    EXPECT_TRUE(live.instance
                    ->SetBeatInfo(garbage ? GarbageFloat(random_) : live.bpm,
                                  garbage ? GarbageFloat(random_) : live.phase)
                    .ok());
  }

  void Frame(Live& live) {
    Side& side = sides_[live.side];
    ASSERT_TRUE(side.context->MakeCurrent());
    SendClock(live);
    UpdateInput(side, int(tally_.frames));
    const hostkit::OutputTarget& out = *side.outputs[live.outputs[live.frames % 2]];
    out.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    out.Bind();
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    ASSERT_EQ(TakeGLError(), 0u) << "the host's own preparation";

    const noxtest::HostGLState before = noxtest::HostGLState::Capture();
    const hostkit::Status status = live.instance->ProcessFrame(side.input->Desc(), out.fbo());
    const noxtest::HostGLState after = noxtest::HostGLState::Capture();
    const std::string where = "frame " + std::to_string(tally_.frames) + " at " +
                              std::to_string(out.width()) + "x" + std::to_string(out.height());
    EXPECT_TRUE(status.ok()) << where << ": " << status.message();
    EXPECT_TRUE(noxtest::HostStateRestored(before, after)) << where;
    const std::vector<uint8_t> pixels = out.ReadRGBA8();
    noxtest::ExpectValidPremultiplied(pixels, int(out.width()), where);
    ++live.frames;
    ++tally_.frames;

    const GLCensus alive = GLCensus::Take().Since(side.baseline);
    const uint64_t bytes = alive.TextureBytes();
    side.peakObjects = std::max(side.peakObjects, alive.Total());
    side.peakBytes = std::max(side.peakBytes, bytes);
    const size_t instances = LivesOn(live.side);
    EXPECT_LE(alive.Total(), kSharedObjects + kObjectsPerInstance * instances)
        << where << " with " << instances << " instances: " << alive.Describe();
    EXPECT_LE(bytes, kBytesPerInstance * instances) << where;
  }

  Random random_;
  std::shared_ptr<hostkit::PluginLibrary> plugin_;
  ParameterTable table_;
  std::vector<Side> sides_;
  std::vector<std::unique_ptr<Live>> lives_;
  Tally tally_;
  size_t leftObjects_ = 0;
  uint64_t leftBytes_ = 0;
};

TEST(Stress, HostileHostFramesLeaveNothingBehind) {
  const long frames = EnvironmentCount("NOX_SOAK_FRAMES", kCIFrames);
  const uint64_t seed = Random::SeedFromEnvironment(kDefaultSeed);
  SCOPED_TRACE("NOX_RELIABILITY_SEED=" + std::to_string(seed));
  const auto start = std::chrono::steady_clock::now();

  Stress stress(seed);
  std::string error;
  ASSERT_TRUE(stress.Start(&error)) << error;
  stress.Run(frames);
  stress.Finish();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stress.Report(seconds);
  EXPECT_EQ(stress.tally().frames, frames);
  EXPECT_GT(stress.tally().created, 3) << "instances were created between frames";
  EXPECT_GT(stress.tally().destroyed, 3) << "instances were destroyed between frames";
}

}  // namespace
}  // namespace reliability
