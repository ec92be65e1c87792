/*
 * Turns the bytes of a TFLite file into a ModelGraph and refuses whatever the person network does
 * not use. The operator codes and buffers are read first, then the tensors with their constant
 * data, then the graph's inputs and outputs, and last the operators in file order. Each operator
 * is checked against a shared record of which tensors already have a value, so the accepted list
 * can run from front to back. DEQUANTIZE operators are resolved on the way and leave only widened
 * constants behind. The first failure ends the reading, and the caller gets an empty graph and a
 * message.
 */
#include "person/ModelReader.h"

#include <algorithm>
#include <cstring>

#include "person/FlatBuffer.h"
#include "person/Float16.h"

namespace person {
namespace {

// Field numbers of the file's tables, in their declaration order.
namespace model_field {
// The enumerators count from 0 and their values go straight into field lookups, so unread ones
// such as Version must keep their place.
enum { Version, OperatorCodes, Subgraphs, Description, Buffers };
}
namespace code_field {
enum { DeprecatedBuiltin, Custom, Version, Builtin };
}
namespace subgraph_field {
enum { Tensors, Inputs, Outputs, Operators, Name };
}
namespace tensor_field {
enum { Shape, Type, Buffer, Name };
}
namespace operator_field {
enum { OpcodeIndex, Inputs, Outputs, OptionsType, Options };
}

// Limits far above this network's and far below what could overflow an index.
constexpr int kMaxRank = 6;
// This is 67,108,864 elements. An axis is at most 65,536, so a product tested after each axis
// stays below 2^43 and cannot overflow int64_t.
constexpr int64_t kMaxElements = int64_t(1) << 26;

// OpCode has a fixed underlying type, so casting an arbitrary code from the file is well defined;
// unlisted ones fall out of the switch to false.
bool KnownCode(int32_t code) {
  switch (OpCode(code)) {
    case OpCode::Add:
    case OpCode::Conv2D:
    case OpCode::DepthwiseConv2D:
    case OpCode::Dequantize:
    case OpCode::Logistic:
    case OpCode::MaxPool2D:
    case OpCode::Reshape:
    case OpCode::ResizeBilinear:
    case OpCode::Pad:
      return true;
  }
  return false;
}

// Clears ok on an unsupported value and never sets it, so one flag can gather the outcome of
// several checks.
Activation ToActivation(uint8_t v, bool& ok) {
  if (v == 0 || v == 1 || v == 3) return Activation(v);
  ok = false;
  return Activation::None;
}

// Holds the state of one read. codes_ and available_ grow as the file is walked, so a Reader
// serves for a single Read().
class Reader {
 public:
  Reader(const uint8_t* data, size_t size, ModelGraph& graph) : fb_(data, size), graph_(graph) {}

