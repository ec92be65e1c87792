#pragma once

// Every GL call of the plug-in goes through GLEW's entry points, loaded once per
// process when the first instance is created.
#include <GL/glew.h>

// Clears errors a driver probe or a refused allocation left behind, so the host does
// not inherit them. Bounded, since a lost context can report errors forever.
inline void DrainGLErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}
