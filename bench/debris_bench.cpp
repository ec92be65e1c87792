// Cost of the debris route against the direct route (the same frame without debris),
// in one run: at 1920 x 1080 for every material with all 96 pieces alive and once with
// no live piece, at 1280 x 720 and 3840 x 2160 for "Digital" and with no live piece; the
// memory of the draw's scratch at each size; and at 1920 x 1080 the debris passes one by
// one for "Gas Fire" and "Digital".
//
// Timing is the wall clock around glFinish: on a software rasteriser GL timer queries
// do not cover whole passes. Processor time (all threads) is shown beside it. Usage:
// debris_bench [--quick] [--per-pixel] [--passes] (--quick: "Gas Fire" and "Digital" at
// 1920 x 1080 only; --per-pixel: also the per-pixel draw over all pieces at every pixel,
// once, which takes seconds; --passes: only the passes one by one).

#include <GL/glew.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedGlsl.h"
#include "HeadlessGL.h"
#include "InputTexture.h"
#include "OutputTarget.h"
#include "base/gl/HostStateKeeper.h"
#include "debris/DebrisMaterials.h"
#include "debris/DebrisSystem.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "host/GLLoader.h"
#include "pipeline/FullscreenPass.h"

namespace {

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{1920, 1080}, {1280, 720}, {3840, 2160}};

// Host parameter indices.
enum : uint32_t { kDebris = 14, kMaterial = 17, kRenderScale = 23 };
// Just above the threshold that turns debris off: the route runs, yet a dead slot
// spawns with a chance of well under 0.1 % a frame.
constexpr float kBarelyDebris = 0.0011f;
constexpr float kFullScale = 1.0f;  // "Full"

const char* const kLabels[kDebrisMaterialCount] = {"Fragment",  "Solid",    "Leaf Paper", "Water",
                                                   "Viscous",   "Gas Fire", "Light",      "Sparks",
                                                   "Sand Dust", "Digital"};

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of the whole process, the rasteriser's worker threads included: on a
// machine shared with other work it says more than the wall clock.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "debris_bench: %s\n", what.c_str());
  std::exit(1);
}

// A figure (body and head) over transparency, premultiplied RGBA8, shifted by `offset`
// picture heights so that pictures played in turn move.
std::vector<uint8_t> Figure(int w, int h, float offset) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  const float s = float(h);
  const float cx = 0.5f * float(w) + offset * s;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float bx = (float(x) - cx) / (0.16f * s), by = (float(y) - 0.38f * s) / (0.28f * s);
      const float hx = (float(x) - cx) / (0.09f * s), hy = (float(y) - 0.76f * s) / (0.09f * s);
      if (bx * bx + by * by >= 1.0f && hx * hx + hy * hy >= 1.0f) continue;
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(90 + (x * 7) % 120);
      p[1] = uint8_t(60 + (y * 5) % 100);
      p[2] = 140;
      p[3] = 255;
    }
  }
  return px;
}