  bool Read(std::string& error) {
    // The size test comes first because the mark is compared at bytes 4 to 7.
    if (fb_.Size() < 8 || std::memcmp(fb_.Bytes(4), "TFL3", 4) != 0) {
      error = "not a TFLite model (no TFL3 mark)";
      return false;
    }
    if (!ReadAll()) {
      // The buffer's own error wins: after a bad offset its reads answer zeros, and those can trip
      // a later check here whose message would hide the cause.
      error = fb_.Failed() ? fb_.Error() : error_;
      return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  // The order matters: tensors look up buffers_, index lists are checked against the tensor count,
  // and operators need codes_ and available_.
  bool ReadAll() {
    FlatBuffer::Table model = fb_.Root();
    FlatBuffer::Vector codes = fb_.VectorField(model, model_field::OperatorCodes, 4);
    FlatBuffer::Vector subgraphs = fb_.VectorField(model, model_field::Subgraphs, 4);
    buffers_ = fb_.VectorField(model, model_field::Buffers, 4);
    if (fb_.Failed()) return false;
    for (uint32_t i = 0; i < codes.length && !fb_.Failed(); ++i) {
      FlatBuffer::Table c = fb_.TableElement(codes, i);
      // The code may be in the signed byte, in the 32-bit field or in both, and an absent field
      // reads as 0. Taking the larger finds the one that was set: a byte of 3 with no 32-bit field
      // gives 3.
      const int32_t deprecated = int8_t(fb_.U8(c, code_field::DeprecatedBuiltin));
      codes_.push_back(std::max(deprecated, fb_.I32(c, code_field::Builtin)));
    }
    if (subgraphs.length != 1) return Fail("the model must hold one subgraph");
    FlatBuffer::Table sg = fb_.TableElement(subgraphs, 0);
    FlatBuffer::Vector tensors = fb_.VectorField(sg, subgraph_field::Tensors, 4);
    FlatBuffer::Vector operators = fb_.VectorField(sg, subgraph_field::Operators, 4);
    if (fb_.Failed()) return false;
    // Sized once before the loop, so the reference handed to ReadTensor stays valid and tensor
    // indices match the file's.
    graph_.tensors.resize(tensors.length);
    for (uint32_t i = 0; i < tensors.length; ++i)
      if (!ReadTensor(fb_.TableElement(tensors, i), graph_.tensors[i], i)) return false;
    if (!ReadIndexList(sg, subgraph_field::Inputs, graph_.inputs, false) ||
        !ReadIndexList(sg, subgraph_field::Outputs, graph_.outputs, false))
      return false;
    // Constants and graph inputs have values before anything runs; every other tensor gains its
    // value from the operator that writes it.
    available_.assign(graph_.tensors.size(), false);
    for (size_t t = 0; t < graph_.tensors.size(); ++t) available_[t] = graph_.tensors[t].constant;
    for (int32_t t : graph_.inputs) available_[size_t(t)] = true;
    for (uint32_t i = 0; i < operators.length; ++i)
      if (!ReadOperator(fb_.TableElement(operators, i), i)) return false;
    // Checked after all the operators, since only then is it known what gets computed.
    for (int32_t t : graph_.outputs)
      if (!available_[size_t(t)]) return Fail("an output of the model is never computed");
    return !fb_.Failed();
  }

  // Appends the indices to out after checking them against the tensor list, so later code can
  // index tensors with them directly. Where optionalAllowed is set, -1 passes through as an
  // omitted input, and users of that list must test for it.
  bool ReadIndexList(const FlatBuffer::Table& t, int field, std::vector<int32_t>& out,
                     bool optionalAllowed) {
    FlatBuffer::Vector v = fb_.VectorField(t, field, 4);
    for (uint32_t i = 0; i < v.length && !fb_.Failed(); ++i) {
      const int32_t index = fb_.I32Element(v, i);
      if (index == -1 && optionalAllowed) {
        out.push_back(index);
        continue;
      }
      if (index < 0 || size_t(index) >= graph_.tensors.size())
        return Fail("a tensor index (" + std::to_string(index) + ") lies outside the model");
      out.push_back(index);
    }
    return !fb_.Failed();
  }

  // Fills in one tensor. It becomes a constant only if its buffer holds bytes; otherwise it keeps
  // its shape and type and waits for a graph input or an operator to supply values.
  bool ReadTensor(const FlatBuffer::Table& t, Tensor& tensor, uint32_t index) {
    FlatBuffer::Vector shape = fb_.VectorField(t, tensor_field::Shape, 4);
    tensor.name = fb_.String(t, tensor_field::Name);
    const uint8_t type = fb_.U8(t, tensor_field::Type);
    const uint32_t buffer = fb_.U32(t, tensor_field::Buffer);
    if (fb_.Failed()) return false;
    const std::string which = "tensor " + std::to_string(index) + " (" + tensor.name + ")";
    if (shape.length > uint32_t(kMaxRank)) return Fail(which + " has too many axes");
    int64_t elements = 1;
    for (uint32_t i = 0; i < shape.length; ++i) {
      const int32_t d = fb_.I32Element(shape, i);
      // Zero and negative extents are refused too, so the sizes must be fixed in the file and
      // later shape arithmetic works on positive numbers.
      if (d < 1 || d > (1 << 16)) return Fail(which + " has an axis of " + std::to_string(d));
      tensor.shape.push_back(d);
      elements *= d;
      if (elements > kMaxElements) return Fail(which + " is too large");
    }
    // Must precede the cast, so that ElementType holds one of its three named values.
    if (type > 2)
      return Fail(which + " has element type " + std::to_string(type) + ", not float or int32");
    tensor.type = ElementType(type);
    if (buffer >= buffers_.length) return Fail(which + " names a buffer outside the model");
    FlatBuffer::Table b = fb_.TableElement(buffers_, buffer);
    FlatBuffer::Vector data = fb_.VectorField(b, 0, 1);
    if (fb_.Failed()) return false;
    // No bytes means a tensor computed at run time, which is not an error.
    if (data.length == 0) return true;
    const uint32_t elementSize = tensor.type == ElementType::Float16 ? 2 : 4;
    // An exact match is required, because the loop below reads the raw bytes without further
    // bounds checks. A float16 tensor of shape [2, 3] must hold 6 * 2 = 12 bytes.
    if (uint64_t(data.length) != uint64_t(elements) * elementSize)
      return Fail(which + " holds " + std::to_string(data.length) + " bytes for " +
                  std::to_string(elements) + " elements");
    tensor.constant = true;
    const uint8_t* bytes = fb_.Bytes(data.pos);
    for (int64_t i = 0; i < elements; ++i) {
      if (tensor.type == ElementType::Float16) {
        uint16_t h;
        // Copied with memcpy because the data's position in the file need not be aligned for its
        // type.
        std::memcpy(&h, bytes + 2 * i, 2);
        tensor.values.push_back(HalfToFloat(h));
      } else if (tensor.type == ElementType::Float32) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        tensor.values.push_back(f);
      } else {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        tensor.ints.push_back(v);
      }
    }
    return true;
  }

  // Reads the options by field number, and the numbers differ by kind: activation is field 3 for
  // Conv2D but 4 for DepthwiseConv2D, where the depth multiplier takes 3. Absent fields give the
  // fallbacks, which are 1 for strides, dilations and filter sizes.
  bool ReadOptions(const FlatBuffer::Table& t, Operator& op, const std::string& which) {
    const uint8_t kind = fb_.U8(t, operator_field::OptionsType);
    FlatBuffer::Table o = fb_.SubTable(t, operator_field::Options);
    bool ok = true;
    auto padding = [&](int field) {
      const uint8_t p = fb_.U8(o, field);
      // The value is cast even when it is out of range; ok then makes the whole operator fail
      // below.
      ok = ok && p <= 1;
      return Padding(p);
    };
    // Each kind of options belongs to one kind of operator; a mismatch is a corrupt file.
    auto expect = [&](uint8_t wanted) {
      if (kind != wanted) ok = false;
    };
    switch (op.code) {
      case OpCode::Conv2D:
        expect(1);
        op.padding = padding(0);
        op.strideW = fb_.I32(o, 1, 1);
        op.strideH = fb_.I32(o, 2, 1);
        op.activation = ToActivation(fb_.U8(o, 3), ok);
        op.dilationW = fb_.I32(o, 4, 1);
        op.dilationH = fb_.I32(o, 5, 1);
        break;
      case OpCode::DepthwiseConv2D:
        expect(2);
        op.padding = padding(0);
        op.strideW = fb_.I32(o, 1, 1);
        op.strideH = fb_.I32(o, 2, 1);
        op.depthMultiplier = fb_.I32(o, 3, 1);
        op.activation = ToActivation(fb_.U8(o, 4), ok);
        op.dilationW = fb_.I32(o, 5, 1);
        op.dilationH = fb_.I32(o, 6, 1);
        break;
      case OpCode::MaxPool2D:
        expect(5);
        op.padding = padding(0);
        op.strideW = fb_.I32(o, 1, 1);
        op.strideH = fb_.I32(o, 2, 1);
        op.filterW = fb_.I32(o, 3, 1);
        op.filterH = fb_.I32(o, 4, 1);
        op.activation = ToActivation(fb_.U8(o, 5), ok);
        break;
      case OpCode::Add:
        // ADD may come without options, which leaves its activation at None; any other kind must
        // match.
        if (kind != 0) {
          expect(11);
          op.activation = ToActivation(fb_.U8(o, 0), ok);
        }
        break;
      case OpCode::ResizeBilinear:
        expect(15);
        op.alignCorners = fb_.U8(o, 2) != 0;
        op.halfPixelCenters = fb_.U8(o, 3) != 0;
        break;
      // The remaining kinds have no options that the graph keeps, so theirs are not examined.
      default:
        break;
    }
    // The lower bound keeps CheckWindow from dividing by a zero stride. Kinds without these
    // options pass because the Operator defaults are all 1.
    const auto small = [](int32_t v) { return v >= 1 && v <= 16; };
    if (!ok || !small(op.strideW) || !small(op.strideH) || !small(op.dilationW) ||
        !small(op.dilationH) || !small(op.filterW) || !small(op.filterH) || op.depthMultiplier != 1)
      return Fail(which + " has options this network does not use");
    return !fb_.Failed();
  }

  // Reads one operator, checks it and either appends it to the graph or, for DEQUANTIZE, resolves
  // it at once. The output count is tested before CheckShapes, which takes outputs[0] for granted.
  bool ReadOperator(const FlatBuffer::Table& t, uint32_t index) {
    Operator op;
    const uint32_t codeIndex = fb_.U32(t, operator_field::OpcodeIndex);
    if (fb_.Failed()) return false;
    const std::string which = "operator " + std::to_string(index);
    if (codeIndex >= codes_.size())
      return Fail(which + " names an operator code outside the model");
    const int32_t code = codes_[codeIndex];
    if (!KnownCode(code))
      return Fail(which + " has code " + std::to_string(code) +
                  ", which the person network does not use");
    op.code = OpCode(code);
    if (!ReadIndexList(t, operator_field::Inputs, op.inputs, true) ||
        !ReadIndexList(t, operator_field::Outputs, op.outputs, false) || !ReadOptions(t, op, which))
      return false;
    // This enforces the running order that ModelGraph promises: an operator can only read what
    // earlier ones, constants or graph inputs have supplied.
    for (int32_t i : op.inputs)
      if (i >= 0 && !available_[size_t(i)]) return Fail(which + " reads a tensor not yet computed");
    if (op.outputs.size() != 1) return Fail(which + " must have one output");
    const int32_t out = op.outputs[0];
    // Each tensor is written at most once, and neither a constant nor a graph input can be
    // overwritten.
    if (available_[size_t(out)]) return Fail(which + " writes a tensor that already has a value");
    if (!CheckShapes(op, which)) return false;
    available_[size_t(out)] = true;
    // CheckShapes has already established that input 0 exists and is a float16 constant of the
    // same shape. Its values were widened in ReadTensor, so copying them suffices. Marking the
    // output constant lets later convolutions accept it as weights or bias.
    if (op.code == OpCode::Dequantize) {
      Tensor& dst = graph_.tensors[size_t(out)];
      dst.values = graph_.tensors[size_t(op.inputs[0])].values;
      dst.constant = true;
      ++graph_.dequantized;
      return true;
    }
    graph_.operators.push_back(op);
    return true;
  }

  // The shapes an operator's kind needs, so that runners can index without checks.
  bool CheckShapes(const Operator& op, const std::string& which) {
    const auto& T = graph_.tensors;
    // Gives null both for an input past the end of the list and for one omitted with -1, so the
    // cases below need a single test.
    auto in = [&](size_t k) -> const Tensor* {
      if (k >= op.inputs.size() || op.inputs[k] < 0) return nullptr;
      return &T[size_t(op.inputs[k])];
    };
    const Tensor& out = T[size_t(op.outputs[0])];
    const auto bad = [&](const char* what) { return Fail(which + ": " + what); };
    // An image is a float32 tensor of shape [1, height, width, channels]; batches larger than 1
    // are refused.
    const auto image = [](const Tensor* t) {
      return t && t->shape.size() == 4 && t->shape[0] == 1 && t->type == ElementType::Float32;
    };
    switch (op.code) {
      case OpCode::Dequantize:
        if (!in(0) || !in(0)->constant || in(0)->type != ElementType::Float16 ||
            in(0)->shape != out.shape || out.type != ElementType::Float32)
          return bad("DEQUANTIZE must widen a float16 constant of its output's shape");
        return true;
      case OpCode::Conv2D:
      case OpCode::DepthwiseConv2D: {
        const bool depthwise = op.code == OpCode::DepthwiseConv2D;
        const Tensor* x = in(0);
        const Tensor* w = in(1);
        const Tensor* b = in(2);
        if (!image(x) || !image(&out) || !w || !w->constant || w->shape.size() != 4 ||
            w->values.empty())
          return bad(
              "a convolution needs an image input, constant 4-axis weights and an image output");
        // Ordinary weights are [cout, height, width, cin], so 3 to 16 channels with a 3x3 window
        // needs [16, 3, 3, 3]. Depthwise weights are [1, height, width, channels], and input and
        // output channels must be equal.
        const int32_t cin = x->shape[3], cout = out.shape[3];
        if (depthwise ? (w->shape[0] != 1 || w->shape[3] != cout || cin != cout)
                      : (w->shape[0] != cout || w->shape[3] != cin))
          return bad("the weights do not fit the channels");
        // The bias may be left out. If present it needs one float per output channel; an int32
        // constant fails here because its numbers are in ints and values is empty.
        if (b && (!b->constant || b->values.size() != size_t(cout)))
          return bad("the bias does not fit the channels");
        return CheckWindow(op, *x, out, w->shape[1], w->shape[2], which);
      }
      case OpCode::MaxPool2D:
        if (!image(in(0)) || !image(&out) || in(0)->shape[3] != out.shape[3])
          return bad("a pool needs image input and output of the same channels");
        return CheckWindow(op, *in(0), out, op.filterH, op.filterW, which);
      case OpCode::Add:
        // Both inputs must have exactly the output's shape; there is no broadcasting.
        if (!in(0) || !in(1) || in(0)->shape != out.shape || in(1)->shape != out.shape ||
            in(0)->type != ElementType::Float32 || in(1)->type != ElementType::Float32)
          return bad("ADD needs two inputs of its output's shape");
        return true;
      case OpCode::Logistic:
        if (!in(0) || in(0)->shape != out.shape || in(0)->type != ElementType::Float32)
          return bad("LOGISTIC needs an input of its output's shape");
        return true;
      case OpCode::Reshape:
        if (!in(0) || in(0)->Elements() != out.Elements() || in(0)->type != ElementType::Float32)
          return bad("RESHAPE must keep the element count");
        return true;
      case OpCode::Pad: {
        const Tensor* x = in(0);
        const Tensor* p = in(1);
        if (!image(x) || !image(&out) || !p || !p->constant || p->type != ElementType::Int32 ||
            p->shape != std::vector<int32_t>{4, 2})
          return bad("PAD needs an image and constant int32 paddings [4, 2]");
        // The paddings are stored as a before and after pair for each axis, so axis 1 uses ints[2]
        // and ints[3]. A height of 64 with 0 before and 1 after must give an output height of 65.
        for (int axis = 0; axis < 4; ++axis) {
          const int32_t before = p->ints[size_t(2 * axis)], after = p->ints[size_t(2 * axis + 1)];
          if (before < 0 || after < 0 || before > 1024 || after > 1024 ||
              x->shape[size_t(axis)] + before + after != out.shape[size_t(axis)])
            return bad("the paddings do not fit the shapes");
        }
        return true;
      }
      case OpCode::ResizeBilinear:
        // Height and width may change freely, and either setting of halfPixelCenters is accepted.
        if (!image(in(0)) || !image(&out) || in(0)->shape[3] != out.shape[3] || op.alignCorners)
          return bad("RESIZE_BILINEAR needs images of the same channels, without aligned corners");
        return true;
    }
    // Each listed code returns above, and ReadOperator has already refused the others with
    // KnownCode.
    return bad("unknown operator");
  }

  // Recomputes the output height and width from the window and requires the file's shape to agree.
  // kh and kw are bounded before extent is called, which keeps its products small.
  bool CheckWindow(const Operator& op, const Tensor& x, const Tensor& out, int32_t kh, int32_t kw,
                   const std::string& which) {
    const auto extent = [&](int32_t in, int32_t k, int32_t stride, int32_t dilation) {
      const int32_t span = (k - 1) * dilation + 1;
      // Same padding gives the input divided by the stride, rounded up: 65 at stride 2 gives 33,
      // whatever the window.
      if (op.padding == Padding::Same) return (in + stride - 1) / stride;
      // Valid padding counts only whole windows: input 65, window 3, stride 2 and dilation 2 span
      // 5 and give 60 / 2 + 1 = 31. An input smaller than the span gives 0, which no tensor axis
      // can equal, so the model is refused.
      return in >= span ? (in - span) / stride + 1 : 0;
    };
    if (kh < 1 || kw < 1 || kh > 16 || kw > 16 ||
        out.shape[1] != extent(x.shape[1], kh, op.strideH, op.dilationH) ||
        out.shape[2] != extent(x.shape[2], kw, op.strideW, op.dilationW))
      return Fail(which + ": the output's size does not follow from its window");
    return true;
  }

  FlatBuffer fb_;
  // The caller's graph, filled in place; after a failure it may be half built until ReadModel
  // clears it.
  ModelGraph& graph_;
  FlatBuffer::Vector buffers_;
  std::vector<int32_t> codes_;
  // One flag per tensor: whether it has a value at this point of the operator list.
  std::vector<bool> available_;
  std::string error_;
};

}  // namespace

// On false, graph is empty and error says why; on true, error is empty. Names and constants are
// copied into the graph, so data need only live until the call returns.
bool ReadModel(const uint8_t* data, size_t size, ModelGraph& graph, std::string& error) {
  graph = ModelGraph{};
  error.clear();
  if (!data) {
    error = "no model bytes";
    return false;
  }
  Reader reader(data, size, graph);
  if (!reader.Read(error)) {
    graph = ModelGraph{};
    return false;
  }
  return true;
}

}  // namespace person
