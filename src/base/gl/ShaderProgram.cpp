/*
 * Turns shader texts into a linked program, shared through the cache with other objects that use
 * the same texts in the same context. Compile looks the texts up first and builds only on a miss,
 * then hands the new program to the cache, which owns it from there. Uniform values belong to the
 * program, so objects that share one overwrite each other's values.
 */
#include "base/gl/ShaderProgram.h"

#include <string>
#include <vector>

#include "base/gl/LogDiagnostic.h"
#include "platform/GLContextHandle.h"

namespace {

// The separators keep the stages apart: vertex "A" and fragment "B" without geometry give A, 1, 1,
// B, 1. A null and an empty geometry text give the same key, just as Compile treats both as no
// geometry stage.
std::string SourceKey(const char* vertex, const char* geometry, const char* fragment) {
  std::string key = vertex;
  key += '\x01';
  if (geometry) key += geometry;
  key += '\x01';
  key += fragment;
  key += '\x01';
  return key;
}

const char* StagePrefix(GLenum type) {
  switch (type) {
    case GL_VERTEX_SHADER:
      return "Vertex Shader error: ";
    case GL_GEOMETRY_SHADER:
      return "Geometry Shader error: ";
    default:
      return "Fragment Shader error: ";
  }
}

}  // namespace

bool ShaderProgram::Compile(const char* vertex, const char* geometry, const char* fragment) {
  if (!vertex || !*vertex) return false;
  if (!fragment || !*fragment) return false;
  // Empty texts return above and leave the old program usable; past this point a failure leaves
  // none.
  FreeGLResources();

  void* context = platform::CurrentGLContext();
  const std::string key = SourceKey(vertex, geometry, fragment);
  if (program_cache::Entry* shared = program_cache::Acquire(context, key)) {
    cacheEntry_ = shared;
    program_ = program_cache::ProgramOf(shared);
    locations_.clear();
    return true;
  }

  const bool hasGeometry = geometry && *geometry;
  bool ok = CompileStage(GL_VERTEX_SHADER, vertex, vertex_);
  if (ok && hasGeometry) ok = CompileStage(GL_GEOMETRY_SHADER, geometry, geometry_);
  if (ok) ok = CompileStage(GL_FRAGMENT_SHADER, fragment, fragment_);
  if (ok) {
    locations_.clear();
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_);
    if (geometry_) glAttachShader(program_, geometry_);
    if (fragment_) glAttachShader(program_, fragment_);
    glLinkProgram(program_);
    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      char log[1024] = {};
      GLsizei length = 0;
      glGetProgramInfoLog(program_, sizeof(log) - 1, &length, log);
      LogDiagnostic(std::string("Fragment Shader error: ") + log);
      ok = false;
    }
  }
  if (!ok) {
    // No cache entry exists yet, so this deletes the program and shaders directly.
    FreeGLResources();
    return false;
  }

  // The linked program keeps its executable, so the shader objects can go.
  for (GLuint* shader : {&vertex_, &geometry_, &fragment_}) {
    if (*shader) {
      glDetachShader(program_, *shader);
      glDeleteShader(*shader);
      *shader = 0;
    }
  }
  cacheEntry_ = program_cache::Insert(context, key, program_,
                                      {vertex, hasGeometry ? geometry : "", fragment});
  return true;
}

bool ShaderProgram::CompileStage(GLenum type, const char* source, GLuint& shader) {
  shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return true;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The extra zeroed byte keeps the text terminated even when the driver reports length 0.
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  LogDiagnostic(std::string(StagePrefix(type)) + log.data());
  return false;
}

void ShaderProgram::FreeGLResources() {
  if (cacheEntry_) {
    program_cache::Entry* entry = cacheEntry_;
    cacheEntry_ = nullptr;
    program_cache::Release(entry);  // deletes the program when this was its last user
    // Other objects may still use the program, so it must be 0 before the direct delete below.
    program_ = 0;
  }
  if (vertex_) glDeleteShader(vertex_);
  if (fragment_) glDeleteShader(fragment_);
  if (geometry_) glDeleteShader(geometry_);
  if (program_) glDeleteProgram(program_);
  vertex_ = fragment_ = geometry_ = program_ = 0;
  locations_.clear();
}

// A missing name is remembered as -1 too, so the driver is asked once per name; glUniform calls
// ignore -1.
GLint ShaderProgram::GetUniformLocation(const char* name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint location = program_ ? glGetUniformLocation(program_, name) : -1;
  locations_.emplace(name, location);
  return location;
}

// The glUniform calls write to the program in use, so this one must be current first.
void ShaderProgram::Set(const char* name, float x) { glUniform1f(GetUniformLocation(name), x); }
void ShaderProgram::Set(const char* name, float x, float y) {
  glUniform2f(GetUniformLocation(name), x, y);
}
void ShaderProgram::Set(const char* name, float x, float y, float z) {
  glUniform3f(GetUniformLocation(name), x, y, z);
}
void ShaderProgram::Set(const char* name, float x, float y, float z, float w) {
  glUniform4f(GetUniformLocation(name), x, y, z, w);
}
// An int literal lands here, and GL rejects glUniform1i on a float uniform: pass 1.0f, not 1.
void ShaderProgram::Set(const char* name, int value) {
  glUniform1i(GetUniformLocation(name), value);
}
