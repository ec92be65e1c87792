#pragma once

// Per-frame size and timing decisions of the frame pipeline, kept free of GL so they
// can be checked on their own.

struct WorkingSize {
  int width;
  int height;
};

// Render scale for the option "Render_Scale" selects (0 Auto, 1 Full, 2 75%, 3 50%; any
// other number is Auto). The option is the one the parameter itself selected.
float RenderScale(int option, int viewportWidth, int viewportHeight);

// The stabiliser's target size: the input's allocated size, reduced when the frame is
// scaled so that the picture fits the working size, by one factor for both axes so
// the picture keeps its aspect.
WorkingSize StabiliserSize(unsigned pictureWidth, unsigned pictureHeight, unsigned allocatedWidth,
                           unsigned allocatedHeight, const WorkingSize& work, float scale);

// Viewport times scale, at least 16 per axis.
WorkingSize WorkingSizeFor(int viewportWidth, int viewportHeight, float scale);

// Height of the 480-wide field for the viewport the host reported.
int FieldHeight(unsigned reportedWidth, unsigned reportedHeight);

// The nine-tap inertia low-pass runs once per frame above this working area.
bool InertiaPrecompute(bool genericInertia, const WorkingSize& work);

// Time step from the host's time and the previous frame's (negative: none yet).
float FrameTimeStep(double now, double last);

// Bars elapsed: counts a wrap of the bar phase that drops by more than half a bar.
// The count wraps at kBarPeriod bars, a power of two, so patterns of 1, 2, 4 ... bars
// continue seamlessly, while "beatClock" keeps its fraction of a bar exact to 0.001
// however long the show runs (a float of 100,000 bars resolves only 1/128 of a bar).
struct BarClock {
  static constexpr float kBarPeriod = 4096.0f;
  float barCount = 0.0f;
  float lastBarPhase = 0.0f;
  // Returns the "beatClock" value for this frame.
  float Advance(float phase);
};

// Rounds a parameter value to the nearest integer, halves away from zero; values that
// are not finite or lie beyond the int range give `fallback`.
int RoundedOption(float value, int fallback);
