#include "debris/DebrisSystem.h"

bool DebrisSystem::EnsureDebris(int, int) { return false; }

void DebrisSystem::RenderDebris(const ScreenQuad&, const Inputs&) {}

void DebrisSystem::Release() {
  simProgram.FreeGLResources();
  drawProgram.FreeGLResources();
  atlasProgram.FreeGLResources();
  for (auto& set : stage)
    for (RenderTarget& t : set) t.Release();
  for (RenderTarget& t : atlas) t.Release();
  ReleasePooledTarget(source);
  size[0] = size[1] = 0;
  programsFailed = false;
}
