#pragma once

#include <string>

// Text work that turns an effect's fragment code into the framework's main program.

// Redirects every call of the GLSL function `name` to `replacement`: only where the
// name starts an identifier and is followed (after spaces or tabs) by "(".
void ReplaceCalls(std::string& text, const std::string& name, const std::string& replacement);

// Sends the fragile built-ins (smoothstep, normalize, sqrt, pow, atan, log2, log) to
// their guarded fx forms.
std::string ApplySafeMath(std::string text);

struct CompositionSwitches {
  bool genericInertia;
  bool studio3D;
  bool motionReveal;
};

// The three "#define FX_..." lines, separated by single line breaks, no trailing one.
std::string SwitchLines(const CompositionSwitches& switches);

// Renames the effect's first "void main()" and redirects its i_uv to fxUV.
std::string PrepareEffectSource(std::string effectSource);

// The whole composed fragment code: switch lines, globals, safe math, then the
// rewritten common library, effect and framework main.
std::string ComposeEffectCode(const std::string& effectSource, const CompositionSwitches& switches);

// The common block: the shared library followed by the 3D looks.
std::string CommonBlock();
