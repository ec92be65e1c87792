#include "base/gl/HostStateKeeper.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "base/gl/LogDiagnostic.h"
#include "platform/GLContextHandle.h"

namespace ffglex {

namespace {

// The keeper open in each GL context. Calls for one context arrive on one thread at a
// time, but two contexts may render on two threads at once: each keeps its own record
// (a process-wide pointer let one thread's passes restore into another's call). Keyed
// by context rather than held per thread, so the plug-in library needs no thread-local
// storage; nested keepers keep the outer one.
struct OpenKeepers {
  std::mutex mutex;
  std::vector<std::pair<void*, HostStateKeeper*>> byContext;
};

OpenKeepers& Keepers() {
  static OpenKeepers keepers;
  return keepers;
}

HostStateKeeper* OpenIn(void* context) {
  OpenKeepers& keepers = Keepers();
  std::lock_guard<std::mutex> lock(keepers.mutex);
  for (const auto& entry : keepers.byContext)
    if (entry.first == context) return entry.second;
  return nullptr;
}

void SetOpenIn(void* context, HostStateKeeper* keeper) {
  OpenKeepers& keepers = Keepers();
  std::lock_guard<std::mutex> lock(keepers.mutex);
  for (auto it = keepers.byContext.begin(); it != keepers.byContext.end(); ++it) {
    if (it->first != context) continue;
    if (keeper)
      it->second = keeper;
    else
      keepers.byContext.erase(it);
    return;
  }
  if (keeper) keepers.byContext.emplace_back(context, keeper);
}

std::atomic<long> gUnkeptUses{0};
std::atomic<bool> gSaidUnkept{false};

// Context-wide switches a full-screen pass needs off, in the order of Saved::switches.
constexpr GLenum kSwitches[HostStateKeeper::kSwitchCount] = {
    GL_SCISSOR_TEST,        // a pass writes its whole target
    GL_DEPTH_TEST,          // no target of ours has depth; the host's would hide the output
    GL_STENCIL_TEST,        // likewise for the host's stencil
    GL_CULL_FACE,           // the quad's winding must not matter
    GL_FRAMEBUFFER_SRGB,    // fields hold linear numbers, not colours to encode
    GL_RASTERIZER_DISCARD,  // would drop every fragment
    GL_COLOR_LOGIC_OP,      // would combine our output with what the target held
};

// Coverage switches, in the order of Saved::coverage. They act only when the frame
// buffer drawn into is multisampled, which of ours is only the host's.
constexpr GLenum kCoverageSwitches[HostStateKeeper::kCoverageSwitchCount] = {
    GL_SAMPLE_ALPHA_TO_COVERAGE,  // would drop samples of translucent output
    GL_SAMPLE_ALPHA_TO_ONE,       // would make translucent output opaque
    GL_SAMPLE_COVERAGE,           // would drop samples by the host's coverage value
    GL_SAMPLE_MASK,               // would drop the samples the host masks off
    GL_SAMPLE_SHADING,            // would run the final pass away from pixel centres
};

// The unpack settings and GL's defaults for them, in the order of Saved::unpack.
struct UnpackSetting {
  GLenum name;
  GLint fallback;
};
constexpr UnpackSetting kUnpackSettings[HostStateKeeper::kUnpackSettingCount] = {
    {GL_UNPACK_SWAP_BYTES, GL_FALSE}, {GL_UNPACK_LSB_FIRST, GL_FALSE},
    {GL_UNPACK_ROW_LENGTH, 0},        {GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_UNPACK_SKIP_ROWS, 0},         {GL_UNPACK_SKIP_PIXELS, 0},
    {GL_UNPACK_SKIP_IMAGES, 0},       {GL_UNPACK_ALIGNMENT, 4},
};

bool FullMask(const GLboolean mask[4]) { return mask[0] && mask[1] && mask[2] && mask[3]; }

}  // namespace

HostStateKeeper::HostStateKeeper()
    : context_(platform::CurrentGLContext()), outer_(OpenIn(context_)) {
  glGetIntegerv(GL_CURRENT_PROGRAM, &host_.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &host_.activeTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &host_.drawFramebuffer);
  glGetIntegerv(GL_VIEWPORT, host_.viewport);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &host_.vertexArray);
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    host_.blend[k] = glIsEnabledi(GL_BLEND, k);
    if (host_.blend[k]) glDisablei(GL_BLEND, k);
    glGetBooleani_v(GL_COLOR_WRITEMASK, k, host_.colourMask[k]);
    if (!FullMask(host_.colourMask[k])) glColorMaski(k, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  for (int i = 0; i < kSwitchCount; ++i) {
    host_.switches[i] = glIsEnabled(kSwitches[i]);
    if (host_.switches[i]) glDisable(kSwitches[i]);
  }
  // One question tells whether the coverage switches can matter at all; most hosts draw
  // into single-sampled buffers and never pay for the other five.
  glGetIntegerv(GL_SAMPLE_BUFFERS, &host_.sampleBuffers);
  if (host_.sampleBuffers > 0) {
    for (int i = 0; i < kCoverageSwitchCount; ++i) {
      host_.coverage[i] = glIsEnabled(kCoverageSwitches[i]);
      if (host_.coverage[i]) glDisable(kCoverageSwitches[i]);
    }
  }
  glGetIntegerv(GL_POLYGON_MODE, host_.polygonMode);
  if (host_.polygonMode[0] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

  drawFramebuffer = host_.drawFramebuffer;
  for (int i = 0; i < 4; ++i) viewport[i] = host_.viewport[i];
  SetOpenIn(context_, this);
}

HostStateKeeper::~HostStateKeeper() {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(host_.drawFramebuffer));
  glViewport(host_.viewport[0], host_.viewport[1], host_.viewport[2], host_.viewport[3]);
  glBindVertexArray(static_cast<GLuint>(host_.vertexArray));
  if (keptArrayBuffer_) glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(host_.arrayBuffer));
  if (keptPixelUnpackBuffer_)
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(host_.pixelUnpackBuffer));
  for (int i = 0; i < kSwitchCount; ++i)
    if (host_.switches[i]) glEnable(kSwitches[i]);
  for (int i = 0; i < kCoverageSwitchCount; ++i)
    if (host_.coverage[i]) glEnable(kCoverageSwitches[i]);
  if (host_.polygonMode[0] != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(host_.polygonMode[0]));
  for (GLuint k = 0; k < kDrawBuffers; ++k) {
    if (host_.blend[k]) glEnablei(GL_BLEND, k);
    const GLboolean* mask = host_.colourMask[k];
    if (!FullMask(mask)) glColorMaski(k, mask[0], mask[1], mask[2], mask[3]);
  }
  if (keptLogicOpMode_) glLogicOp(static_cast<GLenum>(host_.logicOpMode));
  if (keptUnpackSettings_)
    for (int i = 0; i < kUnpackSettingCount; ++i) glPixelStorei(kUnpackSettings[i].name, host_.unpack[i]);
  if (keptReadFramebuffer_)
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(host_.readFramebuffer));
  if (keptProgramPointSize_) {
    if (host_.programPointSize)
      glEnable(GL_PROGRAM_POINT_SIZE);
    else
      glDisable(GL_PROGRAM_POINT_SIZE);
  }
  for (GLuint unit = 0; unit < kTextureUnits; ++unit) {
    if (!(keptUnits_ & (1u << unit))) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(host_.texture2D[unit]));
    glBindSampler(unit, static_cast<GLuint>(host_.sampler[unit]));
  }
  glActiveTexture(static_cast<GLenum>(host_.activeTexture));
  glUseProgram(static_cast<GLuint>(host_.program));
  SetOpenIn(context_, outer_);
}

