#include "debris/DebrisSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "EmbeddedGlsl.h"
#include "base/gl/HostStateKeeper.h"
#include "base/gl/LogDiagnostic.h"
#include "base/gl/ScopedBindings.h"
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

// Rows of the piece table: box, shadow span and lit terms, turn and flutter, lobes,
// motion, state, reach disk.
constexpr int kTableRows = 7;

// The floor band of the contact shadows, in uv (as in the programs).
constexpr float kFloorBand = 0.08f;

// Tiles across one side of the output (a partial tile at the end counts).
int TilesFor(int pixels) {
  return (pixels + DebrisSystem::kTileSize - 1) / DebrisSystem::kTileSize;
}

}  // namespace

std::string DebrisShaderText(const char* body) {
  std::string text = "#version 410 core\n";
  text += glsl::shaders_valid_colour;
  text += glsl::debris_debris_shared;
  text += glsl::shaders_subject_cover;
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
    case Program::kTable:
      return glsl::debris_debris_table_frag;
    case Program::kAtlas:
      return glsl::debris_debris_atlas_frag;
    case Program::kBins:
      return glsl::debris_debris_bins_frag;
    case Program::kDraw:
      return glsl::debris_debris_draw_frag;
    case Program::kValid:
      return glsl::debris_debris_valid_frag;
    case Program::kLive:
      return glsl::debris_debris_live_frag;
  }
  return nullptr;
}

bool DebrisSystem::BuildPrograms() {
  const std::string quadVertex = DebrisShaderText(glsl::debris_debris_vert);
  const std::string binVertex = DebrisShaderText(glsl::debris_debris_bins_vert);
  auto build = [this](ShaderProgram& program, const std::string& vertex, Program which) {
    return program.Compile(vertex.c_str(), DebrisShaderText(FragmentSource(which)).c_str());
  };
  auto buildDraw = [this] {
    const char* fragment = FragmentSource(Program::kDraw);
    return drawPrograms.Build(glsl::debris_debris_tiles_vert, fragment ? fragment : "");
  };
  const bool built = build(simProgram, quadVertex, Program::kSimulation) &&
                     build(tableProgram, quadVertex, Program::kTable) &&
                     build(atlasProgram, quadVertex, Program::kAtlas) &&
                     build(binProgram, binVertex, Program::kBins) && buildDraw() &&
                     build(validProgram, quadVertex, Program::kValid) &&
                     build(liveProgram, quadVertex, Program::kLive);
  if (built) {
    // Asked once per set-up: a driver may draw points no larger than one pixel.
    GLfloat pointSizes[2] = {1.0f, 1.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointSizes);
    pointsFit = pointSizes[1] >= float(kTileSize);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    vertexReadsNeedFinish =
        renderer && std::strstr(reinterpret_cast<const char*>(renderer), "llvmpipe");
    return true;
  }
  for (ShaderProgram* p :
       {&simProgram, &tableProgram, &atlasProgram, &binProgram, &validProgram, &liveProgram})
    p->FreeGLResources();
  drawPrograms.Release();
  return false;
}

bool DebrisSystem::ProgramsReady() const {
  return simProgram.Ready() && tableProgram.Ready() && atlasProgram.Ready() && binProgram.Ready() &&
         drawPrograms.Ready() && validProgram.Ready() && liveProgram.Ready();
}

bool DebrisSystem::StateTargetsExist() const {
  for (const auto& set : stage)
    for (const RenderTarget& t : set)
      if (!t.Created()) return false;
  return atlas[0].Created() && atlas[1].Created() && liveTarget.Created() && pieceTable.Created() &&
         liveQuery != 0 && texelSampler.Created();
}

