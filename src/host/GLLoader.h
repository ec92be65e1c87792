#pragma once

#include <string>
#include <vector>

// Starts the GL entry-point loader once per process (the first answer is final) and
// checks, on every call, that each entry point the plug-in calls is there: a context
// that lacks one is refused at instantiation instead of crashing in a frame.
bool EnsureGLLoader();

// The first entry point beyond OpenGL 1.1 that the plug-in calls and the process lacks,
// or an empty name when all are present.
std::string MissingEntryPoint();
bool CoreEntryPointsLoaded();

// The names of every entry point beyond OpenGL 1.1 that the plug-in calls (for the
// test that keeps this list complete).
std::vector<std::string> RequiredEntryPointNames();
