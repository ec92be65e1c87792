// Frame cost of the plug-in seen from a host, per output size and route (direct,
// scaled 50 %, debris when the debris passes exist), next to a plain one-texture copy
// of the same size; the cost of each stage group alone; and, over steady-state frames,
// the heap allocations and GL objects made inside the plug-in and the programs a second
// instance in the same context compiles; the field work and the subject key of each
// mask source in copy passes of the field's size.
//
// Timing is the wall clock around glFinish: on a software rasteriser GL timer queries
// do not cover whole passes. Usage: pipeline_bench [--quick | --queries | --memory | --fields |
// --main] (--quick: 720p only; --queries: only the GL state queries per frame; --main: only
// the direct route and the main pass per program at 1080p and 4K; --memory: only the
// GPU memory per instance, with NOX_BENCH_BASELINE=<earlier plug-in file> that file's
// first; --fields: only the field work and the subject keys).

#include <GL/glew.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FieldWork.h"
#include "GLCensus.h"
#include "HeadlessGL.h"
#include "InputTexture.h"
#include "KeyWork.h"
#include "OutputTarget.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"
#include "SyntheticScenes.h"
#include "base/gl/HostStateKeeper.h"
#include "effects/tessel/ZURO_Tessel.h"
#include "host/GLLoader.h"

// ---------------------------------------------------------------------------------
// Heap allocations. malloc, calloc and realloc of the whole process are interposed
// here (operator new ends in malloc). While recording, every call on the rendering
// thread keeps its call stack; afterwards each is charged to the first module on the
// stack that is not the C or C++ runtime: the plug-in file, the GL driver, or the host.
// Other threads (the rasteriser's workers) are the driver's and only counted.

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace alloctrack {

constexpr int kDepth = 16;
constexpr size_t kMaxSites = 8192;

struct Site {
  void* frames[kDepth];
  int depth;
  size_t bytes;
};

Site gSites[kMaxSites];
std::atomic<size_t> gCount{0};
std::atomic<size_t> gOtherThreads{0};
std::atomic<bool> gRecording{false};
pthread_t gRenderThread;
thread_local bool tBusy = false;

inline void Record(size_t bytes) {
  if (!gRecording.load(std::memory_order_relaxed) || tBusy) return;
  if (!pthread_equal(pthread_self(), gRenderThread)) {
    gOtherThreads.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  tBusy = true;
  const size_t i = gCount.fetch_add(1, std::memory_order_relaxed);
  if (i < kMaxSites) {
    gSites[i].depth = backtrace(gSites[i].frames, kDepth);
    gSites[i].bytes = bytes;
  }
  tBusy = false;
}

void Start() {
  gCount = 0;
  gOtherThreads = 0;
  gRenderThread = pthread_self();
  gRecording = true;
}
void Stop() { gRecording = false; }

std::string ModuleOf(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "?";
  const char* slash = std::strrchr(info.dli_fname, '/');
  return slash ? slash + 1 : info.dli_fname;
}

bool IsRuntime(const std::string& module) {
  return module.rfind("libc.so", 0) == 0 || module.rfind("libstdc++", 0) == 0 ||
         module.rfind("libgcc_s", 0) == 0;
}

struct Attribution {
  size_t plugin = 0;
  size_t host = 0;
  size_t driver = 0;
  size_t otherThreads = 0;
  std::map<std::string, size_t> byModule;
  // Distinct plug-in call stacks (offsets in the plug-in file, innermost first) and how
  // often each allocated.
  std::map<std::vector<uintptr_t>, size_t> pluginStacks;
};

// Function and line of offsets in a module, through addr2line when it is installed.
std::string Symbolise(const std::string& path, const std::vector<uintptr_t>& offsets) {
  std::string command = "addr2line -f -C -i -e '" + path + "'";
  char hex[32];
  for (uintptr_t o : offsets) {
    std::snprintf(hex, sizeof hex, " 0x%zx", size_t(o));
    command += hex;
  }
  command += " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[512];
    bool function = true;
    while (std::fgets(line, sizeof line, pipe)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      const size_t slash = text.rfind('/');
      if (!function && slash != std::string::npos) text = text.substr(slash + 1);
      // Library template names run long; the start tells enough.
      if (function && text.size() > 90) text = text.substr(0, 87) + "...";
      out += function ? "      " + text : "  (" + text + ")\n";
      function = !function;
    }
    pclose(pipe);
  }
  if (out.empty()) {
    for (uintptr_t o : offsets) {
      std::snprintf(hex, sizeof hex, "      +0x%zx\n", size_t(o));
      out += hex;
    }
  }
  return out;
}

Attribution Attribute(const std::string& pluginModule, const std::string& hostModule) {
  Attribution a;
  const size_t n = std::min(gCount.load(), kMaxSites);
  for (size_t i = 0; i < n; ++i) {
    const Site& site = gSites[i];
    std::string owner = "?";
    // Frame 0 is Record itself, frame 1 the interposed malloc: both in the host binary.
    for (int f = 2; f < site.depth; ++f) {
      const std::string module = ModuleOf(site.frames[f]);
      if (IsRuntime(module)) continue;
      owner = module;
      break;
    }
    ++a.byModule[owner];
    if (owner == pluginModule) {
      ++a.plugin;
      std::vector<uintptr_t> key;
      for (int f = 2; f < site.depth && key.size() < 5; ++f) {
        Dl_info info{};
        if (dladdr(site.frames[f], &info) == 0 || info.dli_fname == nullptr) continue;
        if (ModuleOf(site.frames[f]) != pluginModule) continue;
        // Return addresses point after the call; one byte back lies inside it.
        key.push_back(reinterpret_cast<uintptr_t>(site.frames[f]) -
                      reinterpret_cast<uintptr_t>(info.dli_fbase) - 1);
      }
      ++a.pluginStacks[key];
    } else if (owner == hostModule) {
      ++a.host;
    } else {
      ++a.driver;
    }
  }
  a.otherThreads = gOtherThreads.load();
  return a;
}

}  // namespace alloctrack

// Interposed definitions must be visible to the other modules of the process.
#define NOX_EXPORT __attribute__((visibility("default")))

// AddressSanitizer brings its own allocator, which these definitions would bypass.
#if defined(__SANITIZE_ADDRESS__)
#define NOX_COUNT_ALLOCATIONS 0
#else
#define NOX_COUNT_ALLOCATIONS 1
#endif

#if NOX_COUNT_ALLOCATIONS
extern "C" {
NOX_EXPORT void* malloc(size_t size) noexcept {
  alloctrack::Record(size);
  return __libc_malloc(size);
}
NOX_EXPORT void* calloc(size_t count, size_t size) noexcept {
  alloctrack::Record(count * size);
  return __libc_calloc(count, size);
}
NOX_EXPORT void* realloc(void* pointer, size_t size) noexcept {
  alloctrack::Record(size);
  return __libc_realloc(pointer, size);
}
}
#endif

// ---------------------------------------------------------------------------------
// GL object creation and shader compilation. The plug-in reaches GL through the
// process's one GLEW (its function pointers) and, for the OpenGL 1.1 calls, through
// the GL library's own symbols; both are wrapped so that every call is counted.

