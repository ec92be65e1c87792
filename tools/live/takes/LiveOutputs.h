// The files nox-live writes (a recording, a screenshot, a preset), each through the
// output guard nox-render uses: an input, or an existing file that is not earlier
// output of ours, is refused before anything is written; the file is written under a
// hidden working name and renamed into place when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Image.h"
#include "Options.h"
#include "OutputFile.h"
#include "TakeSound.h"
#include "VideoSource.h"
#include "VideoWriter.h"

namespace noxlive {

// Throws noxrender::ToolError naming the file and the option when the guard refuses.
void CheckLiveOutput(const std::vector<std::string>& inputs, const std::string& path,
                     noxrender::OutputKind kind, const std::string& option);

// A PNG of what the window shows.
void SaveScreenshot(const std::vector<std::string>& inputs, const std::string& path,
                    const noxrender::Image& shot);

// `appendix`: comment lines after the settings (the MIDI map).
void SavePreset(const std::vector<std::string>& inputs, const std::string& path,
                const std::string& title, const std::vector<noxrender::ParameterSetting>& settings,
                const std::string& appendix = std::string());

// One recording: opened through the guard, frames counted, the clip's sound carried
// (when the settings name its stream and the format holds it), finished into place.
class Take {
 public:
  Take(const std::vector<std::string>& inputs, const std::string& path,
       const noxrender::VideoSettings& settings);
  ~Take();
  // A frame at `timestamp` (milliseconds into the take) showing the clip at `clip`
  // seconds for `duration` seconds; `source` is the clip playing, null without sound.
  void Write(const noxrender::Image& straight, int64_t timestamp, noxrender::VideoSource* source,
             double clip, double duration);
  // The clip is about to start again (a loop): its sound so far ends here.
  void EndStretch(noxrender::VideoSource* source);
  // Closes the file (playable, every frame written so far) under its own name.
  void Finish(noxrender::VideoSource* source);
  const std::string& path() const { return writer_.path(); }
  int64_t frames() const { return frames_; }
  // Why the clip's sound is not in the take, or empty.
  const std::string& soundNote() const { return writer_.audioNote(); }

 private:
  noxrender::VideoWriter writer_;
  std::unique_ptr<TakeSound> sound_;
  int64_t frames_ = 0;
};

}  // namespace noxlive
