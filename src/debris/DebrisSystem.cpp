#include "debris/DebrisSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "EmbeddedGlsl.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/ScopedBindings.h"
#include "debris/DebrisGLState.h"
#include "debris/DebrisMaterials.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FullscreenPass.h"

namespace {

constexpr float kFirstFrameDt = 1.0f / 60.0f;
// The debris clock wraps so that float time keeps enough precision for the twinkles.
constexpr float kClockPeriod = 4096.0f;
// Seeds repeat after this many debris frames.
constexpr int kSeedPeriod = 9973;

// Hostile values never reach the shaders: anything that is not a number takes the
// value that leaves the simulation in its ordinary state.
float FiniteOr(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// One quad per piece, in each draw of the pieces and of their floor shadows.
constexpr GLsizei kPieceInstances = DebrisSystem::kPieces;

// The piece draws write a colour and a glow: draw buffers 0 and 1, mapped to the layers
// of the group drawn.
constexpr GLsizei kPieceDrawBuffers = ScopedPieceLayerBlending::kDrawBuffers;

}  // namespace

std::string DebrisShaderText(const char* body) {
  std::string text = "#version 410 core\n";
  text += glsl::debris_debris_shared;
  text += "\n";
  text += body ? body : "";
  return text;
}

float DebrisSeed(int frameCounter) {
  // A golden-ratio walk over [1, 17): consecutive frames land far apart and the
  // sequence repeats every kSeedPeriod frames. The range stays small because the
  // hashes multiply the seed by up to ~1000, and a float product beyond 2^16 keeps too
  // few fraction bits to stay random (a seed of (n mod 9973) * 0.618 reached 6164 and
  // collapsed spawning onto a few spots).
  const int n = ((frameCounter % kSeedPeriod) + kSeedPeriod) % kSeedPeriod;
  const double turn = std::fmod(static_cast<double>(n) * 0.6180339887498949, 1.0);
  return 1.0f + 16.0f * static_cast<float>(turn);
}

const char* DebrisSystem::FragmentSource(Program program) const {
  switch (program) {
    case Program::kSimulation:
      return glsl::debris_debris_sim_frag;
    case Program::kDraw:
      return glsl::debris_debris_composite_frag;
    case Program::kAtlas:
      return glsl::debris_debris_atlas_frag;
    case Program::kPieces:
      return glsl::debris_debris_pieces_frag;
    case Program::kValid:
      return glsl::debris_debris_valid_frag;
    case Program::kLive:
      return glsl::debris_debris_live_frag;
  }
  return nullptr;
}

bool DebrisSystem::BuildPrograms() {
  const std::string quadVertex = DebrisShaderText(glsl::debris_debris_vert);
  auto build = [this](ShaderProgram& program, const std::string& vertex, Program which) {
    return program.Compile(vertex.c_str(), DebrisShaderText(FragmentSource(which)).c_str());
  };
  auto buildPieces = [this] {
    const char* fragment = FragmentSource(Program::kPieces);
    return piecePrograms.Build(glsl::debris_debris_pieces_vert, fragment ? fragment : "");
  };
  const bool built = build(simProgram, quadVertex, Program::kSimulation) &&
                     build(drawProgram, quadVertex, Program::kDraw) &&
                     build(atlasProgram, quadVertex, Program::kAtlas) && buildPieces() &&
                     build(validProgram, quadVertex, Program::kValid) &&
                     build(liveProgram, quadVertex, Program::kLive);
  if (built) return true;
  for (ShaderProgram* p : {&simProgram, &drawProgram, &atlasProgram, &validProgram, &liveProgram})
    p->FreeGLResources();
  piecePrograms.Release();
  return false;
}

bool DebrisSystem::ProgramsReady() const {
  return simProgram.Ready() && drawProgram.Ready() && atlasProgram.Ready() &&
         piecePrograms.Ready() && validProgram.Ready() && liveProgram.Ready();
}

bool DebrisSystem::StateTargetsExist() const {
  for (const auto& set : stage)
    for (const RenderTarget& t : set)
      if (!t.Created()) return false;
  return atlas[0].Created() && atlas[1].Created() && liveTarget.Created() && liveQuery != 0 &&
         texelSampler.Created();
}

bool DebrisSystem::CreateStateTargets() {
  // A half-made state from an earlier failure is thrown away, since a target cannot be
  // created twice.
  for (auto& set : stage)
    for (RenderTarget& t : set) t.Release();
  for (RenderTarget& t : atlas) t.Release();
  liveTarget.Release();
  if (!liveTarget.Create(kPieces, 1, GL_RGBA8)) return false;
  if (liveQuery == 0) glGenQueries(1, &liveQuery);
  if (liveQuery == 0 || !texelSampler.Create()) return false;
  for (int set = 0; set < 2; ++set) {
    for (RenderTarget& t : stage[set])
      if (!t.Create(kPieces, 1, GL_RGBA32F)) return false;
    if (!atlas[set].Create(kAtlasWidth, kAtlasHeight, GL_RGBA8)) return false;
  }
  // Zero life everywhere: every piece starts dead.
  ffglex::ScopedViewport keepViewport;
  for (const auto& set : stage)
    for (const RenderTarget& t : set) ClearTarget(t);
  for (const RenderTarget& t : atlas) ClearTarget(t);
  return true;
}

bool DebrisSystem::Ready() const {
  return ProgramsReady() && source && source->resource.Created() && StateTargetsExist() &&
         size[0] > 0 && size[1] > 0;
}

bool DebrisSystem::InvertedSkipSupported() {
  // Inverted conditions are core from GL 4.5 on; the plug-in asks for 4.1 only.
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 4 || (major == 4 && minor >= 5);
}

bool DebrisSystem::EnsureDebris(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!ProgramsReady()) {
    // A failed build stays failed until the next GL set-up: retrying every frame would
    // only repeat the same compile error.
    if (programsFailed) return false;
    if (!BuildPrograms()) {
      programsFailed = true;
      return false;
    }
    invertedSkip = InvertedSkipSupported();
  }
  if (!AcquirePooledTarget(source, width, height)) return false;
  if (!StateTargetsExist() && !CreateStateTargets()) return false;
  size[0] = width;
  size[1] = height;
  return true;
}

