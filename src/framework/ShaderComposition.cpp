/*
 * Turns an effect's fragment source into the framework's full fragment code by plain text
 * substitution, with no GLSL parsing. The switch defines go first so that everything after them
 * can test them. Globals, safe math and valid colour are appended untouched, while the common
 * block, the renamed effect and the framework main pass through the call redirection as one
 * string. A built-in called inside the safe math block therefore stays the built-in.
 */
#include "framework/ShaderComposition.h"

#include "EmbeddedGlsl.h"

namespace {

bool IsIdentifierChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
         c == '.';
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t p = text.find(from);
  while (p != std::string::npos) {
    text.replace(p, from.size(), to);
    p = text.find(from, p + to.size());
  }
}

}  // namespace

void ReplaceCalls(std::string& text, const std::string& name, const std::string& replacement) {
  if (name.empty()) return;
  size_t p = text.find(name);
  while (p != std::string::npos) {
    // A name inside a longer identifier is left alone: in "inversesqrt(x)" the "sqrt" follows an
    // 'e', so it is no match.
    const bool boundary = p == 0 || !IsIdentifierChar(text[p - 1]);
    bool call = false;
    if (boundary) {
      size_t q = p + name.size();
      while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
      call = q < text.size() && text[q] == '(';
    }
    if (call) {
      text.replace(p, name.size(), replacement);
      // Steps to the last character of the replacement, so the search below resumes right behind
      // it and never rescans inserted text. With "sqrt" at 10 replaced by "fxSqrt", p becomes 15
      // and the search starts at 16.
      p = p + replacement.size() - 1;
    }
    p = text.find(name, p + 1);
  }
}

std::string ApplySafeMath(std::string text) {
  static const char* const kRedirects[][2] = {
      {"smoothstep", "fxSmoothstep"},
      {"normalize", "fxNormalize"},
      {"sqrt", "fxSqrt"},
      {"pow", "fxPow"},
      {"atan", "fxAtan"},
      {"log2", "fxLog2"},
      {"log", "fxLog"},
  };
  // The order of "log2" and "log" does not matter: in "log2(" the name "log" is followed by '2',
  // not by a bracket, so it is not taken for a call.
  for (const auto& redirect : kRedirects) ReplaceCalls(text, redirect[0], redirect[1]);
  return text;
}

std::string SwitchLines(const CompositionSwitches& switches) {
  std::string lines = "#define FX_GENERIC_INERTIA ";
  lines += switches.genericInertia ? '1' : '0';
  lines += "\n#define FX_MAKE_3D ";
  lines += switches.studio3D ? '1' : '0';
  lines += "\n#define FX_MOTION_REVEAL ";
  lines += switches.motionReveal ? '1' : '0';
  return lines;
}

std::string PrepareEffectSource(std::string source) {
  const std::string main = "void main()";
  const size_t p = source.find(main);
  if (p != std::string::npos) source.replace(p, main.size(), "void fxMainNox()");
  ReplaceAll(source, "i_uv", "fxUV");
  return source;
}

std::string CommonBlock() {
  return std::string(glsl::shaders_common) + glsl::shaders_subject_cover + glsl::shaders_studio3d;
}

std::string ComposeEffectCode(const std::string& effectSource,
                              const CompositionSwitches& switches) {
  std::string composed = SwitchLines(switches);
  composed += glsl::shaders_globals;
  composed += glsl::shaders_safe_math;
  composed += glsl::shaders_valid_colour;
  composed += ApplySafeMath(CommonBlock() + PrepareEffectSource(effectSource) +
                            glsl::shaders_framework_main);
  return composed;
}
