#pragma once

// GPU time of each stage of the frame pipeline, averaged over 30 reports and printed to
// standard error. Switched on for the whole process by FX_PASS_TIMES being present when
// the library loads; while off, every call is a single flag test.

enum PassIndex {
  kPassStab,
  kPassFields,
  kPassHist,
  kPassPre,
  kPassState,
  kPassMain,
  kPassBlit,
  kPassDebris,
};

constexpr int kPassCount = 8;
// Reports averaged into one printed line.
constexpr int kPassReportPeriod = 30;

// "stab", "fields", ... "debris"; "" for an index outside 0..7.
const char* PassLabel(int pass);

// Ends the running pass query (if any) and starts the one of `pass`. The queries are
// created in the GL context current at the first call and kept until the process ends.
void PassTimingPoint(int pass);

// Ends the running pass query, waits for and adds up every pass result of the frame, and
// prints the averages on every 30th call.
void PassTimesReport();

// Whether FX_PASS_TIMES was present when the library was loaded.
bool PassTimerEnabled();