void DebrisSystem::RenderDebris(const ScreenQuad& quad, const Inputs& in) {
  if (!Ready()) return;
  currentSet &= 1;

  const float dt = std::isfinite(in.dt) && in.dt >= 0.0f ? in.dt : kFirstFrameDt;
  retryClock += double(dt);
  ptime = std::fmod(FiniteOr(ptime, 0.0f) + dt, kClockPeriod);
  if (!(ptime >= 0.0f)) ptime = 0.0f;

  // The counter only feeds the seed, so on overflow it restarts at a value with the
  // same remainder and the seed sequence carries on unbroken.
  if (frameCounter < 0) frameCounter = 0;
  if (frameCounter == INT_MAX) frameCounter %= kSeedPeriod;
  ++frameCounter;
  const float seed = DebrisSeed(frameCounter);

  const int row = std::clamp(in.materialRow, 0, kDebrisMaterialCount - 1);
  const DebrisMaterial& mat = kDebrisMaterials[row];
  const float aspect = static_cast<float>(size[0]) / static_cast<float>(size[1]);

  Simulate(quad, in, mat, dt, seed, aspect);
  // Counted before the atlas pass, so that the count has finished by the time the draws
  // that depend on it ask: the wait below then finds the answer in.
  countedAhead = CountLivePieces(quad, 1 - currentSet) ? 1 : 0;
  CaptureAtlas(quad, aspect);
  currentSet = 1 - currentSet;
  Draw(quad, mat, dt, aspect);
}