// All 96 pieces alive (or all dead), spread over the picture on a 12 x 8 grid at depths
// from in front of the performer to behind it, with tiles of an opaque colour to draw
// from.
void FillPieces(const DebrisSystem& debris, int row, bool alive = true) {
  const DebrisMaterial& m = kDebrisMaterials[row];
  const float mid = 0.5f * (m.mSizeMin + m.mSizeMax);
  std::vector<float> stages[DebrisSystem::kStages];
  for (auto& s : stages) s.resize(size_t(DebrisSystem::kPieces) * 4);
  for (int i = 0; i < DebrisSystem::kPieces; ++i) {
    const float u = 0.08f + 0.84f * (float(i % 12) + 0.5f) / 12.0f;
    const float v = 0.1f + 0.8f * (float(i / 12) + 0.5f) / 8.0f;
    const float k = float(i) / float(DebrisSystem::kPieces - 1);
    const float values[DebrisSystem::kStages][4] = {
        {u, v, 0.2f * std::sin(float(i)), 0.2f * std::cos(float(i))},
        {alive ? 0.9f : 0.0f, 0.0f, float(i) * 0.3f, 1.0f},
        {mid * (0.7f + 0.6f * k), float(i) * 1.01f, 0.0f, 1.0f},
        {-0.6f + 1.6f * k, 0.0f, float(i) * 0.2f, 0.5f}};
    for (int s = 0; s < DebrisSystem::kStages; ++s)
      for (int c = 0; c < 4; ++c) stages[s][size_t(i * 4 + c)] = values[s][c];
  }
  for (int s = 0; s < DebrisSystem::kStages; ++s) {
    glBindTexture(GL_TEXTURE_2D, debris.CurrentStage(s).TextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, DebrisSystem::kPieces, 1, GL_RGBA, GL_FLOAT,
                    stages[s].data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, debris.CurrentAtlas().FramebufferId());
  const GLfloat tile[4] = {0.55f, 0.4f, 0.3f, 1.0f};
  glClearBufferfv(GL_COLOR, 0, tile);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
}

int CountAlive(const DebrisSystem& debris) {
  std::vector<float> texels(size_t(DebrisSystem::kPieces) * 4);
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, debris.CurrentStage(1).FramebufferId());
  glReadPixels(0, 0, DebrisSystem::kPieces, 1, GL_RGBA, GL_FLOAT, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
  int alive = 0;
  for (int i = 0; i < DebrisSystem::kPieces; ++i) alive += texels[size_t(i * 4)] > 0.0f ? 1 : 0;
  return alive;
}

// The effect built into this program, with its debris state reachable and the end of
// the main pass marked, so the debris passes can be told apart from the rest.
class DebrisProbe : public ZURO_Tessel {
 public:
  const DebrisSystem& DebrisState() const { return debris; }
  void OnAfterMainDraw() override {
    glFinish();
    mainEnd = Seconds();
  }
  double mainEnd = 0;
};

// The debris passes callable one at a time, and the per-pixel draw over all 96 pieces
// at every pixel, read from the tests' reference text.
class PassProbe : public DebrisSystem {
 public:
  using DebrisSystem::BinsReadyForBench;
  using DebrisSystem::CaptureAtlas;
  using DebrisSystem::CountLivePieces;
  using DebrisSystem::Draw;
  using DebrisSystem::DrawPieces;
  using DebrisSystem::DrawValidPicture;
  using DebrisSystem::MakeBins;
  using DebrisSystem::MakePieceTable;
  using DebrisSystem::Simulate;

  bool BuildPerPixelDraw() {
    // With ccache's base_dir the file name is relative to the folder the compiler ran
    // in, which is the benchmark's output folder.
    std::string path = __FILE__;
    if (path.empty() || path[0] != '/') {
      char exe[4096] = {};
      const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
      std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string(".");
      path = dir.substr(0, dir.find_last_of('/')) + "/" + path;
    }
    path = path.substr(0, path.find_last_of('/')) + "/../tests/debris/reference_draw.frag.glsl";
    std::ifstream file(path);
    if (!file) return false;
    std::stringstream text;
    text << file.rdbuf();
    const std::string body = text.str();
    return perPixel.Compile(DebrisShaderText(glsl::debris_debris_vert).c_str(),
                            DebrisShaderText(body.c_str()).c_str());
  }
  void PerPixelDraw(const ScreenQuad& quad, const DebrisMaterial& mat, float dt, float aspect) {
    const int cur = currentSet;
    FullscreenPass pass(nullptr, perPixel);
    pass.BindTexture(0, "fxTex", source->resource.TextureId());
    pass.BindTexture(1, "atlasTex", atlas[cur].TextureId());
    for (int s = 0; s < kStages; ++s) {
      const std::string name = "s" + std::to_string(s) + "Tex";
      pass.BindTexture(GLuint(2 + s), name.c_str(), stage[cur][s].TextureId());
    }
    ShaderProgram& p = perPixel;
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
    p.Set("mShape", static_cast<int>(mat.mShape));
    pass.Draw(quad);
  }
  ShaderProgram perPixel;
};

struct Frames {
  std::vector<std::unique_ptr<hostkit::InputTexture>> textures;
  std::vector<ffgl::TextureDesc> descs;
};

Frames MakeFrames(Size size) {
  Frames f;
  std::string error;
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> px = Figure(size.width, size.height, 0.04f * float(i) - 0.06f);
    auto t = hostkit::InputTexture::FromRGBA8(uint32_t(size.width), uint32_t(size.height),
                                              px.data(), &error);
    if (!t) Fail(error);
    f.descs.push_back(t->Desc());
    f.textures.push_back(std::move(t));
  }
  return f;
}

struct FrameCost {
  double frameMs = 0;   // the whole frame
  double cpuMs = 0;     // processor time of the whole frame
  double debrisMs = 0;  // from the end of the main pass to the end of the frame
  int alive = 0;        // live pieces after the last frame
};

