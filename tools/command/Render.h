// nox-render as a whole: parse the command line, load the plug-in into a headless GL
// context, feed it the frames, write the results. Answers the process exit code.
#pragma once

#include <string>

namespace noxrender {

int Run(int argc, char** argv);

// NoxTessel.so in the folder of the running executable.
std::string DefaultPluginPath();

// Set by SIGINT, SIGTERM or SIGHUP once Run has installed its handlers.
bool InterruptRequested();

// "nox-render: warning: TEXT" on standard error.
void Warn(const std::string& text);

}  // namespace noxrender
