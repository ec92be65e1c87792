#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace person {

// Operator codes of the model's operators (the file format's builtin codes).
enum class OpCode : int32_t {
  Add = 0,
  Conv2D = 3,
  DepthwiseConv2D = 4,
  Dequantize = 6,
  Logistic = 14,
  MaxPool2D = 17,
  Reshape = 22,
  ResizeBilinear = 23,
  Pad = 34,
};

enum class ElementType : int8_t { Float32 = 0, Float16 = 1, Int32 = 2 };

enum class Activation : int8_t { None = 0, Relu = 1, Relu6 = 3 };

enum class Padding : int8_t { Same = 0, Valid = 1 };

// One tensor: activations have no values; constants carry theirs, float16 ones already
// widened to float32.
struct Tensor {
  std::string name;
  std::vector<int32_t> shape;
  ElementType type = ElementType::Float32;
  bool constant = false;
  std::vector<float> values;  // float constants
  std::vector<int32_t> ints;  // int32 constants (paddings, shapes)

  int64_t Elements() const;
  // The extent of axis i counted from the end (-1 the channels), 1 where absent.
  int32_t Dim(int fromEnd) const;
};

// One operator with the options of its kind; fields the kind has not are left alone.
struct Operator {
  OpCode code = OpCode::Add;
  std::vector<int32_t> inputs;
  std::vector<int32_t> outputs;
  Padding padding = Padding::Same;
  int32_t strideW = 1, strideH = 1;
  int32_t dilationW = 1, dilationH = 1;
  int32_t filterW = 1, filterH = 1;
  int32_t depthMultiplier = 1;
  Activation activation = Activation::None;
  bool alignCorners = false;
  bool halfPixelCenters = false;
};

// The network as it runs: the constants behind DEQUANTIZE operators are resolved into
// float32 values, so `operators` holds only what runs on activations, in file order
// (which is an order that computes every input before it is used).
struct ModelGraph {
  std::vector<Tensor> tensors;
  std::vector<Operator> operators;
  std::vector<int32_t> inputs;
  std::vector<int32_t> outputs;
  int dequantized = 0;  // DEQUANTIZE operators resolved while reading

  // The index of the tensor named so, or -1.
  int FindTensor(const std::string& name) const;
  // The operators needed to compute the given tensors, in running order.
  std::vector<int> OperatorsFor(const std::vector<int32_t>& wanted) const;
  int64_t ConstantWeights() const;
};

}  // namespace person
