/*
 * Measures the share of grid points where the trail is open and times how long that share stays at
 * zero or near one. Watch drives it all: Ready makes the program and the query on first use, Issue
 * starts a count, and TakeCount polls for the answer on that frame and later ones. A single query
 * object serves every count, so none starts while counting is set.
 */
#include "pipeline/RevealWatch.h"

#include <algorithm>
#include <cmath>

#include "EmbeddedGlsl.h"
#include "base/gl/LogDiagnostic.h"
#include "base/gl/ScopedBindings.h"
#include "pipeline/FullscreenPass.h"

bool RevealWatch::Ready(const char* vertex) {
  // A failed compile is remembered, so it is not repeated every frame; Release allows another try.
  if (!program.Ready() && !programFailed) {
    programFailed = !program.Compile(vertex, glsl::pipeline_reveal_watch_frag);
    if (programFailed) program.FreeGLResources();
  }
  if (program.Ready() && query == 0) glGenQueries(1, &query);
  return program.Ready() && query != 0;
}

void RevealWatch::TakeCount() {
  // Without this check, reading the result below blocks until the GPU has finished the count.
  if (!waitForCounts) {
    GLuint available = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available == 0) return;
  }
  // The answer is in (or a test asked to wait): reading it costs the frame nothing.
  GLuint open = 0;
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &open);
  counting = false;
  known = true;
  // With the full grid of 64 by 36, 576 open points out of 2304 give 0.25.
  openShare = points > 0 ? double(open) / double(points) : 0.0;
}

void RevealWatch::Issue(const ScreenQuad& quad, const RenderTarget& scratch, GLuint trail,
                        const float maxUV[2]) {
  // Only one occlusion query can be active; while the host holds one, nothing is counted.
  for (GLenum target : {GL_ANY_SAMPLES_PASSED, GL_SAMPLES_PASSED}) {
    GLint active = 0;
    glGetQueryiv(target, GL_CURRENT_QUERY, &active);
    // Returning here leaves counting false, so Watch tries again on its next call.
    if (active != 0) return;
  }
  // A small scratch target shrinks the grid: 40 by 20 pixels give 800 points.
  const int w = std::min(kGridWidth, int(scratch.Width()));
  const int h = std::min(kGridHeight, int(scratch.Height()));
  if (w < 1 || h < 1) return;
  FullscreenPass pass(&scratch, program);
  // Replaces the viewport the pass has set, so the quad covers one pixel per grid point.
  ffglex::SetViewport(0, 0, w, h);
  pass.BindTexture(0, "trailTex", trail);
  program.Set("grid", float(w), float(h));
  program.Set("maxUV", maxUV[0], maxUV[1]);
  program.Set("shown", kShown);
  glBeginQuery(GL_SAMPLES_PASSED, query);
  pass.Draw(quad);
  glEndQuery(GL_SAMPLES_PASSED);
  points = w * h;
  counting = true;
}

void RevealWatch::Watch(const ScreenQuad& quad, const char* vertex, const RenderTarget& scratch,
                        GLuint trail, const float maxUV[2], float dt) {
  if (!enabled || !Ready(vertex)) return;
  // A negative, infinite or NaN time step counts as zero, which keeps it out of the running sums.
  const double step = std::isfinite(dt) && dt > 0.0f ? double(dt) : 0.0;
  sinceIssued += step;
  if (!counting && sinceIssued >= kCountEvery) {
    Issue(quad, scratch, trail, maxUV);
    // Issue may have declined, so the clock restarts only when a count really began.
    if (counting) sinceIssued = 0.0;
  }
  if (counting) TakeCount();
  if (!known) return;
  // The last count that arrived stands for the frames until the next one does.
  shutSeconds = openShare <= 0.0 ? shutSeconds + step : 0.0;
  everywhereSeconds = openShare >= kNearlyAll ? everywhereSeconds + step : 0.0;
  // Neither Rest nor Release clears the said flags, so each message is logged at most once per
  // object.
  if (shutSeconds >= kSayAfterSeconds && !saidShut) {
    saidShut = true;
    LogDiagnostic(
        "Nox Tessel: Motion Mode is on, but the reveal has not opened for 3 s, so the effect "
        "shows nowhere: it opens where the subject moves; check that the picture moves and that "
        "Mask Source finds the moving subject (Show Mask shows it; an opaque picture needs a "
        "key), or raise Motion Sens");
  }
  if (everywhereSeconds >= kSayAfterSeconds && !saidEverywhere) {
    saidEverywhere = true;
    LogDiagnostic(
        "Nox Tessel: Motion Mode is on, but the reveal has been open over nearly the whole "
        "picture for 3 s, so it hides nothing: the whole picture changes from frame to frame "
        "(camera noise, flicker or a moving camera); lower Motion Sens, or choose a Mask Source "
        "that finds the subject, so only its movement counts (Show Mask shows it)");
  }
}

void RevealWatch::Rest() {
  // Watch times nothing until another answer sets this again.
  known = false;
  shutSeconds = everywhereSeconds = 0.0;
}

void RevealWatch::Release() {
  program.FreeGLResources();
  programFailed = false;
  if (query) glDeleteQueries(1, &query);
  query = 0;
  counting = known = false;
  // Starting at the full interval lets the next Watch count at once.
  sinceIssued = kCountEvery;
  shutSeconds = everywhereSeconds = 0.0;
}
