/*
 * Turns seeded random draws into hostile plug-in input, draws the test picture, and wraps GL
 * contexts, GL errors and direct plug-in calls. The value makers take their draws from the
 * caller's Random, so one seed with the same order of calls repeats the same values. HostileValue
 * hands some of its rolls to GarbageFloat and shapes the rest by the parameter's record. In
 * inprocess, the helpers pack their arguments into ffgl structures and go through Call or CallWith
 * to DispatchPlugMain. Instantiate yields the handle that the per-instance calls need.
 */
#include "ReliabilityHost.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/PlugMain.h"

namespace reliability {

// A context that cannot be made current is destroyed on return, so a non-null result is current on
// the calling thread.
std::unique_ptr<hostkit::GLContext> NewCurrentContext(std::string* error) {
  std::unique_ptr<hostkit::GLContext> context = hostkit::GLContext::Create(error);
  if (context && !context->MakeCurrent(error)) return nullptr;
  return context;
}

uint64_t Random::SeedFromEnvironment(uint64_t fallback) {
  const char* text = std::getenv("NOX_RELIABILITY_SEED");
  if (!text || !*text) return fallback;
  // Base 0 reads plain decimal, as the stress test prints its seed, and also hex with a 0x prefix;
  // a leading 0 means octal.
  return std::strtoull(text, nullptr, 0);
}

uint32_t Random::Below(uint32_t n) {
  // Avoids a modulo by zero, and takes no draw from the engine, so the later sequence does not
  // shift.
  if (n == 0) return 0;
  return static_cast<uint32_t>(engine_() % n);
}

float Random::Uniform(float lo, float hi) {
  // Built anew for each call, so no state outside the engine affects a replay. Needs lo <= hi.
  std::uniform_real_distribution<float> d(lo, hi);
  return d(engine_);
}

bool Random::Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }

long EnvironmentCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  const long value = std::strtol(text, nullptr, 10);
  // Text without a leading number parses as 0 and so takes the fallback, as zero and negative
  // counts do.
  return value > 0 ? value : fallback;
}

bool ParameterTable::Read(const hostkit::PluginLibrary& library, std::string* error) {
  return library.ReadParameters(&records_, error);
}

uint32_t ParameterTable::Index(const std::string& name) const {
  for (const auto& record : records_)
    if (record.name == name) return record.index;
  // Marks the test failed without stopping it: the caller goes on with index 0.
  ADD_FAILURE() << "the plug-in has no parameter \"" << name << "\"";
  return 0;
}

// Besides NaN, infinities and extremes, the list holds integer conversion edges: 2147483648 is one
// past the largest int32, and -2147483904 is the next float below the smallest.
float GarbageFloat(Random& random) {
  static const float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                  -std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::denorm_min(),
                                  -0.0f,
                                  1e30f,
                                  -1e30f,
                                  -1.0f,
                                  2147483648.0f,
                                  -2147483904.0f,
                                  16777217.0f};
  return kValues[random.Below(sizeof kValues / sizeof kValues[0])];
}

double GarbageTime(Random& random) {
  static const double kValues[] = {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   1e300,
                                   -1e300,
                                   -5.0,
                                   9.2233720368547758e18,
                                   std::numeric_limits<double>::denorm_min()};
  return kValues[random.Below(sizeof kValues / sizeof kValues[0])];
}

// One roll of 0 to 99 picks the kind of value. Options get 12 % garbage, 8 % out of range, 6 %
// fractional and 74 % valid; other types get 12 % garbage, 10 % below, 10 % above, 6 % exactly at
// an end and 62 % inside.
float HostileValue(Random& random, const hostkit::ParameterRecord& record) {
  const uint32_t roll = random.Below(100);
  if (roll < 12) return GarbageFloat(random);
  if (record.type == ffgl::kTypeOption) {
    // An option without elements counts as having one, so index 0 remains a valid choice.
    const float count = static_cast<float>(std::max<size_t>(record.elements.size(), 1));
    if (roll < 20)
      return random.Chance(0.5) ? -1.0f - float(random.Below(3)) : count + float(random.Below(4));
    // Stays under half a step from a valid index: option 2 becomes 1.51 to 2.49, which still
    // rounds to 2.
    if (roll < 26) return float(random.Below(uint32_t(count))) + random.Uniform(-0.49f, 0.49f);
    return float(random.Below(uint32_t(count)));
  }
  // The floor keeps out-of-range values outside even when min equals max. For a range of 0 to 1,
  // the high case gives about 1.01 to 11.
  const float span = std::max(record.max - record.min, 1e-3f);
  if (roll < 22) return record.min - span * random.Uniform(0.01f, 10.0f);
  if (roll < 32) return record.max + span * random.Uniform(0.01f, 10.0f);
  if (roll < 38) return random.Chance(0.5) ? record.min : record.max;
  return random.Uniform(record.min, record.max);
}