void DebrisSystem::Simulate(const ScreenQuad& quad, const Inputs& in, const DebrisMaterial& mat,
                            float dt, float seed, float aspect) {
  const int cur = currentSet;
  const int next = 1 - cur;
  const float collide = FiniteOr(in.collide, 1.0f);
  for (int s = 0; s < kStages; ++s) {
    FullscreenPass pass(&stage[next][s], simProgram);
    pass.BindTexture(0, "fxTex", source->resource.TextureId());
    pass.BindTexture(1, "s0Tex", stage[cur][0].TextureId());
    pass.BindTexture(2, "s1Tex", stage[cur][1].TextureId());
    pass.BindTexture(3, "s2Tex", stage[cur][2].TextureId());
    pass.BindTexture(4, "physTex", in.physTex);
    pass.BindTexture(5, "fieldTex", in.fieldTex);
    pass.BindTexture(6, "motionTex", in.motionTex);
    pass.BindTexture(7, "s3Tex", stage[cur][3].TextureId());
    ShaderProgram& p = simProgram;
    p.Set("useMotion", in.useMotion ? 1.0f : 0.0f);
    p.Set("dt", dt);
    p.Set("amount", FiniteOr(in.amount, 0.0f));
    p.Set("inertia", FiniteOr(in.inertia, 1.0f));
    p.Set("seed", seed);
    p.Set("stage", static_cast<float>(s));
    p.Set("aspect", aspect);
    p.Set("mG", mat.mG);
    p.Set("mTau", mat.mTau);
    p.Set("mInherit", mat.mInherit);
    p.Set("mPop", mat.mPop);
    p.Set("mSpin", mat.mSpin);
    p.Set("mLife", mat.mLife);
    p.Set("mSizeMin", mat.mSizeMin);
    p.Set("mSizeMax", mat.mSizeMax);
    p.Set("mSpawn", mat.mSpawn);
    p.Set("mDrip", mat.mDrip);
    p.Set("mTurb", mat.mTurb);
    p.Set("mSizeBy", mat.mSizeBy);
    p.Set("mRest", mat.mRest);
    p.Set("mFric", mat.mFric);
    p.Set("mCollide", mat.mCollide * collide);
    p.Set("mFloor", FiniteOr(in.ground, 1.0f));
    pass.Draw(quad);
  }
}

void DebrisSystem::CaptureAtlas(const ScreenQuad& quad, float aspect) {
  const int cur = currentSet;
  const int next = 1 - cur;
  FullscreenPass pass(&atlas[next], atlasProgram);
  pass.BindTexture(0, "fxTex", source->resource.TextureId());
  pass.BindTexture(1, "prevAtlas", atlas[cur].TextureId());
  pass.BindTexture(2, "s0Tex", stage[next][0].TextureId());
  pass.BindTexture(3, "s2Tex", stage[next][2].TextureId());
  atlasProgram.Set("aspect", aspect);
  pass.Draw(quad);
}