bool DebrisSystem::CreateStateTargets() {
  // A half-made state from an earlier failure is thrown away, since a target cannot be
  // created twice.
  for (auto& set : stage)
    for (RenderTarget& t : set) t.Release();
  for (RenderTarget& t : atlas) t.Release();
  liveTarget.Release();
  pieceTable.Release();
  if (!liveTarget.Create(kPieces, 1, GL_RGBA8)) return false;
  // Read texel by texel.
  if (!pieceTable.Create(kPieces, kTableRows, GL_RGBA32F, GL_NEAREST)) return false;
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

  subjectField = in.subjectKeyed ? in.fieldTex : 0;
  Simulate(quad, in, mat, dt, seed, aspect);
  // Counted before the atlas pass, so that the count has finished by the time the draws
  // that depend on it ask: the wait below then finds the answer in.
  countedAhead = CountLivePieces(quad, 1 - currentSet) ? 1 : 0;
  CaptureAtlas(quad, aspect);
  currentSet = 1 - currentSet;
  Draw(quad, mat, dt, aspect, in.pictureValid);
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
    p.Set("subjectKeyed", in.subjectKeyed && in.fieldTex ? 1.0f : 0.0f);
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

void DebrisSystem::Draw(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect,
                        bool pictureValid) {
  // The frame buffer and viewport current on entry (the host's) receive the finished
  // picture.
  GLint viewport[4] = {0, 0, 0, 0};
  if (const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open())
    for (int i = 0; i < 4; ++i) viewport[i] = keeper->viewport[i];
  const int viewWidth = viewport[2];
  const int viewHeight = viewport[3];
  const bool binsReady = viewWidth > 0 && viewHeight > 0 && BinsReady(viewWidth, viewHeight);
  const bool sameSize = GLint(source->resource.Width()) == viewWidth &&
                        GLint(source->resource.Height()) == viewHeight;
  const int ahead = countedAhead;
  countedAhead = -1;
  const bool counted = binsReady && (ahead >= 0 ? ahead == 1 : CountLivePieces(quad, currentSet));
  // The effect picture made valid is the whole output when no piece lives; otherwise the
  // piece draw, made after it, overwrites the tiles that pieces reach. The GPU skips the
  // piece passes when the count finds no live piece, but only a count that is in already
  // decides: waiting for one still on its way would hold up the host's thread where the
  // driver cannot predicate on the GPU. A late count draws them anyway, which gives the
  // same picture.
  const bool decided = counted && CountIsIn();
  if (decided) NoteLiveCount(dt);
  DrawValidPicture(quad, sameSize, pictureValid);
  if (!binsReady) return;
  if (decided) glBeginConditionalRender(liveQuery, GL_QUERY_WAIT);
  MakePieceTable(quad, mat, dt, aspect, viewWidth, viewHeight);
  // The bins' vertex program reads the piece table, the tiles' reads the bins. Where the
  // draw is conditional, the driver has waited for the count already.
  const bool finishFirst = !decided && vertexReadsNeedFinish;
  if (finishFirst) glFinish();
  MakeBins(quad, aspect, viewWidth, viewHeight);
  if (finishFirst) glFinish();
  DrawPieces(quad, mat, dt, aspect, sameSize, viewport);
  if (decided) glEndConditionalRender();
}

bool DebrisSystem::BinsReady(int viewWidth, int viewHeight) {
  // The pieces' tiles on the left half, the floor shadows' on the right.
  const int w = 2 * TilesFor(viewWidth);
  const int h = TilesFor(viewHeight);
  if (bins && bins->width == w && bins->height == h && bins->resource.Created()) return true;
  return binsRetry.Attempt(w, h, retryClock, [&] { return AcquireDebrisBins(bins, w, h); });
}

size_t DebrisSystem::DrawMemoryBytes() const {
  const size_t table = size_t(pieceTable.Width()) * pieceTable.Height() * 16;
  return bins ? table + size_t(bins->width) * size_t(bins->height) * 16 : table;
}

bool DebrisSystem::CountIsIn() const {
  if (countArrival != CountArrival::kAsItComes) return countArrival == CountArrival::kAlwaysIn;
  GLuint available = 0;
  glGetQueryObjectuiv(liveQuery, GL_QUERY_RESULT_AVAILABLE, &available);
  return available != 0;
}

void DebrisSystem::NoteLiveCount(float dt) {
  // The answer is in already: reading it does not wait for the GPU.
  GLuint anyLive = 0;
  glGetQueryObjectuiv(liveQuery, GL_QUERY_RESULT, &anyLive);
  quietSeconds = anyLive != 0 ? 0.0 : quietSeconds + double(dt);
  if (quietSeconds < kQuietSeconds || saidQuiet) return;
  saidQuiet = true;
  LogDiagnostic(
      "Nox Tessel: Debris is on, but no piece has broken off for 3 s: pieces break off where "
      "the subject's outline moves; check that Mask Source finds the subject (Show Mask shows "
      "it; an opaque picture needs a key) and that it moves, or raise Debris");
}

bool DebrisSystem::CountLivePieces(const ScreenQuad& quad, int set) {
  // Only one occlusion query can be active; a host that holds one gets the pieces drawn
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

void DebrisSystem::DrawValidPicture(const ScreenQuad& quad, bool sameSize, bool pictureValid) {
  // A copy costs a software rasteriser a twentieth of a pass over every pixel.
  if (sameSize && pictureValid && CopyValidPicture()) return;
  FullscreenPass pass(nullptr, validProgram);
  pass.BindTexture(0, "fxTex", source->resource.TextureId(), EffectPictureSampler(sameSize));
  pass.Draw(quad);
}

bool DebrisSystem::CopyValidPicture() const {
  const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open();
  // A copy into a multisampled buffer is an error that would leave the frame undrawn.
  if (!keeper || keeper->HostFramebufferMultisampled()) return false;
  const GLint* vp = keeper->viewport;
  const GLint w = GLint(source->resource.Width());
  const GLint h = GLint(source->resource.Height());
  // Like the pass it stands for, the copy writes the current viewport of the current
  // frame buffer; only the scissor test would clip it, and that is off.
  ffglex::KeepReadFramebuffer();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source->resource.FramebufferId());
  glBlitFramebuffer(0, 0, w, h, vp[0], vp[1], vp[0] + w, vp[1] + h, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

void DebrisSystem::SetPieceUniforms(ShaderProgram& p, const DebrisMaterial& mat, float dt,
                                    float aspect) const {
  // The piece table reads only some of these; a uniform a program lacks is skipped.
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
}

void DebrisSystem::MakePieceTable(const ScreenQuad& quad, const DebrisMaterial& mat, float dt,
                                  float aspect, int viewWidth, int viewHeight) {
  const int cur = currentSet;
  ShaderProgram& p = tableProgram;
  FullscreenPass pass(&pieceTable, p);
  pass.BindTexture(0, "s0Tex", stage[cur][0].TextureId());
  pass.BindTexture(1, "s1Tex", stage[cur][1].TextureId());
  pass.BindTexture(2, "s2Tex", stage[cur][2].TextureId());
  pass.BindTexture(3, "s3Tex", stage[cur][3].TextureId());
  SetPieceUniforms(p, mat, dt, aspect);
  // A number outside the table draws as shape 0, as the draw's variants do.
  const int shape = mat.mShape >= 0 && mat.mShape < DebrisPiecePrograms::kShapes ? mat.mShape : 0;
  p.Set("mShape", shape);
  p.Set("viewSize", float(viewWidth), float(viewHeight));
  pass.Draw(quad);
}

void DebrisSystem::MakeBins(const ScreenQuad& quad, float aspect, int viewWidth, int viewHeight) {
  ffglex::ScopedViewport keepViewport;
  const RenderTarget& target = bins->resource.target;
  ffglex::ScopedFramebufferBinding bindBins(target.FramebufferId());
  ffglex::SetViewport(0, 0, GLsizei(target.Width()), GLsizei(target.Height()));
  const GLuint none[4] = {0, 0, 0, 0};
  glClearBufferuiv(GL_COLOR, 0, none);
  FullscreenPass pass(nullptr, binProgram);
  pass.BindTexture(0, "tableTex", pieceTable.TextureId());
  binProgram.Set("viewSize", float(viewWidth), float(viewHeight));
  binProgram.Set("tileSize", float(kTileSize));
  binProgram.Set("tiles", float(TilesFor(viewWidth)), float(TilesFor(viewHeight)));
  binProgram.Set("aspect", aspect);
  // Each piece's quad ORs its bit into the tiles it covers. The switch is off again at
  // the end, as every other pass expects; the keeper puts back the host's mode.
  ffglex::KeepLogicOpMode();
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_OR);
  // The quad's vertex array only satisfies the core profile: the piece quads are made
  // from the vertex and instance numbers.
  glBindVertexArray(quad.VertexArrayId());
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 2 * kPieces);
  glBindVertexArray(0);
  glDisable(GL_COLOR_LOGIC_OP);
}

void DebrisSystem::DrawPieces(const ScreenQuad& quad, const DebrisMaterial& mat, float dt,
                              float aspect, bool sameSize, const GLint viewport[4]) {
  const int tilesX = TilesFor(viewport[2]);
  const int tilesY = TilesFor(viewport[3]);
  // The rows of tiles the floor shadows can reach (those below a tenth of the height or
  // so), with one row to spare against rounding, get the variant that draws shadows.
  const int floorRows =
      std::min(tilesY, int(std::ceil(kFloorBand * float(viewport[3]) / float(kTileSize))) + 1);
  // Points of the tile's size set up at a fraction of a quad's cost on a software
  // rasteriser. In a multisampled buffer a point's samples follow other rules (fading
  // among them), so the tiles stay quads there.
  const ffglex::HostStateKeeper* keeper = ffglex::HostStateKeeper::Open();
  const bool points = tileShape == TileShape::kPointsWhereTheyFit && pointsFit && keeper &&
                      !keeper->HostFramebufferMultisampled();
  if (points) {
    ffglex::KeepProgramPointSize();
    glEnable(GL_PROGRAM_POINT_SIZE);
  }
  const bool lit = DebrisPiecePrograms::Lit(mat.mShape, mat.mAdditive);
  // The same test as the table's on the same float.
  const bool quantised = mat.mQuant > 0.5f;
  const int cur = currentSet;
  for (const bool floorTiles : {true, false}) {
    const int firstTile = floorTiles ? 0 : floorRows * tilesX;
    const int tiles = floorTiles ? floorRows * tilesX : (tilesY - floorRows) * tilesX;
    ShaderProgram* shape = drawPrograms.ForShape(mat.mShape, lit, quantised, floorTiles);
    // A shape whose program does not build leaves its pieces out: the valid picture
    // stands there.
    if (!shape || tiles <= 0) continue;
    ShaderProgram& p = *shape;
    FullscreenPass pass(nullptr, p);
    pass.BindTexture(0, "fxTex", source->resource.TextureId());
    pass.BindTexture(1, "atlasTex", atlas[cur].TextureId());
    pass.BindTexture(2, "tableTex", pieceTable.TextureId());
    pass.BindTexture(3, "binTex", bins->resource.target.TextureId());
    pass.BindTexture(4, "fxPixel", source->resource.TextureId(), EffectPictureSampler(sameSize));
    if (subjectField) pass.BindTexture(5, "subjectField", subjectField);
    p.Set("subjectKeyed", subjectField ? 1.0f : 0.0f);
    p.Set("viewOrigin", float(viewport[0]), float(viewport[1]));
    p.Set("viewSize", float(viewport[2]), float(viewport[3]));
    p.Set("tileSize", float(kTileSize));
    p.Set("tilesX", tilesX);
    p.Set("firstTile", firstTile);
    p.Set("tilePoints", points ? 1 : 0);
    SetPieceUniforms(p, mat, dt, aspect);
    // The quad's vertex array only satisfies the core profile: the tiles are made from
    // the vertex and instance numbers.
    glBindVertexArray(quad.VertexArrayId());
    if (points)
      glDrawArraysInstanced(GL_POINTS, 0, 1, tiles);
    else
      glDrawArraysInstanced(GL_TRIANGLES, 0, 6, tiles);
    glBindVertexArray(0);
  }
  // Off again, as every other pass expects; the keeper puts back the host's switch.
  if (points) glDisable(GL_PROGRAM_POINT_SIZE);
}

void DebrisSystem::Release() {
  for (ShaderProgram* p :
       {&simProgram, &tableProgram, &atlasProgram, &binProgram, &validProgram, &liveProgram})
    p->FreeGLResources();
  drawPrograms.Release();
  liveTarget.Release();
  pieceTable.Release();
  ReleaseDebrisBins(bins);
  binsRetry.Reset();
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
