#include "diagnostics/PassTimer.h"

#include <cstdio>

#include "base/gl/GL.h"
#include "platform/Environment.h"

namespace {

// Read while the library loads, so a host cannot switch it half-way through a frame.
const bool gEnabled = platform::GetEnvironment("FX_PASS_TIMES").has_value();

// Shared by every instance: with several instances a printed line averages all of them.
GLuint gQueries[kPassCount] = {};
bool gQueriesCreated = false;
bool gPending[kPassCount] = {};
double gSumsMs[kPassCount] = {};
int gOpenPass = -1;
long long gReportCount = 0;

void EndOpenPass() {
  if (gOpenPass < 0) return;
  glEndQuery(GL_TIME_ELAPSED);
  gOpenPass = -1;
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
  if (!gQueriesCreated) {
    glGenQueries(kPassCount, gQueries);
    gQueriesCreated = true;
  }
  EndOpenPass();
  glBeginQuery(GL_TIME_ELAPSED, gQueries[pass]);
  gPending[pass] = true;
  gOpenPass = pass;
}

void PassTimesReport() {
  if (!gEnabled) return;
  EndOpenPass();
  for (int k = 0; k < kPassCount; ++k) {
    if (!gPending[k]) continue;
    // Waits for the GPU; acceptable only because this instrument is opt-in.
    GLuint64 elapsedNs = 0;
    glGetQueryObjectui64v(gQueries[k], GL_QUERY_RESULT, &elapsedNs);
    gSumsMs[k] += static_cast<double>(elapsedNs) / 1e6;
    gPending[k] = false;
  }
  ++gReportCount;
  if (gReportCount % kPassReportPeriod != 0) return;
  const double n = kPassReportPeriod;
  std::fprintf(stderr,
               "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f "
               "debris %.3f\n",
               gSumsMs[kPassStab] / n, gSumsMs[kPassFields] / n, gSumsMs[kPassHist] / n,
               gSumsMs[kPassPre] / n, gSumsMs[kPassState] / n, gSumsMs[kPassMain] / n,
               gSumsMs[kPassBlit] / n, gSumsMs[kPassDebris] / n);
  for (double& sum : gSumsMs) sum = 0.0;
}
