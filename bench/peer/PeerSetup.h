// What every peer benchmark starts with: a headless context with the plug-in's GL
// entry points, and one line each naming the context and the OpenCV it is measured
// against (the numbers mean little without them).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <string>

#include "HeadlessGL.h"
#include "host/GLLoader.h"

namespace peerbench {

// The benchmark's name, for its failure lines.
extern const char* const kName;

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", kName, what.c_str());
  std::exit(1);
}

// Line-buffered output, the context made current, the two lines printed.
inline std::unique_ptr<hostkit::GLContext> Start() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string error;
  auto context = hostkit::GLContext::Create(&error);
  if (!context || !context->MakeCurrent(&error)) Fail(error);
  if (!EnsureGLLoader()) Fail("GL loader");
  std::printf("context: %s\n", hostkit::GLContext::DescribeCurrent().c_str());
  std::printf("OpenCV %s, %d threads\n", CV_VERSION, cv::getNumThreads());
  return context;
}

}  // namespace peerbench
