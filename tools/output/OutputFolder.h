// The folder the PNG frames go to, filled so that it never looks complete after a
// failed render: everything is written into a hidden sibling folder first and moved
// into place only by Commit. Without Commit the sibling is removed again.
#pragma once

#include <string>

namespace noxrender {

class OutputFolder {
 public:
  // Checks `path` and creates the working folder beside it (missing parents of
  // `path` are created). An existing `path` is accepted only if it is empty or holds
  // nothing but earlier nox-render output (frame_*.png, contact_sheet.png, sweep.png), which
  // Commit then replaces as a whole. Throws ToolError otherwise.
  explicit OutputFolder(const std::string& path);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Where to write a file of the given name during the render.
  std::string PathFor(const std::string& name) const;
  // Moves the finished folder into place. Throws ToolError if that fails.
  void Commit();

  const std::string& path() const { return path_; }
  const std::string& workingPath() const { return working_; }

 private:
  std::string path_;
  std::string working_;
  bool committed_ = false;
};

// True for names this tool writes into an output folder.
bool IsRenderOutputName(const std::string& name);

}  // namespace noxrender
