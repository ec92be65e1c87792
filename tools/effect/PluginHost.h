// Loading an FFGL 2.x effect and feeding it pictures: shared by nox-render and
// nox-live. Failures are ToolErrors with one line for the user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessGL.h"
#include "InputTexture.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"

namespace noxrender {

// Loads the library, checks it is an FFGL 2.x effect and initialises it (code 34).
std::shared_ptr<hostkit::PluginLibrary> LoadPlugin(const std::string& path);

// NoxTessel.so in the folder of the running executable: where the build puts both.
std::string DefaultPluginPath();

// A headless GL context, made current.
std::unique_ptr<hostkit::GLContext> MakeCurrentContext();

std::unique_ptr<hostkit::PluginInstance> Instantiate(
    const std::shared_ptr<hostkit::PluginLibrary>& library, uint32_t width, uint32_t height);

// Replaces the texels of the input texture with a new picture of the same size
// (premultiplied RGBA8, bottom row first), leaving the GL bindings as they were.
void Upload(const hostkit::InputTexture& texture, const std::vector<uint8_t>& glOrderPixels);

}  // namespace noxrender
