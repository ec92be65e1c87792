// Pieces shared by the reliability tests: GL contexts of their own, the parameter
// table by name, hostile values, pictures, and a way to call the entry of the
// plug-in linked into this program (for checks of its process-wide state).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FFGLTypes.h"
#include "GLCensus.h"
#include "HeadlessGL.h"
#include "ParameterRecord.h"
#include "PluginLibrary.h"

namespace reliability {

using hostkit::GLCensus;
using hostkit::GLKind;

// A new headless context, made current. Null with the reason in *error.
std::unique_ptr<hostkit::GLContext> NewCurrentContext(std::string* error);

// Deterministic pseudo-random choices; a failing run prints its seed, and
// NOX_RELIABILITY_SEED replays it.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  static uint64_t SeedFromEnvironment(uint64_t fallback);

  uint32_t Below(uint32_t n);  // 0 .. n-1 (0 when n is 0)
  float Uniform(float lo, float hi);
  bool Chance(double p);
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  std::mt19937_64 engine_;
};

// Positive integer from an environment variable, or the fallback.
long EnvironmentCount(const char* name, long fallback);

// The parameters as the host reads them, found by name.
class ParameterTable {
 public:
  bool Read(const hostkit::PluginLibrary& library, std::string* error);
  const std::vector<hostkit::ParameterRecord>& records() const { return records_; }
  // Index of the named parameter; fails the calling test when there is none.
  uint32_t Index(const std::string& name) const;

 private:
  std::vector<hostkit::ParameterRecord> records_;
};

// A value for a parameter as a careless or hostile host might send it: mostly inside
// the range (or a valid option), sometimes outside it, NaN, infinite, huge or negative.
float HostileValue(Random& random, const hostkit::ParameterRecord& record);
// A host time, bpm or bar phase nobody should send.
double GarbageTime(Random& random);
float GarbageFloat(Random& random);

// A premultiplied RGBA8 picture (GL row order): a lit figure over transparency whose
// position moves with `step`, so that motion, mask and physics have work to do.
std::vector<uint8_t> FigurePicture(int width, int height, int step);

// Drains the GL error queue; answers the first error (0 when none).
unsigned TakeGLError();

// The entry of the plug-in as linked into this test program (not a loaded file), so
// that its process-wide program cache and target pool can be inspected.
namespace inprocess {
uint64_t Call(uint32_t code, uint64_t input, void* instance);
uint64_t CallWith(uint32_t code, const void* structure, void* instance);
void* Instantiate(uint32_t width, uint32_t height);  // null on failure
uint64_t SetParameter(void* instance, uint32_t index, float value);
uint64_t ProcessFrame(void* instance, const ffgl::TextureDesc& input, uint32_t hostFbo);
uint64_t DeInstantiate(void* instance);
uint64_t DeInitialise();
// Index of the named parameter (code 5); fails the calling test when there is none.
uint32_t ParameterIndex(const std::string& name);
}  // namespace inprocess

}  // namespace reliability
