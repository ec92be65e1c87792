#pragma once

#include "base/gl/GL.h"
#include "base/gl/ShaderProgram.h"

class FullscreenPass;

// The "Mask_Source" options, in the order the host lists them.
enum class MaskSource {
  kAlpha = 0,
  kLumaKey = 1,
  kLumaKeyDark = 2,
  kGreenScreen = 3,
  kBlueScreen = 4,
  kBackground = 5,
  kPerson = 6,
};

// What the field's input pass keys on (the "maskMode" uniform of subject_key.glsl).
// 0 to 2 keep the numbers they always had; any other number keys on alpha.
enum class MaskMode {
  kAlpha = 0,
  kLumaKey = 1,
  kFullFrame = 2,
  kLumaKeyDark = 3,
  kGreenScreen = 4,
  kBlueScreen = 5,
  kBackground = 6,
  kPerson = 7,
};

// The mode for the frame's parameters: "Full Frame" scope wins over every source, and a
// source number the option list does not have keys on alpha.
MaskMode MaskModeFor(bool fullFrame, int maskSource);

// Whether the mode finds the subject by a key, so that the picture's own alpha (opaque
// on the backdrop too) is not the subject's cover: every mode but alpha and full frame.
bool KeysSubject(MaskMode mode);

// Whether the mode keys on a coloured backdrop whose spill the stabiliser takes out.
bool KeysOnScreen(MaskMode mode);

// Everything a pass that keys the subject needs.
struct SubjectKey {
  MaskMode mode = MaskMode::kAlpha;
  float level = 0.12f;    // "Luma_Key"
  float softness = 0.2f;  // "Key_Softness"
  // The key a pass of its own made at field size (the background key's cleaned key,
  // the person's mask), read by the mask pass in modes 6 and 7 only.
  GLuint fieldKey = 0;
};

// Half the width of the soft edge around the key level: a fifth of the softness, never
// quite 0 (an edge of no width is undefined in smoothstep). At the default softness it
// is the luma key's band of 0.04, to the last bit.
float KeyHalfWidth(float softness);

// Whether the mode's subject comes from a key made at field size before the mask pass.
bool KeysAtFieldSize(MaskMode mode);

// Sets "maskMode", "lumaKey" and "keySoft" on the pass's program and, for a key made at
// field size, binds it as "fieldKey" on `fieldKeyUnit`.
void SendSubjectKey(FullscreenPass& pass, const SubjectKey& key, GLuint fieldKeyUnit);
