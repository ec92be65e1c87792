// nox-live as a whole: a window, a frame source, an effect instance and the panel.
// Answers the process exit code.
#pragma once

namespace noxlive {

int RunLive(int argc, char** argv);

}  // namespace noxlive