namespace glcount {

enum Kind {
  kTextures,
  kTexImages,
  kFramebuffers,
  kRenderbuffers,
  kBuffers,
  kBufferData,
  kVertexArrays,
  kQueries,
  kSamplers,
  kShaders,
  kPrograms,
  kCompiles,
  kLinks,
  kKinds
};
const char* const kNames[kKinds] = {"textures", "glTexImage2D", "framebuffers",  "renderbuffers",
                                    "buffers",  "glBufferData", "vertex arrays", "queries",
                                    "samplers", "shaders",      "programs",      "compiles",
                                    "links"};

std::atomic<long> gCalls[kKinds];

void Reset() {
  for (auto& c : gCalls) c = 0;
}
long Objects() {
  long total = 0;
  for (Kind k : {kTextures, kFramebuffers, kRenderbuffers, kBuffers, kVertexArrays, kQueries,
                 kSamplers, kShaders, kPrograms})
    total += gCalls[k];
  return total;
}
std::string Describe() {
  std::string text;
  for (int k = 0; k < kKinds; ++k) {
    if (gCalls[k] == 0) continue;
    text += " " + std::string(kNames[k]) + " " + std::to_string(gCalls[k].load());
  }
  return text.empty() ? " none" : text;
}

PFNGLGENFRAMEBUFFERSPROC realGenFramebuffers;
PFNGLGENRENDERBUFFERSPROC realGenRenderbuffers;
PFNGLGENBUFFERSPROC realGenBuffers;
PFNGLBUFFERDATAPROC realBufferData;
PFNGLGENVERTEXARRAYSPROC realGenVertexArrays;
PFNGLGENQUERIESPROC realGenQueries;
PFNGLGENSAMPLERSPROC realGenSamplers;
PFNGLCREATESHADERPROC realCreateShader;
PFNGLCREATEPROGRAMPROC realCreateProgram;
PFNGLCOMPILESHADERPROC realCompileShader;
PFNGLLINKPROGRAMPROC realLinkProgram;

void GLAPIENTRY GenFramebuffers(GLsizei n, GLuint* ids) {
  gCalls[kFramebuffers] += n;
  realGenFramebuffers(n, ids);
}
void GLAPIENTRY GenRenderbuffers(GLsizei n, GLuint* ids) {
  gCalls[kRenderbuffers] += n;
  realGenRenderbuffers(n, ids);
}
void GLAPIENTRY GenBuffers(GLsizei n, GLuint* ids) {
  gCalls[kBuffers] += n;
  realGenBuffers(n, ids);
}
void GLAPIENTRY BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  ++gCalls[kBufferData];
  realBufferData(target, size, data, usage);
}
void GLAPIENTRY GenVertexArrays(GLsizei n, GLuint* ids) {
  gCalls[kVertexArrays] += n;
  realGenVertexArrays(n, ids);
}
void GLAPIENTRY GenQueries(GLsizei n, GLuint* ids) {
  gCalls[kQueries] += n;
  realGenQueries(n, ids);
}
void GLAPIENTRY GenSamplers(GLsizei n, GLuint* ids) {
  gCalls[kSamplers] += n;
  realGenSamplers(n, ids);
}
GLuint GLAPIENTRY CreateShader(GLenum type) {
  ++gCalls[kShaders];
  return realCreateShader(type);
}
GLuint GLAPIENTRY CreateProgram() {
  ++gCalls[kPrograms];
  return realCreateProgram();
}
void GLAPIENTRY CompileShader(GLuint shader) {
  ++gCalls[kCompiles];
  realCompileShader(shader);
}
void GLAPIENTRY LinkProgram(GLuint program) {
  ++gCalls[kLinks];
  realLinkProgram(program);
}

// Must run after every glewInit of the process (the plug-in runs its own once, at its
// first instantiation), since glewInit reloads the pointers.
void Install() {
  realGenFramebuffers = __glewGenFramebuffers;
  __glewGenFramebuffers = GenFramebuffers;
  realGenRenderbuffers = __glewGenRenderbuffers;
  __glewGenRenderbuffers = GenRenderbuffers;
  realGenBuffers = __glewGenBuffers;
  __glewGenBuffers = GenBuffers;
  realBufferData = __glewBufferData;
  __glewBufferData = BufferData;
  realGenVertexArrays = __glewGenVertexArrays;
  __glewGenVertexArrays = GenVertexArrays;
  realGenQueries = __glewGenQueries;
  __glewGenQueries = GenQueries;
  realGenSamplers = __glewGenSamplers;
  __glewGenSamplers = GenSamplers;
  realCreateShader = __glewCreateShader;
  __glewCreateShader = CreateShader;
  realCreateProgram = __glewCreateProgram;
  __glewCreateProgram = CreateProgram;
  realCompileShader = __glewCompileShader;
  __glewCompileShader = CompileShader;
  realLinkProgram = __glewLinkProgram;
  __glewLinkProgram = LinkProgram;
}

// Objects alive among the first `limit` names of each kind.
struct Census {
  int textures = 0, framebuffers = 0, renderbuffers = 0, buffers = 0, vertexArrays = 0,
      programs = 0, queries = 0;
  int Total() const {
    return textures + framebuffers + renderbuffers + buffers + vertexArrays + programs + queries;
  }
};
Census Count(GLuint limit = 4096) {
  Census c;
  for (GLuint n = 1; n <= limit; ++n) {
    c.textures += glIsTexture(n) ? 1 : 0;
    c.framebuffers += glIsFramebuffer(n) ? 1 : 0;
    c.renderbuffers += glIsRenderbuffer(n) ? 1 : 0;
    c.buffers += glIsBuffer(n) ? 1 : 0;
    c.vertexArrays += glIsVertexArray(n) ? 1 : 0;
    c.programs += glIsProgram(n) ? 1 : 0;
    c.queries += glIsQuery(n) ? 1 : 0;
  }
  return c;
}

}  // namespace glcount

extern "C" {
using TexImage2DFn = void(GLAPIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum,
                                       GLenum, const void*);
using GenTexturesFn = void(GLAPIENTRY*)(GLsizei, GLuint*);

NOX_EXPORT void GLAPIENTRY glGenTextures(GLsizei n, GLuint* textures) {
  static const auto real = reinterpret_cast<GenTexturesFn>(dlsym(RTLD_NEXT, "glGenTextures"));
  glcount::gCalls[glcount::kTextures] += n;
  real(n, textures);
}
NOX_EXPORT void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat,
                                        GLsizei width, GLsizei height, GLint border, GLenum format,
                                        GLenum type, const void* pixels) {
  static const auto real = reinterpret_cast<TexImage2DFn>(dlsym(RTLD_NEXT, "glTexImage2D"));
  ++glcount::gCalls[glcount::kTexImages];
  real(target, level, internalFormat, width, height, border, format, type, pixels);
}
}

// ---------------------------------------------------------------------------------
// GL state queries made by the plug-in file itself (the host's own are not counted).
// Each one is a round trip on a driver with a threaded dispatcher.

