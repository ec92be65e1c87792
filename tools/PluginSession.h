// The steps every render of nox-render takes with a plug-in: load and check it,
// make the GL context, create instances, refill the input texture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HeadlessGL.h"
#include "InputTexture.h"
#include "PluginInstance.h"
#include "PluginLibrary.h"

namespace noxrender {

// Loads an FFGL 2.x effect and initialises it; throws ToolError naming the cause.
std::shared_ptr<hostkit::PluginLibrary> LoadEffectPlugin(const std::string& path);

// A headless context, made current; throws ToolError.
std::unique_ptr<hostkit::GLContext> MakeCurrentContext();

// An instance with a viewport of the given size; throws ToolError.
std::unique_ptr<hostkit::PluginInstance> InstantiateEffect(
    const std::shared_ptr<hostkit::PluginLibrary>& library, uint32_t width, uint32_t height);

// Replaces the texels of the input texture with a picture of its size in GL row
// order, leaving the GL state as it was.
void UploadPicture(const hostkit::InputTexture& texture, const std::vector<uint8_t>& glOrderPixels);

}  // namespace noxrender
