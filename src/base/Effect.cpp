/*
 * Sets up a plug-in that takes exactly one input, pairing a fragment header with a matching vertex
 * stage.
 */
#include "base/Effect.h"

namespace ffglqs {

Effect::Effect(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation) {
  SetMinInputs(1);
  SetMaxInputs(1);
  // The varying i_uv must keep the name and type the vertex stage writes, or the program fails to
  // link.
  AppendHeaderLines({"in vec2 i_uv;", "uniform sampler2D inputTexture;"});
  vertexCode_ = ShaderLines({"#version 410 core", "uniform vec2 maxUV;", "",
                             "layout( location = 0 ) in vec4 vPosition;",
                             "layout( location = 1 ) in vec2 vUV;", "", "out vec2 i_uv;", "",
                             "void main()", "{", "\tgl_Position = vPosition;",
                             "\ti_uv = vUV * maxUV;", "}"});
}

}  // namespace ffglqs
