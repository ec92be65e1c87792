#pragma once

#include <string>

// Performance log and pass timer hooks of the frame pipeline.
struct PerfState {
  bool perfActive = false;
  std::string perfFolder;
};

enum PassIndex { kPassStab, kPassFields, kPassHist, kPassPre, kPassState, kPassMain, kPassBlit, kPassDebris };

void PerfFrameBegin(PerfState& state);
void PerfFrameEnd(PerfState& state, int width, int height, float scale);
void PassTimingPoint(int pass);
void PassTimesReport();
// Deletes the instance's timer queries.
void PerfRelease(PerfState& state);
