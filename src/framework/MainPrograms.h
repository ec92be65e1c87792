#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/Param.h"
#include "base/gl/ShaderProgram.h"

namespace ffglqs {
class Plugin;
}

// The parts of the composed main that one frame runs. A part that is off is compiled out
// of the frame's program, so it costs nothing; the test in the composed main that would
// skip it is false for that frame anyway, so the picture is the one the program with
// every part gives.
struct MainParts {
  bool studio3D = true;
  bool volume3D = true;
  bool reveal = true;
  // Where the inertial displacement comes from: the field low-passed once per frame, or
  // nine taps per pixel.
  bool inertiaPrecomputed = false;
  // The crossfade with the input at the pixel: at Mix 1 the output is the effect alone,
  // and the input is not read for it.
  bool inputMix = true;
};

// The lines in front of the composed code that leave the parts that are off out.
std::string MainPartLines(const MainParts& parts);

// One program per combination of parts the effect can switch, all built at GL set-up,
// so that a parameter that moves only changes which one the frame draws with.
class MainPrograms {
 public:
  static constexpr int kCount = 32;

  // Which parts this effect has at all, and where their parameters sit. The volume look
  // is switched by the family's "Volume_3D" parameter, the amount its effects pass to it.
  void Resolve(const std::vector<std::shared_ptr<ffglqs::Param>>& params, bool studio3D,
               bool motionReveal, bool genericInertia);
  bool Compile(const ffglqs::Plugin& effect);
  void Release();

  // The parts the parameters ask for, judged with the same tests as the composed main
  // makes on the values its uniforms get. `inertiaBound`: the low-passed field is bound.
  MainParts Choose(const std::vector<std::shared_ptr<ffglqs::Param>>& params,
                   bool inertiaBound) const;
  ShaderProgram& Program(const MainParts& parts);
  const ShaderProgram& Program(const MainParts& parts) const;
  // How many programs are built (for tests).
  int Built() const;

 private:
  // A part the effect lacks stays off in every program, so its slot is never built.
  MainParts Effective(MainParts parts) const;
  static int Index(const MainParts& parts);

  bool hasStudio3D_ = false;
  bool hasReveal_ = false;
  bool hasInertia_ = false;
  int studio3DSlot_ = -1;
  int volume3DSlot_ = -1;
  int motionModeSlot_ = -1;
  int motionSlot_ = -1;
  int mixSlot_ = -1;
  std::array<ShaderProgram, kCount> programs_;
};
