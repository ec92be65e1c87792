// Output never destroys input: the checks made before anything is written.
#pragma once

#include <string>
#include <vector>

namespace noxrender {

// The absolute path `path` names, with symbolic links, "." and ".." resolved as far
// as it exists (the rest is appended as given). Empty when it cannot be resolved.
std::string ResolvedPath(const std::string& path);

// True when `inner` is `outer` itself or lies somewhere below it (resolved paths).
bool IsSameOrInside(const std::string& inner, const std::string& outer);

// Throws ToolError (exit code 2) when the output `out` is an input file (by any
// name: a symbolic or a hard link), contains an input or lies inside an input folder. `inputs` are
// the files and folders the render reads (a sequence names each of its files). The message lists
// the files in the output that are not ours, since those are what a user would lose; `tool` and
// `option` name the program and the option the output was given with.
void CheckOutputSparesInput(const std::vector<std::string>& inputs, const std::string& out,
                            const std::string& tool = "nox-render",
                            const std::string& option = "--out");

// The entries of an existing output folder that are not earlier output of ours, as
// told by the marker inside each file (never by its name), in name order.
std::vector<std::string> ForeignEntries(const std::string& folder);

}  // namespace noxrender
