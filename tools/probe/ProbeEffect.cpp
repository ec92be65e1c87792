// A minimal FFGL 2.1 effect for testing hosts, nox-render in particular: it either
// copies its input unchanged to the output ("Pass"), or fills the output with a
// colour that encodes what the host sent ("Probe": red = bar phase, green = the
// fractional part of the host time, blue = Out_Level / 2, or 1 minus that with
// Invert_Blue on). A host that converts, flips or times frames wrongly shows it here
// exactly, without any effect maths in the way. "Clock Env" paints red when the
// environment variable FX_DEMO_CLOCK exists and green when its value is "1".
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FFGLTypes.h"

// C linkage keeps the plain symbol name a host looks up, and default visibility exports it even
// when the library is built with hidden symbols.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Param {
  const char* name;
  const char* displayName;
  int32_t type;
  float defaultValue;
  float min;
  float max;
  const char* options[3];
};

// The order is part of the code: Process reads the mode, the level and the blue switch as
// values[0], values[1] and values[2], so a new parameter belongs at the end.
const Param kParams[] = {
    {"Mode", "Mode", ffgl::kTypeOption, 0.0f, 0.0f, 2.0f, {"Pass", "Probe", "Clock Env"}},
    {"Out_Level",
     "Output Level",
     ffgl::kTypeStandard,
     1.0f,
     0.0f,
     2.0f,
     {nullptr, nullptr, nullptr}},
    {"Invert_Blue",
     "Invert Blue",
     ffgl::kTypeBoolean,
     0.0f,
     0.0f,
     1.0f,
     {nullptr, nullptr, nullptr}},
    {"Caption", "Caption", ffgl::kTypeText, 0.0f, 0.0f, 1.0f, {nullptr, nullptr, nullptr}},
};
constexpr uint32_t kParamCount = sizeof kParams / sizeof kParams[0];

// What one instantiation remembers between calls. values runs parallel to kParams; the text
// parameter's slot there is not what a host sees, as its text is held in caption.
struct Instance {
  float values[kParamCount] = {};
  std::string caption = "probe";
  double time = 0.0;
  float bpm = 120.0f;
  float barPhase = 0.0f;
  ffgl::Viewport viewport{};
  // Made by the first frame that copies its input, and 0 until then.
  GLuint readFbo = 0;
};

ffgl::PluginInfoBlock gInfo = {2, 1, {'P', 'R', 'B', 'E'}, "Nox Probe", 0};
ffgl::PluginExtendedInfoBlock gExtended = {1, 0, "host test effect", "", 0, nullptr};
// The GL entry points are loaded once and shared by all instances.
bool gGlReady = false;

uint64_t Ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
// Floats travel as their bit pattern in the low half of the 64-bit result: 1.0f becomes
// 0x3F800000. memcpy does this without breaking the aliasing rules.
uint64_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
float FromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
// The 3 is the length of Param::options; other types count as having one element. The index must
// be in range, as nothing is checked here.
uint32_t OptionCount(uint32_t i) { return kParams[i].type == ffgl::kTypeOption ? 3u : 1u; }

