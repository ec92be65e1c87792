/*
 * Takes a plug-in path to a running effect instance, and refreshes the picture that instance
 * reads. Loading comes first, with its checks and the library's own initialisation; instances are
 * then made from the loaded library for one viewport size. Failures along that path are thrown
 * rather than returned, with the text from hostkit folded into the message. Upload works apart
 * from this on whichever GL context is current.
 */
#include "PluginHost.h"

#include <GL/glew.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FFGLTypes.h"
#include "ToolError.h"

namespace noxrender {

std::string DefaultPluginPath() {
  char buffer[PATH_MAX + 1] = {};
  // readlink adds no terminator, so the string is built from the returned length. On failure the
  // bare file name is used, which also skips the stat check in LoadPlugin because it has no slash.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return "NoxTessel.so";
  std::string exe(buffer, size_t(n));
  const size_t slash = exe.rfind('/');
  // An executable at /opt/nox/nox-render gives /opt/nox/NoxTessel.so.
  return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/NoxTessel.so";
}

std::shared_ptr<hostkit::PluginLibrary> LoadPlugin(const std::string& path) {
  // A path that names nothing is a mistake on the command line; a file that will not
  // load is the plug-in's failure.
  struct stat st {};
  // A name without a slash is not looked up in the current folder; it goes to the loader as it
  // stands.
  if (path.find('/') != std::string::npos && ::stat(path.c_str(), &st) != 0) {
    throw UsageError("cannot load plug-in " + path + ": " + std::strerror(errno));
  }
  std::string error;
  auto library = hostkit::PluginLibrary::Load(path, &error);
  if (!library) throw ToolError(error);
  // The description is read before Initialise, so a plug-in of the wrong version or type is turned
  // away without being initialised.
  const ffgl::PluginInfoBlock* info = library->Info();
  if (info == nullptr) {
    throw ToolError("plug-in " + path + " does not describe itself (code 0 answered nothing)");
  }
  if (info->apiMajor < 2) {
    throw ToolError("plug-in " + path + " speaks FFGL " + std::to_string(info->apiMajor) + "." +
                    std::to_string(info->apiMinor) + "; only FFGL 2.x plug-ins are hosted");
  }
  if (info->pluginType == 2) {
    throw ToolError("plug-in " + path + " is a mixer; effects with one input are hosted");
  }
  if (hostkit::PluginLibrary::IsFail(library->Initialise())) {
    throw ToolError("plug-in " + path + " failed to initialise (code 34 answered FAIL)");
  }
  return library;
}

std::unique_ptr<hostkit::GLContext> MakeCurrentContext() {
  std::string error;
  auto context = hostkit::GLContext::Create(&error);
  if (!context) throw ToolError("no OpenGL context: " + error);
  if (!context->MakeCurrent(&error)) throw ToolError("no OpenGL context: " + error);
  return context;
}

std::unique_ptr<hostkit::PluginInstance> Instantiate(
    const std::shared_ptr<hostkit::PluginLibrary>& library, uint32_t width, uint32_t height) {
  std::string error;
  auto instance =
      hostkit::PluginInstance::Create(library, ffgl::Viewport{0, 0, width, height}, &error);
  if (!instance) throw ToolError("the plug-in failed to instantiate: " + error);
  return instance;
}

// Replaces the texels of the input texture with a new picture of the same size.
void Upload(const hostkit::InputTexture& texture, const std::vector<uint8_t>& glOrderPixels) {
  GLint previousTexture = 0, previousAlignment = 4, previousBuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &previousBuffer);
  // With a buffer bound here, GL would take the data pointer below as an offset into that buffer
  // instead of an address in memory.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, texture.id());
  // Rows are tightly packed. Under an alignment of 8, a 3-pixel row of 12 bytes would be read as
  // if padded to 16, and each later row would be shifted.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // GL reads width * height * 4 bytes from the vector, so it must hold at least that many.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(texture.width()), GLsizei(texture.height()),
                  GL_RGBA, GL_UNSIGNED_BYTE, glOrderPixels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
  glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(previousBuffer));
}

}  // namespace noxrender