HostStateKeeper* HostStateKeeper::Open() { return OpenIn(platform::CurrentGLContext()); }

void HostStateKeeper::NoteUnkept(const char* helper) {
  ++gUnkeptUses;
  if (!gSaidUnkept.exchange(true))
    LogDiagnostic(std::string("Nox Tessel: ") + helper +
                  " ran outside a GL entry call; the host's state there is not kept");
}

long HostStateKeeper::UnkeptUses() { return gUnkeptUses.load(); }

void HostStateKeeper::KeepHostTextureUnit(GLuint unit) {
  if (unit >= kTextureUnits || (keptUnits_ & (1u << unit))) return;
  keptUnits_ |= 1u << unit;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &host_.texture2D[unit]);
  glGetIntegerv(GL_SAMPLER_BINDING, &host_.sampler[unit]);
  if (host_.sampler[unit] != 0) glBindSampler(unit, 0);
}

void HostStateKeeper::KeepHostArrayBuffer() {
  if (keptArrayBuffer_) return;
  keptArrayBuffer_ = true;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &host_.arrayBuffer);
}

void HostStateKeeper::SetAsideHostPixelUnpackBuffer() {
  if (keptPixelUnpackBuffer_) return;
  keptPixelUnpackBuffer_ = true;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &host_.pixelUnpackBuffer);
  if (host_.pixelUnpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void HostStateKeeper::KeepHostLogicOpMode() {
  if (keptLogicOpMode_) return;
  keptLogicOpMode_ = true;
  glGetIntegerv(GL_LOGIC_OP_MODE, &host_.logicOpMode);
}

void HostStateKeeper::DefaultHostUnpackSettings() {
  if (keptUnpackSettings_) return;
  keptUnpackSettings_ = true;
  for (int i = 0; i < kUnpackSettingCount; ++i) {
    glGetIntegerv(kUnpackSettings[i].name, &host_.unpack[i]);
    if (host_.unpack[i] != kUnpackSettings[i].fallback)
      glPixelStorei(kUnpackSettings[i].name, kUnpackSettings[i].fallback);
  }
}

void HostStateKeeper::KeepHostReadFramebuffer() {
  if (keptReadFramebuffer_) return;
  keptReadFramebuffer_ = true;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &host_.readFramebuffer);
}

