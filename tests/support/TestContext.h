// Process-wide GL context and plug-in library shared by the test programs. Both are
// created lazily, so a test program that never asks for them (or a child process
// that must start without a GL context) stays free of them.
#pragma once

#include <memory>
#include <string>

#include "HeadlessGL.h"
#include "PluginLibrary.h"

namespace noxtest {

// The built plug-in file and the source tree, as the build passes them in.
const char* PluginPath();
const char* SourceDir();

// The shared headless context, created on first use. Null (with the reason in
// *error) if no context can be created in this process.
hostkit::GLContext* SharedContext(std::string* error = nullptr);
// Makes the shared context current on the calling thread.
bool MakeSharedContextCurrent(std::string* error = nullptr);

// The plug-in loaded once for the whole process, the way a host keeps a plug-in
// loaded while it runs. Null with a reason if loading fails.
std::shared_ptr<hostkit::PluginLibrary> SharedPlugin(std::string* error = nullptr);

}  // namespace noxtest
