#pragma once

// Every GL call of the plug-in goes through GLEW's entry points, loaded once per
// process when the first instance is created.
#include <GL/glew.h>
