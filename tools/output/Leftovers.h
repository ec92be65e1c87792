// What a run that was killed outright (SIGKILL, a power cut) leaves behind: the hidden
// working file or folder it was writing (".NAME.partial-PID..."). Every later run of
// either tool looks in its output folder, names such leftovers, and removes the ones
// that are provably ours: the process that wrote them is gone and they carry the
// working mark we put on everything while it is written.
#pragma once

#include <string>
#include <vector>

namespace noxrender {

struct Leftover {
  std::string name;  // inside the folder
  long pid = 0;
  bool ours = false;     // marked as our working file or folder
  bool removed = false;  // gone now
};

// The process id in a working name ".NAME.partial-PID" or ".NAME.partial-PID.EXT"
// (".old" included), or 0 when `name` is not one.
long WorkingNamePid(const std::string& name);

// Finds the leftovers of dead processes in `folder`, removes ours and answers what was
// found. Working files of live processes (another render running now) are not touched.
std::vector<Leftover> ClearLeftovers(const std::string& folder);

// ClearLeftovers for the folder of `path`, with one line per leftover on standard error
// ("TOOL: removed ..." or "TOOL: warning: ... left in place").
void ReportLeftovers(const std::string& path, const std::string& tool);

}  // namespace noxrender
