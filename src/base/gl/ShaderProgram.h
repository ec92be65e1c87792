#pragma once

#include <functional>
#include <map>
#include <string>

#include "base/gl/GL.h"
#include "base/gl/ProgramCache.h"

// A compiled and linked program with cached uniform locations. Identical programs in
// one GL context are compiled once and shared through the program cache.
class ShaderProgram {
 public:
  ShaderProgram() = default;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  bool Compile(const char* vertex, const char* fragment) { return Compile(vertex, nullptr, fragment); }
  bool Compile(const char* vertex, const char* geometry, const char* fragment);
  void FreeGLResources();

  GLint GetUniformLocation(const char* name);
  void Set(const char* name, float x);
  void Set(const char* name, float x, float y);
  void Set(const char* name, float x, float y, float z);
  void Set(const char* name, float x, float y, float z, float w);
  void Set(const char* name, int value);

  GLuint ProgramId() const { return program_; }
  bool Ready() const { return program_ != 0; }

 private:
  bool CompileStage(GLenum type, const char* source, GLuint& shader);

  GLuint vertex_ = 0;
  GLuint geometry_ = 0;
  GLuint fragment_ = 0;
  GLuint program_ = 0;
  // Looked up by the name as given (no string is built per frame).
  std::map<std::string, GLint, std::less<>> locations_;
  program_cache::Entry* cacheEntry_ = nullptr;
};