namespace querycount {

std::atomic<long> gQueries{0};
std::atomic<bool> gCounting{false};
std::string gPluginModule;
// Per query and argument ("glGetIntegerv 0x0BA2"), to tell where the count comes from.
std::map<std::string, long> gByQuery;

// Whether the caller's code lies in the plug-in file.
bool FromPlugin(const void* returnAddress) {
  if (!gCounting) return false;
  Dl_info info{};
  if (!dladdr(returnAddress, &info) || !info.dli_fname) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  return gPluginModule == (slash ? slash + 1 : info.dli_fname);
}

void Note(const void* returnAddress, const char* name, unsigned argument) {
  if (!FromPlugin(returnAddress)) return;
  ++gQueries;
  char key[64];
  std::snprintf(key, sizeof key, "%s 0x%04X", name, argument);
  ++gByQuery[key];
}

}  // namespace querycount

extern "C" {
// Queries of GL 1.x, which the plug-in calls by symbol.
#define NOX_COUNTED_QUERY(ret, name, params, args, argument)                  \
  NOX_EXPORT ret GLAPIENTRY name params {                                     \
    using Fn = ret(GLAPIENTRY*) params;                                       \
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, #name));   \
    querycount::Note(__builtin_return_address(0), #name, unsigned(argument)); \
    return real args;                                                         \
  }
NOX_COUNTED_QUERY(void, glGetIntegerv, (GLenum pname, GLint* data), (pname, data), pname)
NOX_COUNTED_QUERY(void, glGetBooleanv, (GLenum pname, GLboolean* data), (pname, data), pname)
NOX_COUNTED_QUERY(void, glGetFloatv, (GLenum pname, GLfloat* data), (pname, data), pname)
NOX_COUNTED_QUERY(GLboolean, glIsEnabled, (GLenum cap), (cap), cap)
NOX_COUNTED_QUERY(GLboolean, glIsTexture, (GLuint texture), (texture), 0)
NOX_COUNTED_QUERY(GLenum, glGetError, (), (), 0)
#undef NOX_COUNTED_QUERY
}

// Queries of later GL versions, which GLEW looks up by name (glXGetProcAddressARB, also
// for the plug-in's own static GLEW): the look-up answers a counting wrapper.
namespace querycount {
using Proc = void (*)();
using GetProcFn = Proc (*)(const GLubyte*);
#define NOX_COUNTED_PROC(ret, name, params, args, argument)       \
  ret(GLAPIENTRY* real_##name) params = nullptr;                  \
  ret GLAPIENTRY counted_##name params {                          \
    Note(__builtin_return_address(0), #name, unsigned(argument)); \
    return real_##name args;                                      \
  }
NOX_COUNTED_PROC(void, glGetIntegeri_v, (GLenum pname, GLuint i, GLint* data), (pname, i, data),
                 pname)
NOX_COUNTED_PROC(void, glGetBooleani_v, (GLenum pname, GLuint i, GLboolean* data), (pname, i, data),
                 pname)
NOX_COUNTED_PROC(GLboolean, glIsEnabledi, (GLenum cap, GLuint i), (cap, i), cap)
NOX_COUNTED_PROC(void, glGetQueryiv, (GLenum target, GLenum pname, GLint* data),
                 (target, pname, data), target)
#undef NOX_COUNTED_PROC

Proc Wrapped(GetProcFn real, const GLubyte* name) {
  Proc found = real(name);
  if (!found) return found;
  const char* n = reinterpret_cast<const char*>(name);
#define NOX_WRAP(fn)                                          \
  if (std::strcmp(n, #fn) == 0) {                             \
    real_##fn = reinterpret_cast<decltype(real_##fn)>(found); \
    return reinterpret_cast<Proc>(&counted_##fn);             \
  }
  NOX_WRAP(glGetIntegeri_v)
  NOX_WRAP(glGetBooleani_v)
  NOX_WRAP(glIsEnabledi)
  NOX_WRAP(glGetQueryiv)
#undef NOX_WRAP
  return found;
}
}  // namespace querycount

extern "C" {
NOX_EXPORT querycount::Proc glXGetProcAddressARB(const GLubyte* name) {
  static const auto real =
      reinterpret_cast<querycount::GetProcFn>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
  return querycount::Wrapped(real, name);
}
NOX_EXPORT querycount::Proc glXGetProcAddress(const GLubyte* name) {
  static const auto real =
      reinterpret_cast<querycount::GetProcFn>(dlsym(RTLD_NEXT, "glXGetProcAddress"));
  return querycount::Wrapped(real, name);
}
}

// ---------------------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

double Seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void Fail(const std::string& what) {
  std::fprintf(stderr, "pipeline_bench: %s\n", what.c_str());
  std::exit(1);
}

// Host parameter indices.
enum : uint32_t {
  kVolume3D = 7,
  kMix = 8,
  kMotionMode = 9,
  kStudio3D = 13,
  kDebris = 14,
  kMaterial = 17,
  kMaskSource = 21,
  kRenderScale = 23,
};

// kPerson: the direct route with Mask Source "Person", the network every frame.
enum class Route { kDirect, kScaled, kDebris, kPerson };
const char* RouteName(Route r) {
  return r == Route::kDirect   ? "direct"
         : r == Route::kScaled ? "scaled 50%"
         : r == Route::kDebris ? "debris"
                               : "person";
}

struct RouteSettings {
  float renderScale;
  float material;
  float debris;
  float maskSource = 0.0f;  // "Alpha (NoxAlpha)"
};
RouteSettings SettingsFor(Route r) {
  switch (r) {
    case Route::kDirect:
      return {1.0f, 0.0f, 0.35f};  // "Full", no material
    case Route::kScaled:
      return {3.0f, 0.0f, 0.35f};  // "50%"
    case Route::kDebris:
      return {1.0f, 1.0f, 0.6f};  // "Full", material "Auto"
    case Route::kPerson:
      return {1.0f, 0.0f, 0.35f, 6.0f};  // "Full", no material, "Person"
  }
  return {1.0f, 0.0f, 0.0f};
}

// A figure (body, head, one arm) over transparency, premultiplied RGBA8, drawn at a
// horizontal offset so that a few such pictures played in turn move.
std::vector<uint8_t> Figure(int w, int h, float offset) {
  std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
  const float s = float(h);
  auto inside = [&](float x, float y) {
    const float cx = 0.5f * float(w) + offset * s;
    const float bx = (x - cx) / (0.16f * s), by = (y - 0.38f * s) / (0.28f * s);
    const float hx = (x - cx) / (0.09f * s), hy = (y - 0.76f * s) / (0.09f * s);
    const bool arm = x > cx && x < cx + 0.32f * s && std::fabs(y - 0.5f * s) < 0.03f * s;
    return bx * bx + by * by < 1.0f || hx * hx + hy * hy < 1.0f || arm;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!inside(float(x) + 0.5f, float(y) + 0.5f)) continue;
      uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(90 + (x * 7) % 120);
      p[1] = uint8_t(60 + (y * 5) % 100);
      p[2] = 140;
      p[3] = 255;
    }
  }
  return px;
}

struct Inputs {
  std::vector<std::unique_ptr<hostkit::InputTexture>> textures;
  std::vector<ffgl::TextureDesc> descs;
};

Inputs MakeInputs(int w, int h) {
  Inputs in;
  std::string error;
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> px = Figure(w, h, 0.03f * float(i) - 0.05f);
    auto t = hostkit::InputTexture::FromRGBA8(uint32_t(w), uint32_t(h), px.data(), &error);
    if (!t) Fail(error);
    in.descs.push_back(t->Desc());
    in.textures.push_back(std::move(t));
  }
  return in;
}

// The plain copy a host would do with one texture of the same size.
class CopyPass {
 public:
  CopyPass() {
    const char* vs =
        "#version 410 core\nlayout(location = 0) in vec2 p;\nout vec2 uv;\n"
        "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* fs =
        "#version 410 core\nuniform sampler2D src;\nin vec2 uv;\nout vec4 c;\n"
        "void main() { c = texture(src, uv); }\n";
    program_ = glCreateProgram();
    for (auto [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs},
                              std::pair<GLenum, const char*>{GL_FRAGMENT_SHADER, fs}}) {
      const GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &text, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      glDeleteShader(shader);
    }
    glLinkProgram(program_);
    const float quad[12] = {-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
  }
  ~CopyPass() {
    glDeleteProgram(program_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
  }
  void Draw(GLuint texture, const hostkit::OutputTarget& target) {
    target.Bind();
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program_, "src"), 0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    glUseProgram(0);
  }

 private:
  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
};

// The effect built into this program (not the plug-in file), with the stage hooks
// timing the frame's groups and the groups callable alone.
class StageProbe : public ZURO_Tessel {
 public:
  void OnFieldsReady() override {
    glFinish();
    fieldsReady = Seconds();
  }
  void OnBeforeMainDraw() override {
    glFinish();
    mainStart = Seconds();
  }
  void OnAfterMainDraw() override {
    glFinish();
    mainEnd = Seconds();
  }
  // Motion pass (with the raw mask), blurs and smoothing, as the frame runs them.
  double FieldsAlone(GLuint input, float maxU, float maxV) {
    glFinish();
    const double t0 = Seconds();
    const int fieldH = fieldSize[1];
    motionField.Run(quad_, {input, {maxU, maxV}, 480, fieldH, 0.6f, 0.92f, frameDt, SubjectKey{}});
    maskField.RunBlurs(quad_, {input, {maxU, maxV}, 480, fieldH, SubjectKey{}, 0.3f});
    glFinish();
    return Seconds() - t0;
  }
  // Both physics stages (and the low-pass when the output is large enough for it).
  double PhysicsAlone(bool withLowPass) {
    glFinish();
    const double t0 = Seconds();
    physics.Run(quad_, {maskField.Current().TextureId(), 480, fieldSize[1], frameDt, 1.0f});
    if (withLowPass && physics.inertiaTex.Created()) physics.RunInertia(quad_, 9.0f / 16.0f);
    glFinish();
    return Seconds() - t0;
  }
  double fieldsReady = 0, mainStart = 0, mainEnd = 0;
};

struct Row {
  int w, h;
  Route route;
  double pluginMs, copyMs;
  double preMs, fieldsMs, physicsMs, mainMs, postMs;
};

int FramesFor(int w, int h) {
  const double mp = double(w) * double(h) / 1.0e6;
  return mp < 1.0 ? 5 : mp < 3.0 ? 3 : 2;
}

void SetRoute(hostkit::PluginInstance& instance, Route route) {
  const RouteSettings s = SettingsFor(route);
  instance.SetParameter(kRenderScale, s.renderScale);
  instance.SetParameter(kMaterial, s.material);
  instance.SetParameter(kDebris, s.debris);
  instance.SetParameter(kMaskSource, s.maskSource);
}

// Whole frames through plugMain, glFinish after each.
double PluginFrameMs(const hostkit::PluginLibrary& library, hostkit::PluginInstance& instance,
                     const Inputs& inputs, const hostkit::OutputTarget& host, int warm, int timed,
                     double* clock) {
  double total = 0;
  for (int i = 0; i < warm + timed; ++i) {
    ffgl::TextureDesc desc = inputs.descs[size_t(i) % inputs.descs.size()];
    ffgl::TextureDesc* list[1] = {&desc};
    const ffgl::ProcessOpenGLData data{1, list, host.fbo()};
    instance.SetTime(*clock);
    *clock += 1.0 / 60.0;
    host.Bind();
    glFinish();
    const double t0 = Seconds();
    if (library.ProcessOpenGL(instance.handle(), data) != ffgl::kSuccess) Fail("frame failed");
    glFinish();
    if (i >= warm) total += Seconds() - t0;
  }
  return 1000.0 * total / timed;
}

double CopyMs(CopyPass& copy, const Inputs& inputs, const hostkit::OutputTarget& target,
              int timed) {
  double total = 0;
  for (int i = 0; i < timed + 1; ++i) {
    glFinish();
    const double t0 = Seconds();
    copy.Draw(inputs.textures[size_t(i) % inputs.textures.size()]->id(), target);
    glFinish();
    if (i > 0) total += Seconds() - t0;
  }
  return 1000.0 * total / timed;
}

// One untimed frame first unless `warm` is 0 (slow routes: the first frame is timed
// too, and includes creating that route's targets).
void StageMs(StageProbe& probe, const Inputs& inputs, const hostkit::OutputTarget& host,
             Route route, int warm, int timed, Row* row, double* clock) {
  const RouteSettings s = SettingsFor(route);
  probe.SetFloatParameter(kRenderScale, s.renderScale);
  probe.SetFloatParameter(kMaterial, s.material);
  probe.SetFloatParameter(kDebris, s.debris);
  probe.SetFloatParameter(kMaskSource, s.maskSource);
  double pre = 0, main = 0, post = 0, fields = 0, physics = 0;
  for (int i = 0; i < warm + timed; ++i) {
    ffgl::TextureDesc desc = inputs.descs[size_t(i) % inputs.descs.size()];
    ffgl::TextureDesc* list[1] = {&desc};
    const ffgl::ProcessOpenGLData data{1, list, host.fbo()};
    probe.SetTime(*clock);
    *clock += 1.0 / 60.0;
    host.Bind();
    glFinish();
    const double t0 = Seconds();
    if (ffglex::KeptCall([&] { return probe.ProcessOpenGL(&data); }) != FF_SUCCESS)
      Fail("probe frame failed");
    glFinish();
    const double t1 = Seconds();
    if (i < warm) continue;
    pre += probe.fieldsReady - t0;
    main += probe.mainEnd - probe.mainStart;
    post += t1 - probe.mainEnd;
    fields += probe.FieldsAlone(desc.handle, 1.0f, 1.0f);
    physics += probe.PhysicsAlone(double(host.width()) * host.height() > 4.0e6);
  }
  row->preMs = 1000.0 * pre / timed;
  row->mainMs = 1000.0 * main / timed;
  row->postMs = 1000.0 * post / timed;
  row->fieldsMs = 1000.0 * fields / timed;
  row->physicsMs = 1000.0 * physics / timed;
}

}  // namespace

