// The person network's cost on this machine, in copy passes of 480x270 (the mask
// field's size) timed in the same run: the whole inference, and per kind of pass with
// the texels it writes and the multiply-adds it does, so a pass far off its share of
// the work stands out. Usage: person_bench [runs] (default 5; the median is shown).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EmbeddedGlsl.h"
#include "HeadlessGL.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/RenderTarget.h"
#include "base/gl/ScreenQuad.h"
#include "base/gl/ShaderProgram.h"
#include "person/PersonNetwork.h"
#include "pipeline/FullscreenPass.h"

namespace {

// Seconds on a steady clock, which clock adjustments cannot move backwards; only differences
// between two calls mean anything.
double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Returns the exit code instead of exiting, so that main can leave with `return Fail(...)` and its
// locals are still destroyed.
int Fail(const std::string& why) {
  std::fprintf(stderr, "person_bench: %s\n", why.c_str());
  return 1;
}

// Takes the list by value, so sorting leaves the caller's samples in run order. The list must not
// be empty. An even count gives the upper of the two middle values: 5 runs make 10 copy timings,
// and v[5], the sixth smallest, is taken.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const char* KindName(person::PassKind k) {
  switch (k) {
    case person::PassKind::Input:
      return "input";
    case person::PassKind::Conv:
      return "conv";
    case person::PassKind::Depthwise:
      return "depthwise";
    case person::PassKind::Add:
      return "add";
    case person::PassKind::Pad:
      return "pad";
    case person::PassKind::MaxPool:
      return "max pool";
    case person::PassKind::Resize:
      return "resize";
    case person::PassKind::Logistic:
      return "logistic";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number; the floor of 1 keeps at least one sample for
  // Median.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::string error;
  auto context = hostkit::GLContext::Create(&error);
  if (!context || !context->MakeCurrent(&error)) return Fail(error);
  const ffglex::HostStateKeeper keeper;

  RenderTarget crop, copyTarget, copySource;
  if (!crop.Create(256, 256, GL_RGBA8) || !copyTarget.Create(480, 270, GL_RGBA8) ||
      !copySource.Create(480, 270, GL_RGBA8))
    return Fail("targets");
  ScreenQuad quad;
  ShaderProgram copy;
  if (!quad.Initialise() ||
      !copy.Compile(glsl::pipeline_passthrough_vert,
                    ("#version 410 core\nuniform sampler2D src;\nin vec2 uv;\n"
                     "out vec4 c;\nvoid main() { c = texture(src, uv); }\n")))
    return Fail("copy pass");
  person::PersonNetwork net;
  if (!net.Create(error)) return Fail(error);
  const person::NetworkPlan& plan = net.Plan();

  const auto copyMs = [&] {
    // Waits for work already queued, which would otherwise be charged to the copy.
    glFinish();
    const double t0 = Seconds();
    {
      // The pass object's scope closes before the second glFinish, so its clean-up counts as part
      // of the copy.
      FullscreenPass pass(&copyTarget, copy);
      pass.BindTexture(0, "src", copySource.TextureId());
      pass.Draw(quad);
    }
    glFinish();
    return 1000.0 * (Seconds() - t0);
  };

  net.Run(crop.TextureId());  // the first run compiles what the driver defers
  std::vector<double> whole, copies;
  std::vector<std::vector<double>> perPass(plan.passes.size());
  for (int r = 0; r < runs; ++r) {
    // One copy before the whole inference and one after it, so the yardstick sees the load on both
    // sides.
    copies.push_back(copyMs());
    glFinish();
    double t0 = Seconds();
    net.Run(crop.TextureId());
    glFinish();
    whole.push_back(1000.0 * (Seconds() - t0));
    copies.push_back(copyMs());
    // Each pass alone, finished before and after.
    glFinish();
    t0 = Seconds();
    // The callback has to come after each pass with that pass's index in the plan. Each finish
    // ends one interval and starts the next through t0: finishes at 2 and 5 ms after the start
    // give passes of 2 and 3 ms.
    net.Run(crop.TextureId(), [&](size_t k) {
      glFinish();
      const double t1 = Seconds();
      perPass[k].push_back(1000.0 * (t1 - t0));
      t0 = t1;
    });
  }
  const double copy1 = Median(copies);
  std::printf(
      "person network, %d runs (median), %zu passes, %.1f M multiply-adds, nproc-sized llvmpipe\n",
      runs, plan.passes.size(), plan.MultiplyAdds() / 1e6);
  std::printf("  copy pass 480x270: %.3f ms\n", copy1);
  std::printf("  whole inference: %.2f ms = %.1f copy passes\n", Median(whole),
              Median(whole) / copy1);
  std::printf("  memory: activations %.2f MB, weight table %.2f MB (shared per context)\n",
              net.ActivationBytes() / 1048576.0, net.WeightBytes() / 1048576.0);
  struct Sum {
    int passes = 0;
    double ms = 0, texels = 0, macs = 0;
  };
  std::map<std::string, Sum> kinds;
  for (size_t k = 0; k < plan.passes.size(); ++k) {
    const person::NetworkPass& p = plan.passes[k];
    // Passes are grouped by printed name, so two kinds given the same name would be merged.
    Sum& s = kinds[KindName(p.kind)];
    ++s.passes;
    // Adds up the medians of the single passes, not the median of per-run sums.
    s.ms += Median(perPass[k]);
    s.texels += double(p.out.TextureWidth()) * p.out.TextureHeight();
    s.macs += double(p.multiplyAdds);
  }
  std::printf(
      "  per kind (passes alone; the sum exceeds the whole by the finishes between them):\n");
  // Texels are divided by the copy target's 480 x 270 = 129,600, which must follow any change of
  // that size: a 256 x 256 output is 65,536 texels, about 0.5 copies.
  for (const auto& [name, s] : kinds)
    std::printf(
        "    %-10s %3d passes %8.2f ms = %6.1f copies, %7.2f M texels written (%5.1f copies' "
        "worth), %7.1f M MACs\n",
        name.c_str(), s.passes, s.ms, s.ms / copy1, s.texels / 1e6, s.texels / (480.0 * 270.0),
        s.macs / 1e6);
  // GL objects are released by hand while the context still exists.
  net.Release();
  quad.Release();
  copy.FreeGLResources();
  crop.Release();
  copyTarget.Release();
  copySource.Release();
  return 0;
}
