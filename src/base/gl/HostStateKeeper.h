#pragma once

#include <cstdint>

#include "base/gl/GL.h"

namespace ffglex {

// The one keeper of the host's GL state. Every entry call that touches GL (instantiation,
// the frame, de-instantiation) opens one for its whole length: it reads what the host left
// once, sets the state every pass relies on and, when the call ends, puts back exactly
// what the call changed. Passes assume that state and never ask the driver (on a threaded
// driver every query waits for the worker thread).
//
// What it keeps, and why (HostStateKeeper.cpp holds the same list as code):
//   read when the call begins, set for the call, put back at the end
//   - draw frame buffer, viewport: every pass draws into targets of its own
//   - program, active texture unit: passes use their own
//   - vertex array: the quad draws with its own
//   - blending and colour mask of draw buffers 0 and 1: a pass writes one or two buffers
//     and must store exactly what its program outputs
//   - scissor, depth, stencil, culling, sRGB writes, rasterizer discard, logic op: each
//     would change or drop what a full-screen pass writes
//   - polygon mode: a quad drawn as lines covers only its outline
//   - with a multisampled host frame buffer: alpha to coverage, alpha to one, sample
//     coverage, sample mask and sample shading, which change the final draw's samples
//   read the first time the call needs them, put back at the end
//   - texture and sampler object of each unit a pass binds on: a host sampler would
//     override our filtering
//   - array buffer: bound only while the quad's buffer is filled
//   - pixel-unpack buffer: unbound while a texture's storage is made, which would
//     otherwise read the host's buffer
//   - logic op mode: set by the debris draw, which ORs the bits of its tile bins
//   - read frame buffer: the debris route copies its picture to the host's buffer from
//     a frame buffer of its own
//   - program point size: the debris draw's tiles are points whose size its vertex
//     program sets
//   never touched, and why that is safe
//   - pixel-pack buffer and pack settings: nothing is read back into memory
//   - unpack settings: no upload passes pixels, and the unpack buffer is unbound then
//   - per-buffer state of draw buffers 2 and up: no pass writes more than two
//   - primitive restart: only indexed draws restart, and every draw here is unindexed
//   - depth clamp, polygon offset, depth and stencil functions: act on depth and stencil
//     only, whose tests are off and which no target of ours has
//   - clip distances: act only where a vertex shader writes gl_ClipDistance; none does
//   - blend colour: no blend function of ours uses the constant colour
//   - active queries and conditional rendering: the debris draw checks for the host's
//     occlusion query before it starts one
//
// Only the change of frame buffer and viewport goes through helpers (the scoped bindings
// and SetViewport below), so the record of what is current stays true.
class HostStateKeeper {
 public:
  HostStateKeeper();
  ~HostStateKeeper();
  HostStateKeeper(const HostStateKeeper&) = delete;
  HostStateKeeper& operator=(const HostStateKeeper&) = delete;

  // The keeper open in the current context, or null. Every entry that touches GL opens
  // one, so null means a helper ran outside any entry: NoteUnkept says so once.
  static HostStateKeeper* Open();
  static void NoteUnkept(const char* helper);
  // How often a helper ran outside a keeper in this process (tests require 0).
  static long UnkeptUses();

  // Switches that act on the whole context, in the order of Saved::switches.
  static constexpr int kSwitchCount = 7;
  // Coverage switches that matter only with a multisampled host frame buffer.
  static constexpr int kCoverageSwitchCount = 5;
  // The draw buffers a pass writes (the body physics and the debris pieces write two).
  // Blending and colour masks are per draw buffer; the host's on the others are never
  // touched.
  static constexpr GLuint kDrawBuffers = 2;
  // The texture units a pass may bind on (the fragment stage offers at least 16).
  static constexpr GLuint kTextureUnits = 16;
  // The pixel-store settings an upload of pixels reads.
  static constexpr int kUnpackSettingCount = 8;

  // Called with `unit` active, before the call's first texture bind there: keeps the
  // host's 2D texture and sampler object of that unit and binds no sampler object there.
  void KeepHostTextureUnit(GLuint unit);
  // Keeps the host's array buffer before the first bind of one of ours.
  void KeepHostArrayBuffer();
  // Unbinds the host's pixel-unpack buffer for the rest of the call.
  void SetAsideHostPixelUnpackBuffer();
  // Keeps the host's logic op mode before the first change of it.
  void KeepHostLogicOpMode();
  // Keeps the host's unpack settings and sets GL's defaults for the rest of the call.
  void DefaultHostUnpackSettings();
  // Keeps the host's read frame buffer before the first bind of one of ours.
  void KeepHostReadFramebuffer();
  // Keeps the host's program point size switch before the first change of it.
  void KeepHostProgramPointSize();

  // The host's viewport as it was when the call began.
  const GLint* HostViewport() const { return host_.viewport; }
  // Whether the host's frame buffer was multisampled when the call began.
  bool HostFramebufferMultisampled() const { return host_.sampleBuffers > 0; }

  // What is current now (kept up to date by the scoped bindings).
  GLint drawFramebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};

 private:
  struct Saved {
    GLint program = 0;
    GLint activeTexture = GL_TEXTURE0;
    GLint drawFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint vertexArray = 0;
    GLboolean switches[kSwitchCount] = {};
    GLint sampleBuffers = 0;
    GLboolean coverage[kCoverageSwitchCount] = {};
    // Front and back; core contexts keep one mode for both, some drivers answer two.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean blend[kDrawBuffers] = {};
    GLboolean colourMask[kDrawBuffers][4] = {};
    GLint texture2D[kTextureUnits] = {};
    GLint sampler[kTextureUnits] = {};
    GLint arrayBuffer = 0;
    GLint pixelUnpackBuffer = 0;
    GLint logicOpMode = GL_COPY;
    GLint unpack[kUnpackSettingCount] = {};
    GLint readFramebuffer = 0;
    GLboolean programPointSize = GL_FALSE;
  } host_;
  uint32_t keptUnits_ = 0;  // bit u: unit u's texture and sampler are in host_
  bool keptArrayBuffer_ = false;
  bool keptPixelUnpackBuffer_ = false;
  bool keptLogicOpMode_ = false;
  bool keptUnpackSettings_ = false;
  bool keptReadFramebuffer_ = false;
  bool keptProgramPointSize_ = false;
  void* context_ = nullptr;
  HostStateKeeper* outer_ = nullptr;
};

// Runs `call` inside a keeper of its own, as an entry call runs (for callers that drive
// the effect's code without the entry: tests, benchmarks).
template <typename Call>
auto KeptCall(Call&& call) {
  const HostStateKeeper keeper;
  return call();
}

// glViewport that keeps the open keeper's record true.
void SetViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// The keeper's lazy keeps for the helpers, which also say once when none is open.
// With `unit` active, before a texture of ours is bound there.
void KeepTextureUnit(GLuint unit);
// Before a buffer of ours is bound to GL_ARRAY_BUFFER.
void KeepArrayBuffer();
// Before a texture's storage is made.
void SetAsidePixelUnpackBuffer();
// Before the logic op mode changes.
void KeepLogicOpMode();
// Before pixels are uploaded from memory: GL's default unpack settings until the call ends.
void DefaultUnpackSettings();
// Before a frame buffer of ours is bound for reading.
void KeepReadFramebuffer();
// Before the program point size switch changes.
void KeepProgramPointSize();

}  // namespace ffglex