// The field work alone at the field sizes of a landscape and a portrait output, per
// pass, with the passes as they were before beside it.
// The middle value of a sorted list (the mean of the two middle ones for an even count).
double Median(const std::vector<double>& sorted) {
  const size_t n = sorted.size();
  if (n == 0) return 0.0;
  return n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
}

void FieldWorkSection(int frames) {
  std::printf("\nfield work (mask, motion, physics; stabiliser off), mean of %d frames:\n", frames);
  for (auto [w, h] : {std::pair<int, int>{480, 270}, std::pair<int, int>{480, 853}}) {
    std::vector<std::unique_ptr<hostkit::InputTexture>> inputs;
    std::string error;
    for (int i = 0; i < 8; ++i) {
      const std::vector<uint8_t> px = fieldbench::FigureFrame(w, h, i);
      inputs.push_back(
          hostkit::InputTexture::FromRGBA8(uint32_t(w), uint32_t(h), px.data(), &error));
      if (!inputs.back()) Fail(error);
    }
    fieldbench::FieldWork work;
    if (!work.Init(w, h)) Fail("field work set-up");
    for (int i = 0; i < 3; ++i) work.Frame(inputs[size_t(i)]->id());
    fieldbench::PassTimes sum;
    // Each frame runs today's passes and the old ones back to back, so its own ratio is
    // taken under the same load; the median of those is the figure to trust on a shared
    // machine.
    std::vector<double> ratios;
    // And each side as a whole, as a frame runs it (no wait between passes).
    std::vector<double> wholeRatios;
    double wholeNow = 0.0;
    double wholeBefore = 0.0;
    for (int i = 0; i < frames; ++i) {
      const GLuint input = inputs[size_t(3 + i) % inputs.size()]->id();
      const fieldbench::PassTimes t = work.Frame(input);
      ratios.push_back(t.Before() / t.Now());
      sum.Add(t);
      const auto [now, before] = work.WholeFrame(input);
      wholeRatios.push_back(before / now);
      wholeNow += now / frames;
      wholeBefore += before / frames;
    }
    std::sort(wholeRatios.begin(), wholeRatios.end());
    sum.Scale(1.0 / frames);
    std::sort(ratios.begin(), ratios.end());
    const double medianRatio = Median(ratios);
    std::printf(
        "  %dx%-4d now    %7.2f ms  [input pass: raw mask and motion %.2f | mask blurs and "
        "smoothing %.2f | physics %.2f (signal %.2f, window and state %.2f)]\n",
        w, h, sum.Now(), sum.inputPass, sum.maskBlurs, sum.physics, sum.physicsSignal,
        sum.physics - sum.physicsSignal);
    std::printf(
        "  %dx%-4d before %7.2f ms  [mask passes %.2f | motion pass %.2f | physics in two "
        "full-window stages %.2f]\n",
        w, h, sum.Before(), sum.referenceMask, sum.referenceMotion, sum.referencePhysics);
    std::printf(
        "  %dx%-4d field work %.2fx faster (median of the frames' ratios; means: %.2fx, mask "
        "and motion %.1fx, physics %.1fx)\n",
        w, h, medianRatio, sum.Before() / sum.Now(),
        sum.ReferenceMaskAndMotion() / sum.MaskAndMotion(), sum.referencePhysics / sum.physics);
    std::printf(
        "  %dx%-4d as a frame runs it (no wait between passes): now %.2f ms, before %.2f ms: "
        "%.2fx faster (median of the frames' ratios)\n",
        w, h, wholeNow, wholeBefore, Median(wholeRatios));
    work.Release();
  }

  std::printf("\ninput stabiliser and reveal at the input size, mean of %d frames:\n", frames);
  for (auto [w, h] : {std::pair<int, int>{1280, 720}, std::pair<int, int>{1920, 1080}}) {
    std::vector<std::unique_ptr<hostkit::InputTexture>> inputs;
    std::string error;
    for (int i = 0; i < 4; ++i) {
      const std::vector<uint8_t> px = fieldbench::FigureFrame(w, h, 3 * i);
      inputs.push_back(
          hostkit::InputTexture::FromRGBA8(uint32_t(w), uint32_t(h), px.data(), &error));
      if (!inputs.back()) Fail(error);
    }
    fieldbench::RevealWork work;
    if (!work.Init(w, h)) Fail("reveal set-up");
    for (int i = 0; i < 3; ++i) {
      fieldbench::RevealTimes warm;
      work.Frame(inputs[size_t(i)]->id());
      work.RevealAlone(inputs[size_t(i)]->id(), warm);
    }
    fieldbench::RevealTimes sum;
    std::vector<double> watchRatios, keyRatios;
    for (int i = 0; i < frames; ++i) {
      const GLuint input = inputs[size_t(3 + i) % inputs.size()]->id();
      fieldbench::RevealTimes t = work.Frame(input);
      work.RevealAlone(input, t);
      sum.stabiliser += t.stabiliser;
      sum.reveal += t.reveal;
      sum.referenceReveal += t.referenceReveal;
      sum.unwatched += t.unwatched;
      sum.watched += t.watched;
      sum.keyed += t.keyed;
      watchRatios.push_back(t.watched / t.unwatched);
      keyRatios.push_back(t.keyed / t.unwatched);
    }
    const double n = frames;
    std::sort(watchRatios.begin(), watchRatios.end());
    std::sort(keyRatios.begin(), keyRatios.end());
    std::printf(
        "  %4dx%-4d stabiliser %7.2f ms, reveal %7.2f ms (change and spread), before %7.2f ms "
        "(one pass, change test repeated): stabiliser + reveal %.2f -> %.2f ms, %.1fx\n",
        w, h, sum.stabiliser / n, sum.reveal / n, sum.referenceReveal / n,
        (sum.stabiliser + sum.referenceReveal) / n, (sum.stabiliser + sum.reveal) / n,
        (sum.stabiliser + sum.referenceReveal) / (sum.stabiliser + sum.reveal));
    std::printf(
        "  %4dx%-4d stabiliser + reveal without the watch %.2f ms, with it %.2f ms (%.3fx), keyed "
        "(the change test on the key's mask) %.2f ms (%.3fx; medians of the frames' ratios)\n",
        w, h, sum.unwatched / n, sum.watched / n, Median(watchRatios), sum.keyed / n,
        Median(keyRatios));
    work.Release();
  }
}

