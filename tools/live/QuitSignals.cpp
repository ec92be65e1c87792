/*
 * Records the last quit signal in a flag that the program polls through QuitSignal, 0 meaning
 * none.
 */
#include "QuitSignals.h"

#include <signal.h>

namespace noxlive {
namespace {

volatile sig_atomic_t gQuitSignal = 0;

// Async-signal-safe: one store, nothing else.
void OnQuitSignal(int number) { gQuitSignal = number; }

}  // namespace

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int QuitSignal() { return gQuitSignal; }

}  // namespace noxlive
