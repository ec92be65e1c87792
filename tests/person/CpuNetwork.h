#pragma once
#include <vector>

#include "person/ModelGraph.h"

// A plain float32 run of the person network, NHWC, one loop nest an operator: the
// reference the GPU passes are held to. Slow by design; the test program is built
// with optimisation so one inference stays well under a second.
class CpuNetwork {
 public:
  explicit CpuNetwork(const person::ModelGraph& graph) : graph_(graph) {}

  // Runs the operators the wanted tensors need on a 256x256 RGB crop (values 0 to 1,
  // rows top first) and keeps every tensor computed on the way.
  void Run(const std::vector<float>& rgb, const std::vector<int>& wanted);

  const std::vector<float>& Values(int tensor) const { return values_[size_t(tensor)]; }

 private:
  void Conv(const person::Operator& op, bool depthwise);
  void MaxPool(const person::Operator& op);
  void Pad(const person::Operator& op);
  void Resize(const person::Operator& op);

  const person::Tensor& T(int i) const { return graph_.tensors[size_t(i)]; }
  std::vector<float>& Out(const person::Operator& op);

  const person::ModelGraph& graph_;
  std::vector<std::vector<float>> values_;
};