std::vector<uint8_t> FigurePicture(int width, int height, int step) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
  // The centre swings between 5 % and 65 % of the width. At 40 x 30 and step 0 it is (14, 13.5)
  // with radius 9.
  const float cx = width * (0.35f + 0.3f * std::sin(step * 0.37f));
  const float cy = height * 0.45f;
  const float r = std::max(2.0f, height * 0.3f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = (x + 0.5f - cx) / r;
      const float dy = (y + 0.5f - cy) / r;
      const float d2 = dx * dx + dy * dy;
      if (d2 > 1.0f) continue;
      // The outer rim is partly transparent, so the picture has intermediate alpha as well as 0
      // and 255.
      const uint8_t a = static_cast<uint8_t>(d2 > 0.8f ? 160 : 255);
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      // Premultiplied: every channel at most alpha.
      p[0] = static_cast<uint8_t>(a * (0.2f + 0.8f * float(x) / float(width)));
      p[1] = static_cast<uint8_t>(a * 0.5f);
      p[2] = static_cast<uint8_t>(a * (1.0f - 0.7f * float(y) / float(height)));
      p[3] = a;
    }
  }
  return rgba;
}

unsigned TakeGLError() {
  unsigned first = GL_NO_ERROR;
  // The bound ends the drain even if the driver keeps answering with an error.
  for (int guard = 0; guard < 64; ++guard) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) break;
    if (first == GL_NO_ERROR) first = error;
  }
  return first;
}

namespace inprocess {

uint64_t Call(uint32_t code, uint64_t input, void* instance) {
  return DispatchPlugMain(code, input, instance);
}

uint64_t CallWith(uint32_t code, const void* structure, void* instance) {
  // Only the address is passed, so the structure must outlive the call; the wrappers below keep
  // theirs on the stack until it returns.
  return DispatchPlugMain(code, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(structure)),
                          instance);
}

void* Instantiate(uint32_t width, uint32_t height) {
  const ffgl::Viewport viewport{0, 0, width, height};
  const uint64_t answer = CallWith(ffgl::kInstantiateGL, &viewport, nullptr);
  // Both answers mean there is no instance; anything else is the handle itself, carried as an
  // integer.
  if (answer == ffgl::kFail || answer == 0) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(answer));
}

uint64_t SetParameter(void* instance, uint32_t index, float value) {
  ffgl::SetParameterData data{};
  data.index = index;
  data.value.raw = hostkit::PluginLibrary::FloatBits(value);
  return CallWith(ffgl::kSetParameter, &data, instance);
}

uint64_t ProcessFrame(void* instance, const ffgl::TextureDesc& input, uint32_t hostFbo) {
  // The input list takes non-const pointers, so the call gets a local copy and the caller's
  // description stays untouched.
  ffgl::TextureDesc copy = input;
  ffgl::TextureDesc* inputs[1] = {&copy};
  ffgl::ProcessOpenGLData data{1, inputs, hostFbo};
  return CallWith(ffgl::kProcessOpenGL, &data, instance);
}

uint64_t DeInstantiate(void* instance) { return Call(ffgl::kDeInstantiateGL, 0, instance); }

uint64_t DeInitialise() { return Call(ffgl::kDeInitialise, 0, nullptr); }

uint32_t ParameterIndex(const std::string& name) {
  const uint64_t count = Call(ffgl::kGetNumParameters, 0, nullptr);
  // A failed count query runs no iterations and ends in the failure below.
  for (uint32_t i = 0; count != ffgl::kFail && i < count; ++i) {
    const char* text = hostkit::PluginLibrary::AsText(Call(ffgl::kGetParameterName, i, nullptr));
    // Null must be ruled out first, since comparing a std::string with a null pointer is
    // undefined.
    if (text && name == text) return i;
  }
  ADD_FAILURE() << "the plug-in has no parameter \"" << name << "\"";
  return 0;
}

}  // namespace inprocess

}  // namespace reliability
