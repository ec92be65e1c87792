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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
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

// What the heap check measures is the heap in use after each unload, once past a
// warm-up, as the difference between the medians of the first and the last ten measured
// cycles (twenty apart); it must stay below kHeapGrowthBound, and a leak of 1 KB a cycle
// must go over it (the second case of the test, a host that keeps 1 KB a cycle, proves
// the check sees one).
//
// The child gives the driver a settled heap to measure against, whatever the machine:
// - LP_NUM_THREADS=0: the driver rasterises on the calling thread. With its thread per
//   core, what those threads still hold when a cycle ends depends on timing: the heap
//   sits on levels 220 KB apart from cycle to cycle, and single cycles or runs of them
//   end 3 to 20 MB higher or lower (read as 230 KB and 3.5 MB of "growth" on 15 loaded
//   cores).
// - a shader cache of its own, empty at the start: the first load compiles and stores
//   every program, the others find them. With the user's cache (15 MB here) the heap
//   climbs by 2 to 11 KB a cycle over the first twenty loads.
// - no per-thread caches in glibc's allocator: the blocks a thread keeps back for its
//   next allocations count as in use, and how many each thread keeps depends on timing
//   (5 KB more over the first fourteen cycles, pinned to two cores).
// With all three the heap in use is the same to within 300 bytes from the second cycle
// on, on 2 or 15 cores, loaded or not (the sanitizer's steps, below, aside).
constexpr int kWarmUpCycles = 6;
constexpr int kMeasuredCycles = 30;
constexpr int kCycles = kWarmUpCycles + kMeasuredCycles;
constexpr int kWindow = 10;
#ifdef NOX_WITH_ASAN
// Under the address sanitizer the heap grows by 1040 bytes on about two cycles of three,
// none of it ours: the sanitizer's __cxa_atexit wrapper registers an exit handler of its
// own, with no library, after each one a library registers. Unloading runs and frees the
// library's handlers but never the sanitizer's, and glibc reuses a freed slot only above
// the last one in use, so each load's static destructors cost new 32-slot blocks (1040
// bytes) of the exit list. That is about 14 KB over twenty cycles; a leak of 1 KB a cycle
// (20 KB more) still goes over the bound.
constexpr long long kHeapGrowthBound = 24 * 1024;
#else
constexpr long long kHeapGrowthBound = 8 * 1024;
#endif
// Set in the child's environment: bytes the host itself keeps on every cycle.
constexpr const char* kHostLeakVariable = "NOX_TEST_HOST_LEAK_BYTES";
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

long long Median(std::vector<size_t> values) {
  std::sort(values.begin(), values.end());
  return static_cast<long long>(values[values.size() / 2]);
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
  ASSERT_TRUE(noxtest::InFreshChild()) << "runs only in a child of LoadUnloadCycles";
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

  // What the host keeps on every cycle (a leak of the host's own, when the test asks
  // for one), handed back only after the last measurement.
  const long hostLeak = EnvironmentCount(kHostLeakVariable, 0);
  std::vector<std::unique_ptr<char[]>> keptByHost;
  keptByHost.reserve(kCycles);

  // Heap in use after each cycle past the warm-up.
  std::vector<size_t> heapAfter;
  heapAfter.reserve(kMeasuredCycles);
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
      if (hostLeak > 0) {
        keptByHost.emplace_back(new char[size_t(hostLeak)]);
        std::memset(keptByHost.back().get(), 0x5a, size_t(hostLeak));
      }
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
  const long long growth = Median({heapAfter.end() - kWindow, heapAfter.end()}) -
                           Median({heapAfter.begin(), heapAfter.begin() + kWindow});
  // Read by the parent, which judges it.
  std::printf("load/unload: heap growth over cycles %d-%d (medians of %d): %lld bytes\n",
              kWarmUpCycles + 1, kCycles, kWindow, growth);
  keptByHost.clear();
  output.reset();
  input.reset();
#ifdef NOX_WITH_ASAN
  // Blocks only an unloaded copy of the library pointed to are unreachable now.
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the leak report above";
#endif
}

// Heap growth the child reported; false when it reported none.
bool ReportedGrowth(const std::string& output, long long* growth) {
  const std::string label = "load/unload: heap growth";
  const size_t line = output.find(label);
  if (line == std::string::npos) return false;
  const size_t colon = output.find("): ", line);
  if (colon == std::string::npos) return false;
  return std::sscanf(output.c_str() + colon + 3, "%lld bytes", growth) == 1;
}

// An empty directory for the child's shader cache, removed with everything in it.
class ShaderCacheDirectory {
 public:
  ShaderCacheDirectory() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "nox-load-unload-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ShaderCacheDirectory() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  ShaderCacheDirectory(const ShaderCacheDirectory&) = delete;
  ShaderCacheDirectory& operator=(const ShaderCacheDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct CyclesCase {
  const char* name;
  long hostLeakPerCycle;  // bytes the host itself keeps on every cycle
  bool leakExpected;
};

void PrintTo(const CyclesCase& c, std::ostream* out) { *out << c.name; }

class LoadUnloadCycles : public ::testing::TestWithParam<CyclesCase> {};

// The plug-in's cycles must read as no growth, and the same cycles with a host that
// keeps 1 KB a cycle must read as a leak: the check can see one as small as that.
TEST_P(LoadUnloadCycles, HeapGrowthReadsAsLeakOnlyWhenThereIsOne) {
  const CyclesCase& c = GetParam();
  const ShaderCacheDirectory cache;
  ASSERT_FALSE(cache.path().empty()) << "cannot make a directory for the shader cache";
  const noxtest::Environment environment = {
      {"LP_NUM_THREADS", "0"},
      {"MESA_SHADER_CACHE_DIR", cache.path()},
      {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"},
      {kHostLeakVariable, std::to_string(c.hostLeakPerCycle)},
  };
  const noxtest::ChildResult child =
      noxtest::RunTestInFreshProcess("LoadUnload.DISABLED_CyclesInFreshProcess", environment);
  EXPECT_TRUE(child.Succeeded()) << child.Describe();
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Describe();
  // The child's figures, for the log.
  size_t start = 0;
  while ((start = child.output.find("load/unload:", start)) != std::string::npos) {
    const size_t end = child.output.find('\n', start);
    std::printf("%s\n", child.output.substr(start, end - start).c_str());
    start = end;
  }
  long long growth = 0;
  ASSERT_TRUE(ReportedGrowth(child.output, &growth)) << child.Describe();
  if (c.leakExpected) {
    EXPECT_GE(growth, kHeapGrowthBound)
        << "a host keeping " << c.hostLeakPerCycle << " bytes a cycle went unseen: growth "
        << growth << " bytes over " << kMeasuredCycles - kWindow << " cycles";
  } else {
    EXPECT_LT(growth, kHeapGrowthBound)
        << "heap in use grows by " << growth << " bytes over " << kMeasuredCycles - kWindow
        << " load/unload cycles after " << kWarmUpCycles << " to warm up";
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoadUnloadCycles,
                         ::testing::Values(CyclesCase{"PlugInAlone", 0, false},
                                           CyclesCase{"HostKeeping1KBACycle", 1024, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