// Whole frames through the effect, glFinish before and after each. With `row` >= 0 the
// debris state is refilled before every frame (outside the timing) with 96 live pieces,
// or with 96 dead ones when `alive` is false.
FrameCost RunFrames(DebrisProbe& probe, const Frames& frames, const hostkit::OutputTarget& host,
                    int row, int warm, int timed, double* clock, bool alive = true) {
  FrameCost cost;
  for (int i = 0; i < warm + timed; ++i) {
    ffgl::TextureDesc desc = frames.descs[size_t(i) % frames.descs.size()];
    ffgl::TextureDesc* list[1] = {&desc};
    const ffgl::ProcessOpenGLData data{1, list, host.fbo()};
    probe.SetTime(*clock);
    *clock += 1.0 / 60.0;
    if (row >= 0 && probe.DebrisState().Ready()) FillPieces(probe.DebrisState(), row, alive);
    host.Bind();
    glFinish();
    const double t0 = Seconds();
    const double c0 = CpuSeconds();
    if (ffglex::KeptCall([&] { return probe.ProcessOpenGL(&data); }) != FF_SUCCESS)
      Fail("frame failed");
    glFinish();
    const double t1 = Seconds();
    const double c1 = CpuSeconds();
    if (i < warm) continue;
    cost.frameMs += 1000.0 * (t1 - t0) / timed;
    cost.cpuMs += 1000.0 * (c1 - c0) / timed;
    cost.debrisMs += 1000.0 * (t1 - probe.mainEnd) / timed;
  }
  if (row >= 0) cost.alive = CountAlive(probe.DebrisState());
  return cost;
}

struct PassCost {
  double wallMs;
  double cpuMs;
};

