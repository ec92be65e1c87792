// nox-render as a whole: parse the command line, load the plug-in into a headless GL
// context, feed it the frames, write the results. Answers the process exit code.
#pragma once

#include <string>

namespace noxrender {

int Run(int argc, char** argv);

}  // namespace noxrender
