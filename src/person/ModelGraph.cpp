/*
 * Answers questions about a loaded network by plain scans over its tensor and operator lists,
 * including which operators a chosen set of tensors depends on.
 */
#include "person/ModelGraph.h"

namespace person {

int64_t Tensor::Elements() const {
  // A tensor without axes is a scalar and counts as one element.
  int64_t n = 1;
  for (int32_t d : shape) n *= d;
  return n;
}

int32_t Tensor::Dim(int fromEnd) const {
  // For shape [1, 64, 48, 3], -1 gives index 3 and so 3, while -5 gives index -1 and so 1.
  const int i = int(shape.size()) + fromEnd;
  return i >= 0 && i < int(shape.size()) ? shape[size_t(i)] : 1;
}

int ModelGraph::FindTensor(const std::string& name) const {
  for (size_t i = 0; i < tensors.size(); ++i)
    if (tensors[i].name == name) return int(i);
  return -1;
}

std::vector<int> ModelGraph::OperatorsFor(const std::vector<int32_t>& wanted) const {
  std::vector<bool> needed(tensors.size(), false);
  // Wanted indices must be valid tensor indices; they are not checked here.
  for (int32_t t : wanted) needed[size_t(t)] = true;
  std::vector<bool> run(operators.size(), false);
  // Walking backwards suffices: every operator comes after the ones feeding it.
  for (size_t k = operators.size(); k-- > 0;) {
    const Operator& op = operators[k];
    bool feeds = false;
    for (int32_t o : op.outputs) feeds = feeds || needed[size_t(o)];
    if (!feeds) continue;
    run[k] = true;
    // A negative input stands for an omitted one and needs nothing computed.
    for (int32_t i : op.inputs)
      if (i >= 0) needed[size_t(i)] = true;
  }
  std::vector<int> order;
  for (size_t k = 0; k < operators.size(); ++k)
    if (run[k]) order.push_back(int(k));
  return order;
}

int64_t ModelGraph::ConstantWeights() const {
  int64_t n = 0;
  for (const Tensor& t : tensors)
    if (t.constant) n += int64_t(t.values.size());
  return n;
}

}  // namespace person