void DebrisSystem::Draw(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect) {
  // The frame buffer and viewport current on entry (the host's) receive the finished
  // picture; the layers match the viewport texel for texel.
  GLint viewport[4] = {0, 0, 0, 0};
  if (const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open())
    for (int i = 0; i < 4; ++i) viewport[i] = keeper->viewport[i];
  bool layersReady = false;
  if (viewport[2] > 0 && viewport[3] > 0 &&
      layersRetry.MayTry(viewport[2], viewport[3], retryClock)) {
    layersReady = AcquireDebrisLayers(layers, viewport[2], viewport[3]);
    layersRetry.Record(layersReady, viewport[2], viewport[3], retryClock);
  }
  const bool sameSize = GLint(source->resource.Width()) == viewport[2] &&
                        GLint(source->resource.Height()) == viewport[3];
  const int ahead = countedAhead;
  countedAhead = -1;
  const bool counted = layersReady && (ahead >= 0 ? ahead == 1 : CountLivePieces(quad, currentSet));
  // The effect picture made valid is the whole output when no piece lives; otherwise the
  // composite, drawn after it, overwrites every pixel. The GPU skips what the count makes
  // unneeded, but only a count that is in already decides: waiting for one still on its
  // way would hold up the host's thread where the driver cannot predicate on the GPU. A
  // late count draws both, in this order, which gives the same picture.
  const bool decided = counted && CountIsIn();
  const bool skipValid = decided && invertedSkip;
  if (skipValid) glBeginConditionalRender(liveQuery, GL_QUERY_WAIT_INVERTED);
  DrawValidPicture(quad, sameSize);
  if (skipValid) glEndConditionalRender();
  if (!layersReady) return;
  if (decided) glBeginConditionalRender(liveQuery, GL_QUERY_WAIT);
  DrawPieceLayers(quad, mat, dt, aspect);
  CompositeLayers(quad, sameSize);
  if (decided) glEndConditionalRender();
}

bool DebrisSystem::CountIsIn() const {
  if (countArrival != CountArrival::kAsItComes) return countArrival == CountArrival::kAlwaysIn;
  GLuint available = 0;
  glGetQueryObjectuiv(liveQuery, GL_QUERY_RESULT_AVAILABLE, &available);
  return available != 0;
}

bool DebrisSystem::CountLivePieces(const ScreenQuad& quad, int set) {
  // Only one occlusion query can be active; a host that holds one gets the layers drawn
  // unconditionally.
  for (GLenum target : {GL_ANY_SAMPLES_PASSED, GL_SAMPLES_PASSED}) {
    GLint active = 0;
    glGetQueryiv(target, GL_CURRENT_QUERY, &active);
    if (active != 0) return false;
  }
  FullscreenPass pass(&liveTarget, liveProgram);
  pass.BindTexture(0, "s1Tex", stage[set & 1][1].TextureId());
  glBeginQuery(GL_ANY_SAMPLES_PASSED, liveQuery);
  pass.Draw(quad);
  glEndQuery(GL_ANY_SAMPLES_PASSED);
  return true;
}

// An effect picture of the output's size is read texel by texel: a filtered read at a
// texel's centre gives the same value at several times the cost on a software
// rasteriser.
GLuint DebrisSystem::EffectPictureSampler(bool sameSize) const {
  return sameSize ? texelSampler.Id() : 0;
}

void DebrisSystem::DrawValidPicture(const ScreenQuad& quad, bool sameSize) {
  FullscreenPass pass(nullptr, validProgram);
  pass.BindTexture(0, "fxTex", source->resource.TextureId(), EffectPictureSampler(sameSize));
  pass.Draw(quad);
}

