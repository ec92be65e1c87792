#pragma once

#include <string>
#include <vector>

#include "base/gl/GL.h"

// Process-wide list of linked programs shared by every ShaderProgram with the same
// GL context and the same source texts. One mutex guards the list; it is never held
// while GL compiles or links.
namespace program_cache {

struct Entry;

// The entry for (context, key) whose program still exists, with its count raised;
// null when there is none.
Entry* Acquire(void* context, const std::string& key);

// The stage texts a program was built from (geometry empty when it has none).
struct StageSources {
  std::string vertex;
  std::string geometry;
  std::string fragment;
};

// Appends a new entry with reference count 1.
Entry* Insert(void* context, const std::string& key, GLuint program, StageSources sources);

// Drops one reference; deletes the program when it was the last one.
void Release(Entry* entry);

GLuint ProgramOf(const Entry* entry);

// Number of entries alive (for tests and leak checks).
size_t Size();

// The sources of every program alive, exactly as they were compiled (for the test that
// puts every composed program through a reference compiler).
std::vector<StageSources> LiveSources();

}  // namespace program_cache
