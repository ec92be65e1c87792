#pragma once

#include <string>
#include <vector>

#include "diagnostics/PassTimer.h"

// Whole-frame CPU and GPU timings of one effect instance, averaged over five-second
// windows and appended as one line to "perf.log". Switched on at run time by FX_PERF or
// by a marker file "perf_on" in one of the log folders; while off, a frame costs one
// clock read and a few flag tests.
struct PerfState {
  bool perfActive = false;
  bool perfQueriesCreated = false;
  // Ring slot i (0..3) uses query 2i for the frame's start and 2i + 1 for its end.
  unsigned int perfQueries[8] = {};
  // Slot i has both timestamps issued and not yet read back.
  bool perfPending[4] = {};
  int perfSlot = 0;
  double perfNextCheck = 0.0;  // monotonic seconds
  double perfNextLog = 0.0;
  double perfWindowStart = 0.0;
  double perfFrameStart = 0.0;
  double cpuTotalMs = 0.0;
  double cpuMaxMs = 0.0;
  double gpuTotalMs = 0.0;
  double gpuMaxMs = 0.0;
  int perfFrames = 0;
  int gpuSamples = 0;
  // Folder of "perf.log" (UTF-8) with a trailing separator; empty means the current folder.
  std::string perfFolder;
};

// Seconds between switch checks of one instance, and between scans of the process.
constexpr double kPerfCheckInterval = 3.0;
// Seconds covered by one log line.
constexpr double kPerfLogInterval = 5.0;

// Called once per frame right after the host viewport was read: switch check, GPU
// read-back of earlier frames (never waiting) and the frame's start timestamp.
void PerfFrameBegin(PerfState& state);
// Called as the frame's last step with the host viewport size and the render scale.
void PerfFrameEnd(PerfState& state, int width, int height, float scale);
// GL teardown: deletes the instance's timestamp queries. The log stays switched as it was.
void PerfRelease(PerfState& state);

// The folders searched for "perf_on", in order: Documents/NoxFX/, then
// $OneDrive, $USERPROFILE and $PUBLIC each + /Documents/NoxFX/ (native separators). The
// list is kept for the life of the process once it is not empty.
std::vector<std::string> LogFolderCandidates();

// The plug-in's 16-character name field (not necessarily NUL-terminated), as the host
// part registers it while the library loads; null clears it.
void SetPerfLogPluginName(const char* name16);
std::string PerfLogPluginName();

// Forgets the folder list, the Documents folder and the last scan, as in a fresh process.
// For tests that change the environment between cases.
void ResetPerfLogProcessState();