// The subject key of each mask source at 480 x 270 (the background key's own passes
// included), in plain copy passes of the same size timed in the same frames: the share
// of a frame each source costs, on a synthetic scene it is made for.
void KeySection(int frames) {
  constexpr int w = 480, h = 270;
  struct Source {
    const char* name;
    MaskMode mode;
    const char* scene;
    float level;
  };
  const Source sources[] = {
      {"Alpha", MaskMode::kAlpha, "stage", 0.12f},
      {"Luma Key", MaskMode::kLumaKey, "dark figure on bright wall", 0.4f},
      {"Luma Key Dark", MaskMode::kLumaKeyDark, "dark figure on bright wall", 0.4f},
      {"Green Screen", MaskMode::kGreenScreen, "green", 0.12f},
      {"Background", MaskMode::kBackground, "stage", 0.12f},
      {"Person", MaskMode::kPerson, "stage", 0.12f},
  };
  std::printf(
      "\nsubject key per mask source at %dx%d, median of %d frames, in ms and in copy passes "
      "of %dx%d (timed in the same frames):\n",
      w, h, frames, w, h);
  std::string error;
  auto copyTarget = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
  if (!copyTarget) Fail(error);
  CopyPass copy;
  constexpr double kStep = 1.0 / 15.0;
  for (const Source& source : sources) {
    const hostkit::Scene& scene = hostkit::SceneNamed(source.scene);
    // The figure walking in: the frames differ as a camera's do.
    std::vector<std::unique_ptr<hostkit::InputTexture>> inputs;
    for (int i = 0; i < 8; ++i) {
      const hostkit::SceneFrame f = hostkit::RenderScene(scene, w, h, 20 + i, kStep);
      std::vector<uint8_t> px(f.rgba.size());
      for (size_t k = 0; k < px.size(); ++k)
        px[k] = uint8_t(std::lround(std::clamp(f.rgba[k], 0.0f, 1.0f) * 255.0f));
      inputs.push_back(
          hostkit::InputTexture::FromRGBA8(uint32_t(w), uint32_t(h), px.data(), &error));
      if (!inputs.back()) Fail(error);
    }
    fieldbench::KeyWork work;
    if (!work.Init(w, h)) Fail("key set-up");
    for (int i = 0; i < 3; ++i) work.Frame(source.mode, inputs[size_t(i)]->id(), float(kStep));
    std::vector<double> background, maskPass, maskField, total, copies, totalCopies;
    std::vector<double> crop, network, personMask, follow, edge;
    double totalMean = 0.0;
    for (int i = 0; i < frames; ++i) {
      const GLuint input = inputs[size_t(3 + i) % inputs.size()]->id();
      glFinish();
      const double t0 = Seconds();
      copy.Draw(input, *copyTarget);
      glFinish();
      const double copyMs = 1000.0 * (Seconds() - t0);
      const fieldbench::KeyTimes t = work.Frame(source.mode, input, float(kStep), source.level);
      background.push_back(t.background);
      crop.push_back(t.personCrop);
      network.push_back(t.personNetwork);
      personMask.push_back(t.personMask);
      follow.push_back(t.personFollow);
      edge.push_back(t.personEdge);
      maskPass.push_back(t.MaskPass());
      maskField.push_back(t.maskField);
      total.push_back(t.Total());
      copies.push_back(copyMs);
      totalCopies.push_back(t.Total() / copyMs);
      totalMean += t.Total() / frames;
    }
    work.Release();
    for (auto* v : {&background, &maskPass, &maskField, &total, &copies, &totalCopies, &crop,
                    &network, &personMask, &follow, &edge})
      std::sort(v->begin(), v->end());
    const double copyMs = Median(copies);
    std::printf(
        "  %-14s total %6.2f ms = %5.1f copies (mean %6.2f ms) [background key %5.2f ms = %4.1f "
        "copies | mask pass %5.2f ms = %4.1f copies | mask field with blurs %5.2f ms] copy "
        "%.2f ms\n",
        source.name, Median(total), Median(totalCopies), totalMean, Median(background),
        Median(background) / copyMs, Median(maskPass), Median(maskPass) / copyMs, Median(maskField),
        copyMs);
    if (source.mode == MaskMode::kPerson) {
      // One line a stage of the tracker.
      const std::pair<const char*, const std::vector<double>*> stages[] = {
          {"crop from the picture (256x256)", &crop},
          {"network (106 passes)", &network},
          {"mask into the field", &personMask},
          {"next crop (1 texel)", &follow},
          {"edge refined from the picture", &edge}};
      for (const auto& [name, times] : stages)
        std::printf("    person stage %-32s %7.2f ms = %6.1f copies\n", name, Median(*times),
                    Median(*times) / copyMs);
    }
  }
}