void DebrisSystem::DrawPieceLayers(const ScreenQuad& quad, const DebrisMaterial& mat, float dt,
                                   float aspect) {
  if (!layers) return;
  const DebrisLayers& set = layers->resource;
  const int cur = currentSet;
  ShaderProgram* shape =
      piecePrograms.ForShape(mat.mShape, DebrisPiecePrograms::Lit(mat.mShape, mat.mAdditive));
  ffglex::ScopedViewport keepViewport;
  ffglex::ScopedFramebufferBinding bindLayers(set.FramebufferId());
  ffglex::SetViewport(0, 0, set.Width(), set.Height());
  DebrisLayers::Clear();
  // A shape whose program does not build leaves its pieces out; the shadows still fall.
  // The quad's vertex array only satisfies the core profile: the piece programs make
  // their corners from the vertex and instance numbers.
  glBindVertexArray(quad.VertexArrayId());
  ScopedPieceLayerBlending blending;
  auto draw = [&](ShaderProgram& p, const GLenum* buffers, int group) {
    FullscreenPass pass(nullptr, p);
    pass.BindTexture(0, "fxTex", source->resource.TextureId());
    pass.BindTexture(1, "atlasTex", atlas[cur].TextureId());
    pass.BindTexture(2, "s0Tex", stage[cur][0].TextureId());
    pass.BindTexture(3, "s1Tex", stage[cur][1].TextureId());
    pass.BindTexture(4, "s2Tex", stage[cur][2].TextureId());
    pass.BindTexture(5, "s3Tex", stage[cur][3].TextureId());
    p.Set("layerSize", float(set.Width()), float(set.Height()));
    p.Set("lastDt", dt);
    p.Set("aspect", aspect);
    p.Set("ptime", ptime);
    p.Set("mLife", mat.mLife);
    p.Set("mStretch", mat.mStretch);
    p.Set("mExpand", mat.mExpand);
    p.Set("mTwinkle", mat.mTwinkle);
    p.Set("mAdditive", mat.mAdditive);
    p.Set("mQuant", mat.mQuant);
    p.Set("mFlutA", mat.mFlutA);
    p.Set("mFlutW", mat.mFlutW);
    p.Set("layerGroup", group);
    glDrawBuffers(kPieceDrawBuffers, buffers);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kPieceInstances);
  };
  // Each draw blends only the layers it writes, through draw buffers 0 (colour) and 1
  // (glow): the pieces in front into the front colour and glow, the floor shadows into
  // the alpha of the front glow, the pieces behind into the behind colour and glow.
  // Blending the others would cost as much again, and two draw buffers are all the
  // blend state there is to save and put back.
  const GLenum front[kPieceDrawBuffers] = {GL_COLOR_ATTACHMENT0 + DebrisLayers::kFront,
                                           GL_COLOR_ATTACHMENT0 + DebrisLayers::kGlowFrontShadow};
  const GLenum shadows[kPieceDrawBuffers] = {GL_NONE,
                                             GL_COLOR_ATTACHMENT0 + DebrisLayers::kGlowFrontShadow};
  const GLenum behind[kPieceDrawBuffers] = {GL_COLOR_ATTACHMENT0 + DebrisLayers::kBack,
                                            GL_COLOR_ATTACHMENT0 + DebrisLayers::kGlowBack};
  if (shape) draw(*shape, front, 0);
  draw(piecePrograms.Shadow(), shadows, 0);
  if (shape) draw(*shape, behind, 1);
  glBindVertexArray(0);
}

void DebrisSystem::CompositeLayers(const ScreenQuad& quad, bool sameSize) {
  if (!layers) return;
  FullscreenPass pass(nullptr, drawProgram);
  pass.BindTexture(0, "fxTex", source->resource.TextureId(), EffectPictureSampler(sameSize));
  const DebrisLayers& set = layers->resource;
  pass.BindTexture(1, "frontLayer", set.TextureId(DebrisLayers::kFront));
  pass.BindTexture(2, "backLayer", set.TextureId(DebrisLayers::kBack));
  pass.BindTexture(3, "glowFrontLayer", set.TextureId(DebrisLayers::kGlowFrontShadow));
  pass.BindTexture(4, "glowBackLayer", set.TextureId(DebrisLayers::kGlowBack));
  pass.Draw(quad);
}

void DebrisSystem::Release() {
  for (ShaderProgram* p : {&simProgram, &drawProgram, &atlasProgram, &validProgram, &liveProgram})
    p->FreeGLResources();
  piecePrograms.Release();
  liveTarget.Release();
  ReleaseDebrisLayers(layers);
  layersRetry.Reset();
  if (liveQuery) glDeleteQueries(1, &liveQuery);
  liveQuery = 0;
  texelSampler.Release();
  for (auto& set : stage)
    for (RenderTarget& t : set) t.Release();
  for (RenderTarget& t : atlas) t.Release();
  ReleasePooledTarget(source);
  size[0] = size[1] = 0;
  programsFailed = false;
}
