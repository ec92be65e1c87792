#include "ToolConsole.h"

#include <signal.h>

#include <cstdio>

namespace noxrender {
namespace {

volatile sig_atomic_t gInterrupted = 0;

void OnSignal(int) { gInterrupted = 1; }

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read of standard input must wake up
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return gInterrupted != 0; }

void Warn(const std::string& text) {
  std::fprintf(stderr, "nox-render: warning: %s\n", text.c_str());
}

}  // namespace noxrender
