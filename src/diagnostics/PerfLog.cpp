/*
 * Measures the CPU and GPU time of each frame and appends a line of averages and maxima to a text
 * log once per window. PerfFrameBegin decides from a scan shared by the process whether to
 * measure, then stamps the start; PerfFrameEnd stamps the end, adds to the totals and writes the
 * line when the window is over. GPU results arrive late, so a ring of timestamp pairs in PerfState
 * is read back at the start of later frames. Both calls of a frame need the same GL context
 * current.
 */
#include "diagnostics/PerfLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/gl/GL.h"
#include "diagnostics/PerfEnvironment.h"
#include "platform/DocumentsFolder.h"

#if defined(_WIN32)
#include "platform/TextConversion.h"
#endif

namespace {

constexpr int kRingSlots = 4;
// Slot s owns query 2s for a frame's start and 2s + 1 for its end, so slot 3 uses 6 and 7.
constexpr int kQueryCount = 2 * kRingSlots;
// A scheduled scan this far ahead means the clock jumped back; scan now instead of
// staying stuck until it catches up.
constexpr double kClockJumpTolerance = 10.0;
constexpr const char* kMarkerFile = "perf_on";
constexpr const char* kLogFile = "perf.log";

// Shared by every instance, of every context and thread: touched only under
// ProcessMutex (which also keeps two instances' lines of the log whole).
struct ProcessState {
  std::vector<std::string> candidates;
  bool documentsLooked = false;
  std::string documents;
  bool scanOn = false;
  std::string scanFolder;
  double nextScan = 0.0;
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

std::mutex& ProcessMutex() {
  static std::mutex mutex;
  return mutex;
}

// Filled by a static initialiser of the host part; plain storage so the order of static
// initialisation between the two does not matter.
char gPluginName[17] = {};

std::string LogFolderBelow(const std::string& base) {
  const std::string sep(1, platform::kPathSeparator);
  return base + sep + "NoxFX" + sep;
}

// The list is kept once it has an entry; an empty one is built again on the next call, though the
// documents folder is asked for only once. Its order is Scan's order of preference. The reference
// points into the shared state, so use it only while holding ProcessMutex.
const std::vector<std::string>& Candidates(ProcessState& process, const PerfEnvironment& env) {
  if (!process.candidates.empty()) return process.candidates;
  if (!process.documentsLooked) {
    process.documentsLooked = true;
    process.documents = env.DocumentsFolder();
  }
  std::vector<std::string> list;
  if (!process.documents.empty()) list.push_back(LogFolderBelow(process.documents));
  // An empty variable still counts: it names a folder below the current drive's root.
  for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
    if (auto value = env.Variable(name))
      list.push_back(LogFolderBelow(*value + platform::kPathSeparator + "Documents"));
  }
  process.candidates = std::move(list);
  return process.candidates;
}

void Scan(ProcessState& process, const PerfEnvironment& env, double now) {
  process.nextScan = now + kPerfCheckInterval;
  bool on = env.Variable("FX_PERF").has_value();
  bool chosen = false;
  std::string folder;
  const std::vector<std::string>& candidates = Candidates(process, env);
  for (const std::string& candidate : candidates) {
    if (env.PathExists(candidate + kMarkerFile)) {
      on = true;
      chosen = true;
      folder = candidate;
      break;
    }
  }
  if (on && !chosen && !candidates.empty()) folder = candidates.front();
  process.scanOn = on;
  process.scanFolder = std::move(folder);
}

void StartWindow(PerfState& state, double now) {
  state.perfFrames = 0;
  state.gpuSamples = 0;
  state.cpuTotalMs = state.cpuMaxMs = 0.0;
  state.gpuTotalMs = state.gpuMaxMs = 0.0;
  state.perfWindowStart = now;
  state.perfNextLog = now + kPerfLogInterval;
}

// Collects the slots whose end timestamp has arrived; a slot still in flight stays
// pending rather than stalling the host's frame.
void ReadBackAvailable(PerfState& state) {
  for (int slot = 0; slot < kRingSlots; ++slot) {
    if (!state.perfPending[slot]) continue;
    GLuint available = 0;
    // The end is queued after its start, so once it has arrived both results can be read without a
    // wait.
    glGetQueryObjectuiv(state.perfQueries[2 * slot + 1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 start = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(state.perfQueries[2 * slot], GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(state.perfQueries[2 * slot + 1], GL_QUERY_RESULT, &end);
    state.perfPending[slot] = false;
    // The stamps are unsigned, so a reversed pair would wrap to a huge time; it is dropped, as is
    // an equal pair. Stamps 2500000 ns apart count as 2.5 ms.
    if (start < end) {
      const double ms = static_cast<double>(end - start) / 1e6;
      ++state.gpuSamples;
      state.gpuTotalMs += ms;
      state.gpuMaxMs = std::max(state.gpuMaxMs, ms);
    }
  }
}

std::string TimeStamp(int64_t wallNanoseconds) {
  int64_t seconds = wallNanoseconds / 1000000000;
  // Division rounds toward zero, so a time before 1970 with a fraction needs one second less:
  // -1500000000 gives -1, remainder -500000000, and becomes -2.
  if (wallNanoseconds % 1000000000 < 0) --seconds;
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &time) != 0) return {};
#else
  if (!localtime_r(&time, &local)) return {};
#endif
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::FILE* OpenForAppend(const std::string& utf8Path) {
#if defined(_WIN32)
  return _wfopen(platform::Utf8ToWide(utf8Path).c_str(), L"ab");
#else
  return std::fopen(utf8Path.c_str(), "ab");
#endif
}

void WriteLine(const PerfState& state, const PerfEnvironment& env, double now, int width,
               int height, float scale) {
  // The floor of one millisecond keeps the frame rate finite when the clock has not advanced or
  // has gone back.
  const double elapsed = std::max(now - state.perfWindowStart, 0.001);
  // An average of -1 marks a window in which no GPU result was collected.
  const double gpuAverage = state.gpuSamples > 0 ? state.gpuTotalMs / state.gpuSamples : -1.0;
  const double cpuAverage = state.cpuTotalMs / std::max(state.perfFrames, 1);
  std::lock_guard<std::mutex> lock(ProcessMutex());
  std::FILE* file = OpenForAppend(state.perfFolder + kLogFile);
  if (!file) return;
  std::fprintf(file,
               "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu "
               "%5.2f ms (max %5.2f)\n",
               TimeStamp(env.WallClockNanoseconds()).c_str(), gPluginName, width, height,
               static_cast<double>(scale) * 100.0, state.perfFrames / elapsed, gpuAverage,
               state.gpuMaxMs, cpuAverage, state.cpuMaxMs);
  std::fclose(file);
}

}  // namespace

void PerfFrameBegin(PerfState& state) {
  const PerfEnvironment& env = CurrentPerfEnvironment();
  const double now = env.MonotonicSeconds();
  if (now >= state.perfNextCheck) {
    state.perfNextCheck = now + kPerfCheckInterval;
    std::lock_guard<std::mutex> lock(ProcessMutex());
    ProcessState& process = Process();
    if (now >= process.nextScan || process.nextScan > now + kClockJumpTolerance)
      Scan(process, env, now);
    // Copied under the lock, since WriteLine later takes the folder from PerfState and not from
    // the shared state.
    state.perfFolder = process.scanFolder;
    if (!process.scanOn) {
      state.perfActive = false;
      return;
    }
    // Only the change from off to on starts a window; a repeated check while active must not
    // discard the sums gathered so far.
    if (!state.perfActive) {
      StartWindow(state, now);
      state.perfActive = true;
    }
  } else if (!state.perfActive) {
    return;
  }

  state.perfFrameStart = now;
  if (!state.perfQueriesCreated) {
    glGenQueries(kQueryCount, state.perfQueries);
    state.perfQueriesCreated = true;
    std::fill(std::begin(state.perfPending), std::end(state.perfPending), false);
    state.perfSlot = 0;
  }
  ReadBackAvailable(state);
  // A slot still pending means the GPU is more than three frames behind: this frame goes
  // untimed on the GPU rather than overwriting a timestamp pair in flight.
  if (!state.perfPending[state.perfSlot])
    glQueryCounter(state.perfQueries[2 * state.perfSlot], GL_TIMESTAMP);
}

void PerfFrameEnd(PerfState& state, int width, int height, float scale) {
  if (!state.perfActive) return;
  const PerfEnvironment& env = CurrentPerfEnvironment();
  const double now = env.MonotonicSeconds();
  // PerfFrameBegin writes no start stamp into a pending slot, so the same test here prevents an
  // end stamp without its start. The slot advances only after a complete pair, with 3 going back
  // to 0.
  if (state.perfQueriesCreated && !state.perfPending[state.perfSlot]) {
    glQueryCounter(state.perfQueries[2 * state.perfSlot + 1], GL_TIMESTAMP);
    state.perfPending[state.perfSlot] = true;
    state.perfSlot = (state.perfSlot + 1) % kRingSlots;
  }
  const double ms = (now - state.perfFrameStart) * 1000.0;
  ++state.perfFrames;
  state.cpuTotalMs += ms;
  state.cpuMaxMs = std::max(state.cpuMaxMs, ms);
  if (now < state.perfNextLog) return;
  // An unwritable folder loses this window's line; the next window tries again.
  WriteLine(state, env, now, width, height, scale);
  StartWindow(state, now);
}

// The context that created the queries must be current. perfSlot needs no reset, since
// PerfFrameBegin sets it to 0 when it makes new queries.
void PerfRelease(PerfState& state) {
  if (state.perfQueriesCreated) glDeleteQueries(kQueryCount, state.perfQueries);
  std::fill(std::begin(state.perfQueries), std::end(state.perfQueries), 0u);
  state.perfQueriesCreated = false;
  std::fill(std::begin(state.perfPending), std::end(state.perfPending), false);
}

std::vector<std::string> LogFolderCandidates() {
  std::lock_guard<std::mutex> lock(ProcessMutex());
  return Candidates(Process(), CurrentPerfEnvironment());
}

void SetPerfLogPluginName(const char* name16) {
  // Clearing all 17 bytes first guarantees a terminator after at most 16 copied characters and
  // leaves no tail of a longer earlier name.
  std::fill(std::begin(gPluginName), std::end(gPluginName), '\0');
  if (!name16) return;
  for (int i = 0; i < 16 && name16[i] != '\0'; ++i) gPluginName[i] = name16[i];
}

std::string PerfLogPluginName() { return gPluginName; }

// The next scan looks the folders up afresh, but each PerfState keeps its own folder and on/off
// state until its next check is due.
void ResetPerfLogProcessState() {
  std::lock_guard<std::mutex> lock(ProcessMutex());
  Process() = ProcessState{};
}