// ---- GPU memory per instance: every texture, renderbuffer and buffer the plug-in holds
// after three frames, summed from the driver's own sizes (the host's input and output
// left out); then what a second instance of the same size adds.
void MemorySection(const std::shared_ptr<const hostkit::PluginLibrary>& shared,
                   const hostkit::PluginLibrary& library, bool quick) {
  struct MemoryRoute {
    const char* name;
    std::vector<std::pair<uint32_t, float>> settings;
  };
  const std::vector<MemoryRoute> routes = {
      {"direct route (defaults)", {}},
      {"scaled 50 %", {{kRenderScale, 3.0f}}},
      {"motion reveal", {{kMotionMode, 1.0f}}},
      {"debris (Sparks)", {{kMaterial, 9.0f}, {kDebris, 1.0f}}},
      {"Mask Source Person", {{kMaskSource, 6.0f}}},
      {"everything on",
       {{kMaterial, 9.0f}, {kDebris, 1.0f}, {kMotionMode, 1.0f}, {kStudio3D, 1.0f}}},
  };
  std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}};
  if (quick) sizes.resize(1);
  std::printf("\nGPU memory per instance, MB (driver sizes after 3 frames):\n  %-26s", "");
  for (const auto& [w, h] : sizes)
    std::printf(" %11s", (std::to_string(w) + "x" + std::to_string(h)).c_str());
  std::printf("\n");
  std::string error;
  std::string breakdown;
  std::vector<std::vector<double>> secondInstance(routes.size());
  for (const MemoryRoute& route : routes) {
    std::printf("  %-26s", route.name);
    for (const auto& [w, h] : sizes) {
      auto host = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
      Inputs inputs = MakeInputs(w, h);
      if (!host) Fail(error);
      const hostkit::GLCensus before = hostkit::GLCensus::Take();
      auto instance = hostkit::PluginInstance::Create(
          shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
      if (!instance) Fail(error);
      for (const auto& [index, value] : route.settings) instance->SetParameter(index, value);
      double clock = 3.0;
      PluginFrameMs(library, *instance, inputs, *host, 0, 3, &clock);
      const double mb = double(hostkit::GLCensus::Take().Since(before).Bytes()) / (1024.0 * 1024.0);
      std::printf(" %11.1f", mb);
      if (&route == &routes.back())
        breakdown += hostkit::GLCensus::Take().Since(before).TextureBreakdown();
      if (&route == &routes.back()) {
        const hostkit::GLCensus withOne = hostkit::GLCensus::Take();
        auto second = hostkit::PluginInstance::Create(
            shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
        if (!second) Fail(error);
        for (const auto& [index, value] : route.settings) second->SetParameter(index, value);
        PluginFrameMs(library, *second, inputs, *host, 0, 3, &clock);
        secondInstance.back().push_back(double(hostkit::GLCensus::Take().Since(withOne).Bytes()) /
                                        (1024.0 * 1024.0));
      }
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  std::printf("  %-26s", "a second such instance adds");
  for (double mb : secondInstance.back()) std::printf(" %11.1f", mb);
  std::printf("\n  textures of the last route, by size and format:\n%s", breakdown.c_str());
}

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const bool queriesOnly = argc > 1 && std::strcmp(argv[1], "--queries") == 0;
  const bool memoryOnly = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
  const bool mainOnly = argc > 1 && std::strcmp(argv[1], "--main") == 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const double started = Seconds();
  {
    // The first backtrace loads the unwinder; do it before anything is recorded.
    void* warm[4];
    backtrace(warm, 4);
  }
  std::string error;
  auto context = hostkit::GLContext::Create(&error);
  if (!context || !context->MakeCurrent(&error)) Fail(error);
  std::printf("context: %s\n", hostkit::GLContext::DescribeCurrent().c_str());
  // NOX_BENCH_PLUGIN compares another build of the plug-in file with this one.
  const char* pluginPath =
      std::getenv("NOX_BENCH_PLUGIN") ? std::getenv("NOX_BENCH_PLUGIN") : NOX_PLUGIN_PATH;
  auto library = hostkit::PluginLibrary::Load(pluginPath, &error);
  if (!library) Fail(error);
  std::shared_ptr<const hostkit::PluginLibrary> shared = library;
  if (!EnsureGLLoader()) Fail("GL loader");

  // Whether the debris passes exist yet: the effect built in here takes the debris
  // route only when they do.
  bool debrisAvailable = false;
  {
    auto host = hostkit::OutputTarget::Create(64, 36, &error);
    Inputs inputs = MakeInputs(64, 36);
    StageProbe probe;
    const ffgl::Viewport vp{0, 0, 64, 36};
    if (ffglex::KeptCall([&] { return probe.InitGL(&vp); }) != FF_SUCCESS) Fail("probe InitGL");
    probe.SetFloatParameter(kMaterial, 1.0f);
    probe.SetFloatParameter(kDebris, 0.6f);
    ffgl::TextureDesc* list[1] = {&inputs.descs[0]};
    const ffgl::ProcessOpenGLData data{1, list, host->fbo()};
    host->Bind();
    ffglex::KeptCall([&] { return probe.ProcessOpenGL(&data); });
    debrisAvailable = probe.Debris().SourceTarget() != nullptr;
    ffglex::KeptCall([&] { return probe.DeInitGL(); });
  }
  std::printf("debris route: %s\n", debrisAvailable ? "available" : "not available (falls back)");
  if (memoryOnly || !(queriesOnly || mainOnly)) {
    // NOX_BENCH_BASELINE names an earlier build of the plug-in file: its table comes
    // first, in the same run, as the "before".
    if (const char* baselinePath = std::getenv("NOX_BENCH_BASELINE")) {
      std::shared_ptr<const hostkit::PluginLibrary> baseline =
          hostkit::PluginLibrary::Load(baselinePath, &error);
      if (!baseline) Fail(error);
      std::printf("\nbefore: %s", baselinePath);
      MemorySection(baseline, *baseline, quick);
      std::printf("\nafter: %s", pluginPath);
    }
    MemorySection(shared, *library, quick);
  }
  if (memoryOnly) return 0;

  if (!mainOnly) {
    FieldWorkSection(quick ? 4 : 24);
    KeySection(quick ? 6 : 24);
  }
  if (argc > 1 && std::strcmp(argv[1], "--fields") == 0) return 0;

  std::vector<Route> routes = {Route::kDirect};
  if (!mainOnly) routes.push_back(Route::kScaled);
  if (debrisAvailable && !mainOnly) routes.push_back(Route::kDebris);
  if (!mainOnly) routes.push_back(Route::kPerson);

  // ---- GL state queries per frame, by route (after two warm-up frames).
  if (!mainOnly) {
    const char* slash = std::strrchr(pluginPath, '/');
    querycount::gPluginModule = slash ? slash + 1 : pluginPath;
    const int w = 480, h = 270;
    auto host = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
    Inputs inputs = MakeInputs(w, h);
    auto instance = hostkit::PluginInstance::Create(
        shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
    if (!instance || !host) Fail(error);
    std::printf("\nGL state queries per frame made by the plug-in (480x270):\n");
    double queryClock = 5.0;
    for (bool reveal : {false, true}) {
      instance->SetParameter(kMotionMode, reveal ? 1.0f : 0.0f);
      for (Route route : routes) {
        SetRoute(*instance, route);
        PluginFrameMs(*library, *instance, inputs, *host, 0, 2, &queryClock);
        constexpr int kFrames = 8;
        querycount::gQueries = 0;
        querycount::gByQuery.clear();
        querycount::gCounting = true;
        PluginFrameMs(*library, *instance, inputs, *host, 0, kFrames, &queryClock);
        querycount::gCounting = false;
        std::printf("  %-10s %-9s %.2f\n", RouteName(route), reveal ? "+ reveal" : "",
                    double(querycount::gQueries.load()) / kFrames);
        if (queriesOnly) {
          for (const auto& [query, count] : querycount::gByQuery)
            std::printf("      %-32s %.2f\n", query.c_str(), double(count) / kFrames);
        }
      }
    }
  }
  if (queriesOnly) return 0;
  std::vector<std::pair<int, int>> sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  if (quick) sizes.resize(1);
  if (mainOnly) sizes.erase(sizes.begin());

  // A route whose frames would take longer than this at a size is left out there; the
  // estimate scales the previous size's frame by the pixel count.
  constexpr double kFrameBudgetMs = 15000.0;
  constexpr double kSlowFrameMs = 4000.0;
  std::map<Route, double> msPerPixel;
  double clock = 10.0;
  for (auto [w, h] : sizes) {
    auto host = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
    auto copyTarget = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
    if (!host || !copyTarget) Fail(error);
    Inputs inputs = MakeInputs(w, h);
    CopyPass copy;
    const double pixels = double(w) * double(h);
    const double copyMs = CopyMs(copy, inputs, *copyTarget, 5);
    auto instance = hostkit::PluginInstance::Create(
        shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
    if (!instance) Fail(error);
    StageProbe probe;
    const ffgl::Viewport vp{0, 0, uint32_t(w), uint32_t(h)};
    if (ffglex::KeptCall([&] { return probe.InitGL(&vp); }) != FF_SUCCESS) Fail("probe InitGL");
    for (Route route : routes) {
      if (msPerPixel.count(route) && msPerPixel[route] * pixels > kFrameBudgetMs) {
        std::printf("%4dx%-4d %-10s  left out: about %.0f s per frame\n", w, h, RouteName(route),
                    msPerPixel[route] * pixels / 1000.0);
        continue;
      }
      Row row{w, h, route, 0, copyMs, 0, 0, 0, 0, 0};
      SetRoute(*instance, route);
      const double firstMs = PluginFrameMs(*library, *instance, inputs, *host, 0, 1, &clock);
      const bool slow = firstMs > kSlowFrameMs;
      const int timed = slow ? 1 : FramesFor(w, h);
      row.pluginMs = PluginFrameMs(*library, *instance, inputs, *host, slow ? 0 : 1, timed, &clock);
      msPerPixel[route] = row.pluginMs / pixels;
      StageMs(probe, inputs, *host, route, slow ? 0 : 1, slow ? 1 : std::max(1, timed / 2), &row,
              &clock);
      std::printf(
          "%4dx%-4d %-10s  %8.1f ms/frame (%d frames)  copy %6.2f ms  ratio %6.1f   "
          "[stab+fields+physics %.1f | fields %.1f | physics %.1f | main %.1f | "
          "after main %.1f ms]\n",
          w, h, RouteName(route), row.pluginMs, timed, row.copyMs, row.pluginMs / row.copyMs,
          row.preMs, row.fieldsMs, row.physicsMs, row.mainMs, row.postMs);
    }
    // The main pass alone with each program it draws with: the defaults, then each part
    // on by itself, and what that part adds. Below 4,000,000 working pixels the inertia's
    // nine-tap low-pass runs per pixel of the main pass (above, once per frame into the
    // field it then reads): the defaults at 1080p and at 4K differ by that.
    struct MainVariant {
      const char* name;
      uint32_t parameter;  // kNoParameter for the defaults
      float on, off;
    };
    constexpr uint32_t kNoParameter = ~0u;
    const MainVariant kMainVariants[] = {{"defaults", kNoParameter, 0.0f, 0.0f},
                                         {"Studio 3D", kStudio3D, 1.0f, 0.0f},
                                         {"reveal", kMotionMode, 1.0f, 0.0f},
                                         {"Volume 3D", kVolume3D, 1.0f, 0.0f},
                                         {"Mix 0.5", kMix, 0.5f, 1.0f}};
    // Each frame's main pass is set against a copy timed right after it, so that both
    // see the same load; the median of those ratios is the figure.
    double defaultsCopies = 0.0;
    for (const MainVariant& v : kMainVariants) {
      if (v.parameter != kNoParameter) probe.SetFloatParameter(v.parameter, v.on);
      std::vector<double> copies;
      double mainMs = 0.0;
      const int frames = 2 * FramesFor(w, h) + 1;
      for (int i = 0; i < frames; ++i) {
        Row row{w, h, Route::kDirect, 0, copyMs, 0, 0, 0, 0, 0};
        StageMs(probe, inputs, *host, Route::kDirect, i == 0 ? 1 : 0, 1, &row, &clock);
        copies.push_back(row.mainMs / CopyMs(copy, inputs, *copyTarget, 1));
        mainMs += row.mainMs / frames;
      }
      if (v.parameter != kNoParameter) probe.SetFloatParameter(v.parameter, v.off);
      std::sort(copies.begin(), copies.end());
      const double median = Median(copies);
      if (v.parameter == kNoParameter) defaultsCopies = median;
      std::printf("%4dx%-4d main pass, %-10s %8.1f ms = %5.1f copies", w, h, v.name, mainMs,
                  median);
      if (v.parameter != kNoParameter)
        std::printf("  (adds %5.1f copies)", median - defaultsCopies);
      std::printf("\n");
    }
    ffglex::KeptCall([&] { return probe.DeInitGL(); });
  }

  if (mainOnly) return 0;

  // ---- Steady state: allocations, GL objects, and a second instance's compilations.
  // Per-frame counts do not depend on the size; a small one keeps the frames short.
  std::printf("\nsteady state (480x270, 4 frames per route after 2 warm-up frames):\n");
  {
    const int w = 480, h = 270;
    auto host = hostkit::OutputTarget::Create(uint32_t(w), uint32_t(h), &error);
    Inputs inputs = MakeInputs(w, h);
    auto first = hostkit::PluginInstance::Create(
        shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
    if (!first) Fail(error);
    first->SetParameter(kMotionMode, 1.0f);  // the reveal too
    glcount::Install();

    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&Fail), &self);
    const char* slash = std::strrchr(self.dli_fname, '/');
    const std::string hostModule = slash ? slash + 1 : self.dli_fname;
    const char* pluginSlash = std::strrchr(NOX_PLUGIN_PATH, '/');
    const std::string pluginModule = pluginSlash ? pluginSlash + 1 : NOX_PLUGIN_PATH;

    for (Route route : routes) {
      SetRoute(*first, route);
      PluginFrameMs(*library, *first, inputs, *host, 0, 2, &clock);
      const glcount::Census before = glcount::Count();
      glcount::Reset();
      constexpr int kFrames = 4;
      alloctrack::Start();
      PluginFrameMs(*library, *first, inputs, *host, 0, kFrames, &clock);
      alloctrack::Stop();
      const long objects = glcount::Objects();
      const std::string calls = glcount::Describe();
      const alloctrack::Attribution a = alloctrack::Attribute(pluginModule, hostModule);
      const glcount::Census after = glcount::Count();
      if (!NOX_COUNT_ALLOCATIONS) std::printf("  heap allocations are not counted here\n");
      std::printf(
          "  %-10s heap allocations per frame: plug-in %.2f, GL driver %.2f, host %.2f "
          "(+ %.1f on driver worker threads)\n",
          RouteName(route), double(a.plugin) / kFrames, double(a.driver) / kFrames,
          double(a.host) / kFrames, double(a.otherThreads) / kFrames);
      for (const auto& [module, count] : a.byModule)
        std::printf("             %-28s %zu in %d frames\n", module.c_str(), count, kFrames);
      for (const auto& [stack, count] : a.pluginStacks)
        std::printf("             plug-in allocation site, %zu in %d frames:\n%s", count, kFrames,
                    alloctrack::Symbolise(NOX_PLUGIN_PATH, stack).c_str());
      std::printf(
          "             GL objects created per frame: %.2f (calls:%s); live objects "
          "%d -> %d\n",
          double(objects) / kFrames, calls.c_str(), before.Total(), after.Total());
    }

    // A second instance in the same context, same settings, first frames included.
    SetRoute(*first, Route::kScaled);
    glcount::Reset();
    auto second = hostkit::PluginInstance::Create(
        shared, ffgl::Viewport{0, 0, uint32_t(w), uint32_t(h)}, &error);
    if (!second) Fail(error);
    second->SetParameter(kMotionMode, 1.0f);
    SetRoute(*second, Route::kScaled);
    PluginFrameMs(*library, *second, inputs, *host, 0, 3, &clock);
    if (debrisAvailable) {
      SetRoute(*second, Route::kDebris);
      PluginFrameMs(*library, *second, inputs, *host, 0, 2, &clock);
    }
    std::printf(
        "  second instance (set-up and first frames): shaders compiled %ld, programs "
        "linked %ld (calls:%s)\n",
        glcount::gCalls[glcount::kCompiles].load(), glcount::gCalls[glcount::kLinks].load(),
        glcount::Describe().c_str());
    second.reset();
    first.reset();
  }
  std::printf("\nbench run took %.0f s\n", Seconds() - started);
  return 0;
}