// Each repetition is finished on its own: a tiling rasteriser drops an opaque pass
// drawn over an earlier one before it ran, so back-to-back repetitions would count one.
template <typename Body>
PassCost TimeMs(int repeats, Body body) {
  glFinish();
  const double t0 = Seconds();
  const double c0 = CpuSeconds();
  for (int r = 0; r < repeats; ++r) {
    body();
    glFinish();
  }
  return {1000.0 * (Seconds() - t0) / repeats, 1000.0 * (CpuSeconds() - c0) / repeats};
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// One way of running a frame: the direct route (row < 0), or the debris route with a
// material row and 96 live or dead pieces.
struct RouteCase {
  std::string label;
  int row;
  bool alive;
  std::vector<double> frameMs, cpuMs, debrisMs, ratio, cpuRatio;
  int lastAlive = 0;
};

// The direct route and the debris route for each of `rows` (96 live pieces) and with no
// live piece, at one size. The cases take turns frame by frame, `rounds` times, after
// one warm-up frame each; every debris frame is divided by the direct frame of its own
// round, and the median over the rounds is reported, so a load that drifts over the
// run moves both sides of a ratio alike.
void RouteCosts(Size size, const std::vector<int>& rows, int rounds) {
  std::string error;
  auto host = hostkit::OutputTarget::Create(uint32_t(size.width), uint32_t(size.height), &error);
  if (!host) Fail(error);
  const Frames frames = MakeFrames(size);
  DebrisProbe probe;
  const ffgl::Viewport vp{0, 0, uint32_t(size.width), uint32_t(size.height)};
  if (ffglex::KeptCall([&] { return probe.InitGL(&vp); }) != FF_SUCCESS) Fail("InitGL");
  probe.SetFloatParameter(kRenderScale, kFullScale);
  double clock = 10.0;

  std::vector<RouteCase> cases;
  cases.push_back({"direct route", -1, true, {}, {}, {}, {}, {}});
  for (int row : rows)
    cases.push_back({std::string(kLabels[row]) + ", 96 live", row, true, {}, {}, {}, {}, {}});
  cases.push_back({"no live piece", 9, false, {}, {}, {}, {}, {}});
  auto run = [&](RouteCase& c, int timed) {
    // The debris amount only scales spawning, and the pieces are refilled every frame;
    // with no live piece it stays just above "off", so that hardly any piece is born.
    probe.SetFloatParameter(kDebris, c.alive ? 1.0f : kBarelyDebris);
    probe.SetFloatParameter(kMaterial, c.row < 0 ? 0.0f : float(c.row + 2));
    return RunFrames(probe, frames, *host, c.row, 0, timed, &clock, c.alive);
  };
  for (RouteCase& c : cases) run(c, 1);
  for (int r = 0; r < rounds; ++r) {
    FrameCost direct{};
    for (RouteCase& c : cases) {
      const FrameCost cost = run(c, 1);
      if (c.row >= 0 && !probe.DebrisState().Ready()) Fail("the debris route was not taken");
      if (c.row < 0) direct = cost;
      c.frameMs.push_back(cost.frameMs);
      c.cpuMs.push_back(cost.cpuMs);
      c.debrisMs.push_back(cost.debrisMs);
      c.ratio.push_back(cost.frameMs / direct.frameMs);
      c.cpuRatio.push_back(cost.cpuMs / direct.cpuMs);
      c.lastAlive = cost.alive;
    }
  }

  std::printf("\n%dx%d, wall clock with glFinish, median of %d interleaved rounds\n", size.width,
              size.height, rounds);
  for (const RouteCase& c : cases) {
    if (c.row < 0) {
      std::printf("%-26s %9.1f ms/frame (cpu %9.1f ms)\n", c.label.c_str(), Median(c.frameMs),
                  Median(c.cpuMs));
      continue;
    }
    std::printf(
        "debris %-19s %9.1f ms/frame (cpu %9.1f ms)  ratio %5.3f (cpu %5.3f)  "
        "debris passes %8.1f ms  (%d alive)\n",
        c.label.c_str(), Median(c.frameMs), Median(c.cpuMs), Median(c.ratio), Median(c.cpuRatio),
        Median(c.debrisMs), c.lastAlive);
  }
  std::printf("draw scratch (piece table and tile bins): %.3f MB at the output size\n",
              double(probe.DebrisState().DrawMemoryBytes()) / (1024.0 * 1024.0));
  ffglex::KeptCall([&] { return probe.DeInitGL(); });
}

// The debris passes alone at 1920 x 1080, fed with the fields of one effect frame: for
// each of `rows` the draw's own passes with 96 live pieces and with none, and with
// `perPixel` the per-pixel draw over all pieces at every pixel (seconds per frame).
void PassCosts(const std::vector<int>& rows, int repeats, bool perPixel) {
  const Size size = kSizes[0];
  std::string error;
  auto host = hostkit::OutputTarget::Create(uint32_t(size.width), uint32_t(size.height), &error);
  if (!host) Fail(error);
  const Frames frames = MakeFrames(size);
  DebrisProbe probe;
  const ffgl::Viewport vp{0, 0, uint32_t(size.width), uint32_t(size.height)};
  if (ffglex::KeptCall([&] { return probe.InitGL(&vp); }) != FF_SUCCESS) Fail("InitGL");
  probe.SetFloatParameter(kRenderScale, kFullScale);
  probe.SetFloatParameter(kDebris, 1.0f);
  probe.SetFloatParameter(kMaterial, float(9 + 2));
  double clock = 10.0;
  RunFrames(probe, frames, *host, -1, 1, 0, &clock);

  ScreenQuad quad;
  if (!ffglex::KeptCall([&] { return quad.Initialise(); })) Fail("quad");
  PassProbe passes;
  if (!ffglex::KeptCall([&] { return passes.EnsureDebris(size.width, size.height); }))
    Fail("EnsureDebris");
  if (perPixel && !ffglex::KeptCall([&] { return passes.BuildPerPixelDraw(); }))
    Fail("the per-pixel reference draw does not build");
  DebrisSystem::Inputs in{};
  in.dt = 1.0f / 60.0f;
  in.amount = 1.0f;
  in.inertia = 1.0f;
  in.collide = 1.0f;
  in.ground = 1.0f;
  in.physTex = probe.Physics().Current().TextureId();
  in.fieldTex = probe.Mask().Current().TextureId();
  in.motionTex = probe.Motion().Current().TextureId();
  in.useMotion = probe.MotionEnabled();
  const float aspect = float(size.width) / float(size.height);
  host->Bind();
  GLint viewport[4] = {0, 0, size.width, size.height};
  if (!ffglex::KeptCall([&] { return passes.BinsReadyForBench(viewport[2], viewport[3]); }))
    Fail("tile bins");
  for (int row : rows) {
    in.materialRow = row;
    const DebrisMaterial& mat = kDebrisMaterials[row];
    FillPieces(passes, row);
    const PassCost sim = TimeMs(50, [&] {
      ffglex::KeptCall([&] { passes.Simulate(quad, in, mat, in.dt, 1.61803f, aspect); });
    });
    const PassCost atlas =
        TimeMs(50, [&] { ffglex::KeptCall([&] { passes.CaptureAtlas(quad, aspect); }); });
    FillPieces(passes, row);
    // The first draw of a material builds its shape's piece program.
    const PassCost firstDraw =
        TimeMs(1, [&] { ffglex::KeptCall([&] { passes.Draw(quad, mat, in.dt, aspect, true); }); });
    const PassCost count = TimeMs(repeats, [&] {
      ffglex::KeptCall([&] { passes.CountLivePieces(quad, passes.currentSet); });
    });
    const PassCost valid = TimeMs(
        repeats, [&] { ffglex::KeptCall([&] { passes.DrawValidPicture(quad, true, true); }); });
    // The pass that makes a picture valid, where the driver cannot copy it.
    const PassCost validPass = TimeMs(
        repeats, [&] { ffglex::KeptCall([&] { passes.DrawValidPicture(quad, true, false); }); });
    const PassCost table = TimeMs(repeats, [&] {
      ffglex::KeptCall(
          [&] { passes.MakePieceTable(quad, mat, in.dt, aspect, viewport[2], viewport[3]); });
    });
    const PassCost bins = TimeMs(repeats, [&] {
      ffglex::KeptCall([&] { passes.MakeBins(quad, aspect, viewport[2], viewport[3]); });
    });
    const PassCost pieces = TimeMs(repeats, [&] {
      ffglex::KeptCall([&] { passes.DrawPieces(quad, mat, in.dt, aspect, true, viewport); });
    });
    const PassCost tiled = TimeMs(
        repeats, [&] { ffglex::KeptCall([&] { passes.Draw(quad, mat, in.dt, aspect, true); }); });
    // A host that holds its own occlusion query gets the pieces drawn unconditionally.
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    glBeginQuery(GL_SAMPLES_PASSED, hostQuery);
    const PassCost unconditional = TimeMs(
        repeats, [&] { ffglex::KeptCall([&] { passes.Draw(quad, mat, in.dt, aspect, true); }); });
    glEndQuery(GL_SAMPLES_PASSED);
    glDeleteQueries(1, &hostQuery);
    FillPieces(passes, row, false);
    const PassCost tiledNone = TimeMs(
        repeats, [&] { ffglex::KeptCall([&] { passes.Draw(quad, mat, in.dt, aspect, true); }); });
    std::printf("\ndebris passes alone (%s, %dx%d):\n", kLabels[row], size.width, size.height);
    std::vector<std::pair<const char*, PassCost>> lines = {
        {"simulation, 4 passes of 96x1", sim},
        {"atlas, 384x256", atlas},
        {"draw, 96 live, first (builds the program)", firstDraw},
        {"draw, 96 live", tiled},
        {"  live count", count},
        {"  valid picture, copied", valid},
        {"  (valid picture as a pass: other sizes)", validPass},
        {"  piece table, 96x7", table},
        {"  tile bins", bins},
        {"  pieces over the picture", pieces},
        {"draw, 96 live, unconditional", unconditional},
        {"draw, none live", tiledNone}};
    if (perPixel) {
      FillPieces(passes, row);
      lines.push_back({"draw, 96 live: per-pixel (old)", TimeMs(1, [&] {
                         ffglex::KeptCall([&] { passes.PerPixelDraw(quad, mat, in.dt, aspect); });
                       })});
    }
    for (const auto& [name, cost] : lines)
      std::printf("  %-42s %10.3f ms (cpu %10.3f ms)\n", name, cost.wallMs, cost.cpuMs);
  }
  passes.perPixel.FreeGLResources();
  ffglex::KeptCall([&] {
    passes.Release();
    quad.Release();
  });
  ffglex::KeptCall([&] { return probe.DeInitGL(); });
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool perPixel = false;
  bool passesOnly = false;
  for (int k = 1; k < argc; ++k) {
    quick = quick || std::strcmp(argv[k], "--quick") == 0;
    perPixel = perPixel || std::strcmp(argv[k], "--per-pixel") == 0;
    passesOnly = passesOnly || std::strcmp(argv[k], "--passes") == 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string error;
  auto context = hostkit::GLContext::Create(&error);
  if (!context || !context->MakeCurrent(&error)) Fail(error);
  if (!EnsureGLLoader()) Fail("GL loader");
  std::printf("context: %s\n", hostkit::GLContext::DescribeCurrent().c_str());

  // A software rasteriser needs seconds for a large frame and the machine is shared:
  // few rounds, interleaved, and ratios within the run.
  std::vector<int> everyRow;
  for (int row = 0; row < kDebrisMaterialCount; ++row) everyRow.push_back(row);
  const int kDigital = 9;
  const int kGasFire = 5;
  if (passesOnly) {
    PassCosts({kGasFire, kDigital}, 3, perPixel);
    return 0;
  }
  RouteCosts(kSizes[0], quick ? std::vector<int>{kGasFire, kDigital} : everyRow, quick ? 3 : 5);
  if (!quick) {
    RouteCosts(kSizes[1], {kDigital}, 7);
    RouteCosts(kSizes[2], {kDigital}, 3);
  }
  PassCosts({kGasFire, kDigital}, 3, perPixel);
  return 0;
}
