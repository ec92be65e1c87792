#include "diagnostics/PerfLog.h"

void PerfFrameBegin(PerfState&) {}
void PerfFrameEnd(PerfState&, int, int, float) {}
void PassTimingPoint(int) {}
void PassTimesReport() {}
void PerfRelease(PerfState&) {}
