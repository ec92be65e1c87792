// A host may load the plug-in, use it, unload it and load it again in one process,
// several times, with or without de-initialising first. Each load must start from
// fresh process-wide state (a GL loader start that failed under the previous load is
// tried again), each unload must really take the library out of the process, and
// nothing may pile up: no GL object, no heap in use once the driver has warmed up,
// and (checked by LeakSanitizer in sanitizer builds) no heap block that only an
// unloaded copy pointed to.
// Runs in a fresh process, since the test program's other tests keep the library
// loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// Declared by clang's allocator_interface.h, which GCC does not ship; both runtimes
// provide it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define NOX_WITH_ASAN 1
#endif

#include "ChildProcess.h"
#include "GLCensus.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "PixelChecks.h"
#include "PluginLibrary.h"
#include "ReliabilityHost.h"
#include "TestContext.h"

namespace reliability {
namespace {

// Heap in use climbs by 2 to 11 KB a cycle over the first twenty or so loads (the driver's
// caches filling as every new copy of the library compiles its programs again) and is all
// but flat after that. Past the warm-up it still sits on one of a few levels from cycle to
// cycle: single cycles drop by 3.5 MB when the driver frees a buffer and makes it again,
// and about half the cycles hold 215 KB more, by which shader variants the driver happened
// to compile (the debris draw skips its work only when the GPU's live count is in by
// then). A leak lifts every level. So growth is taken after a warm-up as the difference
// between the floors of the first and the last ten measured cycles (twenty apart), each
// floor the lowest cycle within 1 MB of that window's median, and must stay below
// kHeapGrowthBound: a leak of 1 KB a cycle fails. The median leaves out the 3.5 MB drops
// and the single cycles that end 8 to 10 MB higher (seen under the address sanitizer),
// which the next cycle gives back.
constexpr int kWarmUpCycles = 24;
constexpr int kMeasuredCycles = 30;
constexpr int kCycles = kWarmUpCycles + kMeasuredCycles;
constexpr int kWindow = 10;
constexpr size_t kDropSize = 1024 * 1024;
#ifdef NOX_WITH_ASAN
// With the sanitizer's allocator the heap keeps growing by 1040 bytes on two cycles of
// every three, all of it still reachable (LeakSanitizer, below, finds nothing): 7.2
// to 8.2 KB over eleven cycles in three runs, so about 14 KB over twenty. The bound leaves
// room for that; a leak of 1 KB a cycle (20 KB more) still goes over it.
constexpr long long kHeapGrowthBound = 24 * 1024;
#else
constexpr long long kHeapGrowthBound = 8 * 1024;
#endif
constexpr uint32_t kW = 64;
constexpr uint32_t kH = 36;

// Heap bytes in use, from the sanitizer's allocator when it owns the heap.
size_t HeapInUse() {
#ifdef NOX_WITH_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  // Blocks served from the arenas plus those big enough to get mappings of their own.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The lowest value within kDropSize below the median.
long long Floor(const std::vector<size_t>& values) {
  std::vector<size_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const size_t median = sorted[sorted.size() / 2];
  size_t floor = median;
  for (size_t v : values)
    if (v + kDropSize >= median) floor = std::min(floor, v);
  return static_cast<long long>(floor);
}

bool StillLoaded() {
  void* handle = dlopen(noxtest::PluginPath(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void* Handle(uint64_t answer) {
  return answer == ffgl::kFail ? nullptr : reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
}

// One load's worth of host work: instantiate, a frame on the scaled route and one on
// the debris route (both take pooled targets and lazily compiled programs),
// de-instantiate and, unless the host forgets to, de-initialise.
void UseOnce(const hostkit::PluginLibrary& plugin, const hostkit::OutputTarget& output,
             const hostkit::InputTexture& input, bool deInitialise) {
  const ffgl::PluginInfoBlock* info = plugin.Info();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->uniqueId, 4), "TQZX");
  ParameterTable table;
  std::string error;
  ASSERT_TRUE(table.Read(plugin, &error)) << error;
  void* instance = Handle(plugin.Instantiate(ffgl::Viewport{0, 0, kW, kH}));
  ASSERT_NE(instance, nullptr);
  const std::pair<const char*, float> frames[][2] = {
      {{"Render_Scale", 3.0f}, {"Material", 0.0f}},
      {{"Material", 2.0f}, {"Debris", 1.0f}},
  };
  double time = 1.0;
  for (const auto& settings : frames) {
    for (const auto& setting : settings) {
      EXPECT_EQ(plugin.SetParameter(instance, table.Index(setting.first), setting.second),
                ffgl::kSuccess);
    }
    EXPECT_EQ(plugin.SetTime(instance, time += 1.0 / 60.0), ffgl::kSuccess);
    ffgl::TextureDesc desc = input.Desc();
    ffgl::TextureDesc* inputs[1] = {&desc};
    output.Bind();
    EXPECT_EQ(plugin.ProcessOpenGL(instance, ffgl::ProcessOpenGLData{1, inputs, output.fbo()}),
              ffgl::kSuccess);
    EXPECT_EQ(TakeGLError(), 0u);
    noxtest::ExpectValidPremultiplied(output.ReadRGBA8(), int(kW));
  }
  EXPECT_EQ(plugin.DeInstantiate(instance), ffgl::kSuccess);
  if (deInitialise) {
    EXPECT_EQ(plugin.DeInitialise(), ffgl::kSuccess);
  }
}

TEST(LoadUnload, DISABLED_CyclesInFreshProcess) {
  ASSERT_TRUE(noxtest::InFreshChild()) << "runs only in a child of LoadUnload.Cycles";
  ASSERT_FALSE(StillLoaded());
  std::string error;

  // First load, without a GL context: the loader fails and that load remembers it.
  {
    std::shared_ptr<hostkit::PluginLibrary> plugin =
        hostkit::PluginLibrary::Load(noxtest::PluginPath(), &error);
    ASSERT_TRUE(plugin) << error;
    EXPECT_EQ(plugin->Instantiate(ffgl::Viewport{0, 0, kW, kH}), ffgl::kFail);
    EXPECT_EQ(plugin->Initialise(), ffgl::kSuccess);
    EXPECT_EQ(plugin->DeInitialise(), ffgl::kSuccess);
  }
  EXPECT_FALSE(StillLoaded()) << "unloading took the library out of the process";

  std::unique_ptr<hostkit::GLContext> context = NewCurrentContext(&error);
  ASSERT_TRUE(context) << error;
  const std::vector<uint8_t> picture = FigurePicture(int(kW), int(kH), 0);
  std::unique_ptr<hostkit::OutputTarget> output = hostkit::OutputTarget::Create(kW, kH, &error);
  std::unique_ptr<hostkit::InputTexture> input =
      hostkit::InputTexture::FromRGBA8(kW, kH, picture.data(), &error);
  ASSERT_TRUE(output && input) << error;
  const GLCensus baseline = GLCensus::Take();

  // Heap in use after each cycle past the warm-up.
  std::vector<size_t> heapAfter;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    SCOPED_TRACE("load " + std::to_string(cycle));
    {
      std::shared_ptr<hostkit::PluginLibrary> plugin =
          hostkit::PluginLibrary::Load(noxtest::PluginPath(), &error);
      ASSERT_TRUE(plugin) << error;
      // Succeeds only because the failed loader start belonged to an earlier load.
      // Every other load is unloaded with its prototype still alive, as hosts that
      // skip de-initialisation do.
      UseOnce(*plugin, *output, *input, cycle % 2 == 1);
    }
    EXPECT_FALSE(StillLoaded());
    const GLCensus left = GLCensus::Take().Since(baseline);
    EXPECT_EQ(left.Total(), 0u) << left.Describe();
    const size_t heap = HeapInUse();
    if (cycle > kWarmUpCycles) heapAfter.push_back(heap);
    std::printf("load/unload: cycle %d: %zu GL objects left, heap in use %zu bytes\n", cycle,
                left.Total(), heap);
  }
  ASSERT_EQ(heapAfter.size(), size_t(kMeasuredCycles));
  const long long growth = Floor({heapAfter.end() - kWindow, heapAfter.end()}) -
                           Floor({heapAfter.begin(), heapAfter.begin() + kWindow});
  std::printf("load/unload: heap growth over cycles %d-%d (floors of %d): %lld bytes\n",
              kWarmUpCycles + 1, kCycles, kWindow, growth);
  EXPECT_LT(growth, kHeapGrowthBound)
      << "heap in use grows by " << growth << " bytes over " << kMeasuredCycles - kWindow
      << " load/unload cycles after " << kWarmUpCycles << " to warm up";
  output.reset();
  input.reset();
#ifdef NOX_WITH_ASAN
  // Blocks only an unloaded copy of the library pointed to are unreachable now.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

TEST(LoadUnload, Cycles) {
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("LoadUnload.DISABLED_CyclesInFreshProcess");
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
  // The child's figures, for the log.
  size_t start = 0;
  while ((start = child.output.find("load/unload:", start)) != std::string::npos) {
    const size_t end = child.output.find('\n', start);
    std::printf("%s\n", child.output.substr(start, end - start).c_str());
    start = end;
  }
}

}  // namespace
}  // namespace reliability
