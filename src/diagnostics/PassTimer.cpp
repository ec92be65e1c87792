#include "diagnostics/PassTimer.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "base/gl/GL.h"
#include "platform/Environment.h"
#include "platform/GLContextHandle.h"

namespace {

// Read while the library loads, so a host cannot switch it half-way through a frame.
const bool gEnabled = platform::GetEnvironment("FX_PASS_TIMES").has_value();

// One set of queries per GL context (query objects belong to their context, and two
// contexts may render on two threads at once); a printed line averages every instance
// of its context. Opt-in, so one lock for all of it costs nothing in a show.
struct ContextTimes {
  void* context = nullptr;
  GLuint queries[kPassCount] = {};
  bool pending[kPassCount] = {};
  double sumsMs[kPassCount] = {};
  int openPass = -1;
  long long reportCount = 0;
};

std::mutex gMutex;
std::vector<std::unique_ptr<ContextTimes>> gTimes;

// The current context's times; made (with its queries) on first use. Called locked.
ContextTimes& CurrentTimes() {
  void* context = platform::CurrentGLContext();
  for (auto& t : gTimes)
    if (t->context == context) return *t;
  gTimes.push_back(std::make_unique<ContextTimes>());
  ContextTimes& t = *gTimes.back();
  t.context = context;
  glGenQueries(kPassCount, t.queries);
  return t;
}

void EndOpenPass(ContextTimes& t) {
  if (t.openPass < 0) return;
  glEndQuery(GL_TIME_ELAPSED);
  t.openPass = -1;
}

}  // namespace

const char* PassLabel(int pass) {
  static const char* const kLabels[kPassCount] = {"stab",  "fields", "hist", "pre",
                                                  "state", "main",   "blit", "debris"};
  return pass >= 0 && pass < kPassCount ? kLabels[pass] : "";
}

bool PassTimerEnabled() { return gEnabled; }

void PassTimingPoint(int pass) {
  if (!gEnabled || pass < 0 || pass >= kPassCount) return;
  std::lock_guard<std::mutex> lock(gMutex);
  ContextTimes& t = CurrentTimes();
  EndOpenPass(t);
  glBeginQuery(GL_TIME_ELAPSED, t.queries[pass]);
  t.pending[pass] = true;
  t.openPass = pass;
}

void PassTimesReport() {
  if (!gEnabled) return;
  std::lock_guard<std::mutex> lock(gMutex);
  ContextTimes& t = CurrentTimes();
  EndOpenPass(t);
  for (int k = 0; k < kPassCount; ++k) {
    if (!t.pending[k]) continue;
    // Waits for the GPU; acceptable only because this instrument is opt-in.
    GLuint64 elapsedNs = 0;
    glGetQueryObjectui64v(t.queries[k], GL_QUERY_RESULT, &elapsedNs);
    t.sumsMs[k] += static_cast<double>(elapsedNs) / 1e6;
    t.pending[k] = false;
  }
  ++t.reportCount;
  if (t.reportCount % kPassReportPeriod != 0) return;
  const double n = kPassReportPeriod;
  std::fprintf(stderr,
               "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f "
               "debris %.3f\n",
               t.sumsMs[kPassStab] / n, t.sumsMs[kPassFields] / n, t.sumsMs[kPassHist] / n,
               t.sumsMs[kPassPre] / n, t.sumsMs[kPassState] / n, t.sumsMs[kPassMain] / n,
               t.sumsMs[kPassBlit] / n, t.sumsMs[kPassDebris] / n);
  for (double& sum : t.sumsMs) sum = 0.0;
}