void HostStateKeeper::KeepHostProgramPointSize() {
  if (keptProgramPointSize_) return;
  keptProgramPointSize_ = true;
  host_.programPointSize = glIsEnabled(GL_PROGRAM_POINT_SIZE);
}

void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  glViewport(x, y, width, height);
  if (HostStateKeeper* keeper = HostStateKeeper::Open()) {
    keeper->viewport[0] = x;
    keeper->viewport[1] = y;
    keeper->viewport[2] = width;
    keeper->viewport[3] = height;
  }
}

namespace {

// Runs `keep` on the open keeper, or says once that a helper ran outside every keeper.
template <typename Keep>
void OnOpenKeeper(const char* helper, Keep keep) {
  if (HostStateKeeper* keeper = HostStateKeeper::Open())
    keep(*keeper);
  else
    HostStateKeeper::NoteUnkept(helper);
}

}  // namespace

void KeepTextureUnit(GLuint unit) {
  OnOpenKeeper("a texture bind", [unit](HostStateKeeper& k) { k.KeepHostTextureUnit(unit); });
}

void KeepArrayBuffer() {
  OnOpenKeeper("an array buffer bind", [](HostStateKeeper& k) { k.KeepHostArrayBuffer(); });
}

void SetAsidePixelUnpackBuffer() {
  OnOpenKeeper("a texture allocation",
               [](HostStateKeeper& k) { k.SetAsideHostPixelUnpackBuffer(); });
}

void KeepLogicOpMode() {
  OnOpenKeeper("a logic op change", [](HostStateKeeper& k) { k.KeepHostLogicOpMode(); });
}

void DefaultUnpackSettings() {
  OnOpenKeeper("a pixel upload", [](HostStateKeeper& k) { k.DefaultHostUnpackSettings(); });
}

void KeepProgramPointSize() {
  OnOpenKeeper("a program point size change",
               [](HostStateKeeper& k) { k.KeepHostProgramPointSize(); });
}

void KeepReadFramebuffer() {
  OnOpenKeeper("a read frame buffer bind", [](HostStateKeeper& k) { k.KeepHostReadFramebuffer(); });
}

}  // namespace ffglex