// Draws one frame into the host's framebuffer, either by clearing it to a computed colour or by
// blitting the first input. No shader or geometry is involved, so the pixels depend only on what
// the host passed.
uint64_t Process(Instance* inst, const ffgl::ProcessOpenGLData* data) {
  GLint previousRead = 0, previousDraw = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, data->hostFbo);
  const GLint w = GLint(inst->viewport.width), h = GLint(inst->viewport.height);
  // Options arrive as floats 0, 1 and 2. Cutting halfway between them means that 0.9 still selects
  // Probe.
  if (inst->values[0] >= 1.5f) {
    const char* clock = std::getenv("FX_DEMO_CLOCK");
    const bool one = clock != nullptr && std::strcmp(clock, "1") == 0;
    glClearColor(clock != nullptr ? 1.0f : 0.0f, one ? 1.0f : 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  } else if (inst->values[0] >= 0.5f) {
    // floor makes the fraction positive for negative times too: 12.25 gives 0.25, and -0.25 gives
    // 0.75.
    const double t = inst->time - std::floor(inst->time);
    // Halving brings the level's range of 0 to 2 into the 0 to 1 of a colour: a level of 0.5 gives
    // 0.25, or 0.75 when inverted.
    float blue = inst->values[1] / 2.0f;
    if (inst->values[2] >= 0.5f) blue = 1.0f - blue;
    glClearColor(inst->barPhase, float(t), blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    if (data->inputTextureCount < 1 || data->inputTextures == nullptr ||
        data->inputTextures[0] == nullptr) {
      return ffgl::kFail;
    }
    const ffgl::TextureDesc& in = *data->inputTextures[0];
    if (inst->readFbo == 0) glGenFramebuffers(1, &inst->readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inst->readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, in.handle, 0);
    // With input and viewport of equal size this copies pixel for pixel. If they differ the
    // picture is stretched, and GL_NEAREST still gives only colours that occur in the input.
    glBlitFramebuffer(0, 0, GLint(in.width), GLint(in.height), 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
  // glGetError also returns an error raised before this call and not yet fetched, so that makes
  // the frame fail as well.
  return glGetError() == GL_NO_ERROR ? ffgl::kSuccess : ffgl::kFail;
}

}  // namespace

// The single entry point for a host. The first switch answers what needs no instance, then a null
// handle is turned away, and the second switch works on the instance. What input means depends on
// the code: a parameter index, or the address of a struct, a viewport or a double.
PROBE_EXPORT uint64_t plugMain(uint32_t code, uint64_t input, void* handle) {
  auto* inst = static_cast<Instance*>(handle);
  // Meaningful only for codes that pass an index; for the others it is the low half of an address.
  const uint32_t index = uint32_t(input);
  switch (code) {
    case ffgl::kGetInfo:
      return Ptr(&gInfo);
    case ffgl::kGetExtendedInfo:
      return Ptr(&gExtended);
    case ffgl::kInitialiseV2:
    case ffgl::kDeInitialise:
      return ffgl::kSuccess;
    case ffgl::kGetNumParameters:
      return kParamCount;
    case ffgl::kGetParameterName:
      // A bad index gives a null pointer here, not kFail, because the caller takes the result as
      // an address.
      return index < kParamCount ? Ptr(kParams[index].name) : 0;
    case ffgl::kGetParameterType:
      return index < kParamCount ? uint64_t(kParams[index].type) : ffgl::kFail;
    case ffgl::kGetParameterDefault:
      if (index >= kParamCount) return ffgl::kFail;
      // A literal, so the address stays valid; it matches the caption a new instance starts with.
      if (kParams[index].type == ffgl::kTypeText) return Ptr("probe");
      return Bits(kParams[index].defaultValue);
    case ffgl::kGetRange: {
      auto* r = reinterpret_cast<ffgl::RangeData*>(input);
      if (r == nullptr) return ffgl::kFail;
      // An unknown index is answered with the range 0 to 1 and still succeeds.
      r->min = r->index < kParamCount ? kParams[r->index].min : 0.0f;
      r->max = r->index < kParamCount ? kParams[r->index].max : 1.0f;
      return ffgl::kSuccess;
    }
    case ffgl::kGetNumElements:
      return index < kParamCount ? OptionCount(index) : ffgl::kFail;
    case ffgl::kGetElementName: {
      auto* e = reinterpret_cast<const ffgl::ElementRef*>(input);
      // The index has to be tested before OptionCount, which looks it up in kParams unchecked.
      if (e == nullptr || e->index >= kParamCount || e->element >= OptionCount(e->index)) return 0;
      const char* name = kParams[e->index].options[e->element];
      return Ptr(name ? name : "");
    }
    case ffgl::kGetElementValue: {
      auto* e = reinterpret_cast<const ffgl::ElementRef*>(input);
      if (e == nullptr || e->index >= kParamCount || e->element >= OptionCount(e->index)) {
        return ffgl::kFail;
      }
      // An option's value is its position, so "Clock Env" is 2.0, the number Process compares with
      // its thresholds.
      return Bits(kParams[e->index].type == ffgl::kTypeOption ? float(e->element) : 0.0f);
    }
    case ffgl::kGetParameterUsage:
    case ffgl::kGetNumElementIndices:
    case ffgl::kGetNumFileExtensions:
      return index < kParamCount ? 0 : ffgl::kFail;
    case ffgl::kGetParameterVisibility:
      return index < kParamCount ? 1 : ffgl::kFail;
    case ffgl::kGetParameterGroup:
      return ffgl::kSuccess;
    case ffgl::kGetParameterDisplayName: {
      auto* t = reinterpret_cast<ffgl::TextBufferData*>(input);
      if (t == nullptr || t->buffer == nullptr || t->index >= kParamCount) return ffgl::kFail;
      const std::string text = kParams[t->index].displayName;
      // Copies no more than the buffer holds: with a size of 8, "Output Level" arrives as "Output
      // L".
      std::memcpy(t->buffer, text.data(), std::min<size_t>(text.size(), t->size));
      return ffgl::kSuccess;
    }
    case ffgl::kGetPluginCaps:
      return (index == ffgl::kCapSetTime || index == ffgl::kCapMinInputFrames ||
              index == ffgl::kCapMaxInputFrames)
                 ? 1
                 : 0;
    case ffgl::kInstantiateGL: {
      auto* vp = reinterpret_cast<const ffgl::Viewport*>(input);
      if (vp == nullptr) return ffgl::kFail;
      // Done here because glewInit needs a current GL context, which a host provides by the time
      // it instantiates. glewExperimental has to be set before the call to have an effect.
      if (!gGlReady) {
        glewExperimental = GL_TRUE;
        const GLenum result = glewInit();
        // Without a window system display GLEW reports 4 although the core entry
        // points it needs are there.
        if ((result != GLEW_OK && result != 4) || glBlitFramebuffer == nullptr) return ffgl::kFail;
        // glewInit can leave an error flag behind; fetching it keeps the first Process from
        // reporting it as its own.
        glGetError();
        gGlReady = true;
      }
      // The address returned is the handle of later calls. The instance lives until
      // kDeInstantiateGL deletes it.
      auto* created = new Instance();
      for (uint32_t i = 0; i < kParamCount; ++i) created->values[i] = kParams[i].defaultValue;
      created->viewport = *vp;
      return Ptr(created);
    }
    default:
      break;
  }
  // The codes below use the instance, so a call without one ends here.
  if (inst == nullptr) return ffgl::kFail;
  switch (code) {
    case ffgl::kDeInstantiateGL:
      // Needs the GL context in which the framebuffer was made to be current.
      if (inst->readFbo != 0) glDeleteFramebuffers(1, &inst->readFbo);
      delete inst;
      return ffgl::kSuccess;
    case ffgl::kProcessOpenGL:
      if (input == 0) return ffgl::kFail;
      return Process(inst, reinterpret_cast<const ffgl::ProcessOpenGLData*>(input));
    case ffgl::kSetParameter: {
      auto* p = reinterpret_cast<const ffgl::SetParameterData*>(input);
      if (p == nullptr || p->index >= kParamCount) return ffgl::kFail;
      if (kParams[p->index].type == ffgl::kTypeText) {
        // The text is copied into the instance, and a null pointer becomes an empty caption, since
        // assigning null to a std::string is undefined.
        inst->caption = p->value.text ? p->value.text : "";
      } else {
        // Stored as sent, without clamping to the range kGetRange reports.
        inst->values[p->index] = FromBits(p->value.floatBits);
      }
      return ffgl::kSuccess;
    }
    case ffgl::kGetParameter:
      if (index >= kParamCount) return ffgl::kFail;
      // Points into the instance's string, so the host must use it before the caption is set again
      // or the instance is deleted.
      if (kParams[index].type == ffgl::kTypeText) return Ptr(inst->caption.c_str());
      return Bits(inst->values[index]);
    case ffgl::kGetParameterDisplay:
      return index < kParamCount ? Ptr("") : ffgl::kFail;
    case ffgl::kSetTime:
      if (input == 0) return ffgl::kFail;
      inst->time = *reinterpret_cast<const double*>(input);
      return ffgl::kSuccess;
    case ffgl::kSetBeatInfo: {
      auto* b = reinterpret_cast<const ffgl::BeatInfo*>(input);
      if (b == nullptr) return ffgl::kFail;
      inst->bpm = b->bpm;
      inst->barPhase = b->barPhase;
      return ffgl::kSuccess;
    }
    case ffgl::kResize:
      if (input == 0) return ffgl::kFail;
      // Copied, so the host's struct need not outlive the call; the next frame is blitted to the
      // new size.
      inst->viewport = *reinterpret_cast<const ffgl::Viewport*>(input);
      return ffgl::kSuccess;
    case ffgl::kGetInputStatus:
      // Only input 0 exists, and it counts as in use in each mode.
      return index == 0 ? 1 : ffgl::kFail;
    case ffgl::kConnect:
    case ffgl::kDisconnect:
    case ffgl::kSetHostInfo:
    case ffgl::kSetSampleRate:
      return ffgl::kSuccess;
    default:
      return ffgl::kFail;
  }
}

// A host that looks this symbol up finds it, but the callback is dropped.
PROBE_EXPORT void SetLogCallback(ffgl::LogFn) {}
