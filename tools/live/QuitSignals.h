// Ctrl-C, SIGTERM and SIGHUP end nox-live the way closing its window does: the
// handler only notes the signal, and the frame loop ends, finishing a recording so
// that the take is kept.
#pragma once

namespace noxlive {

void InstallQuitSignals();

// The signal that asked to quit, or 0.
int QuitSignal();

}  // namespace noxlive
