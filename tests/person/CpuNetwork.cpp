/*
 * Evaluates the graph tensor by tensor. Run fills values_, one flat vector per tensor index, with
 * the constants and the picture, then takes the operators in the order the graph gives. An
 * operator finds its inputs in values_ and stores its result there through Out, so whatever
 * produces an input has to come earlier in that order. Shapes come from the graph and are not
 * checked against the data.
 */
#include "CpuNetwork.h"

#include <algorithm>
#include <cmath>

using person::Activation;
using person::OpCode;
using person::Operator;
using person::Padding;

namespace {

float Activate(float v, Activation a) {
  // Activations other than Relu and Relu6 leave the value unchanged.
  if (a == Activation::Relu) return std::max(v, 0.0f);
  if (a == Activation::Relu6) return std::min(std::max(v, 0.0f), 6.0f);
  return v;
}

// TFLite's SAME padding: the smaller half before, the odd pixel after.
int PadBefore(const Operator& op, int in, int out, int k, int stride, int dilation) {
  if (op.padding == Padding::Valid) return 0;
  // The stretch of input a dilated kernel covers: 3 taps at dilation 2 span 5 pixels.
  const int span = (k - 1) * dilation + 1;
  // With 256 in, 128 out, kernel 3 and stride 2 this is 127 * 2 + 3 - 256 = 1, so none goes before
  // and one after. The maximum with 0 covers strides that leave input pixels over.
  const int total = std::max((out - 1) * stride + span - in, 0);
  return total / 2;
}

}  // namespace

// Sizes the operator's first output from its shape and clears it. Only that tensor's storage
// changes, so pointers already taken to other tensors' values stay good; Pad relies on the zeros.
std::vector<float>& CpuNetwork::Out(const Operator& op) {
  std::vector<float>& out = values_[size_t(op.outputs[0])];
  out.assign(size_t(T(op.outputs[0]).Elements()), 0.0f);
  return out;
}

void CpuNetwork::Run(const std::vector<float>& rgb, const std::vector<int>& wanted) {
  // Drops the previous run's values; tensors this run does not reach stay empty.
  values_.assign(graph_.tensors.size(), {});
  for (size_t i = 0; i < graph_.tensors.size(); ++i)
    if (graph_.tensors[i].constant) values_[i] = graph_.tensors[i].values;
  values_[size_t(graph_.inputs[0])] = rgb;
  for (int k : graph_.OperatorsFor(std::vector<int32_t>(wanted.begin(), wanted.end()))) {
    const Operator& op = graph_.operators[size_t(k)];
    switch (op.code) {
      case OpCode::Conv2D:
        Conv(op, false);
        break;
      case OpCode::DepthwiseConv2D:
        Conv(op, true);
        break;
      case OpCode::MaxPool2D:
        MaxPool(op);
        break;
      case OpCode::Pad:
        Pad(op);
        break;
      case OpCode::ResizeBilinear:
        Resize(op);
        break;
      case OpCode::Add: {
        const auto& a = values_[size_t(op.inputs[0])];
        const auto& b = values_[size_t(op.inputs[1])];
        auto& out = Out(op);
        // Adds by flat index without broadcasting, so both inputs need as many values as the
        // output.
        for (size_t i = 0; i < out.size(); ++i) out[i] = Activate(a[i] + b[i], op.activation);
        break;
      }
      case OpCode::Logistic: {
        const auto& a = values_[size_t(op.inputs[0])];
        auto& out = Out(op);
        for (size_t i = 0; i < out.size(); ++i) out[i] = 1.0f / (1.0f + std::exp(-a[i]));
        break;
      }
      case OpCode::Reshape:
        // The flat order stays the same; only the shape kept in the graph differs.
        values_[size_t(op.outputs[0])] = values_[size_t(op.inputs[0])];
        break;
      case OpCode::Dequantize:
        break;  // resolved by the reader
    }
  }
}

// Sums bias and weighted taps for one output pixel at a time in acc. Depthwise weights hold one
// filter per input channel, so there the output must have as many channels as the input.
void CpuNetwork::Conv(const Operator& op, bool depthwise) {
  const auto& xs = T(op.inputs[0]).shape;
  const auto& ws = T(op.inputs[1]).shape;
  const auto& os = T(op.outputs[0]).shape;
  const int H = xs[1], W = xs[2], C = xs[3];
  const int KH = ws[1], KW = ws[2];
  const int OH = os[1], OW = os[2], O = os[3];
  const int top = PadBefore(op, H, OH, KH, op.strideH, op.dilationH);
  const int left = PadBefore(op, W, OW, KW, op.strideW, op.dilationW);
  const float* x = values_[size_t(op.inputs[0])].data();
  const float* w = values_[size_t(op.inputs[1])].data();
  // The bias is optional: a missing third input or a negative index means zero.
  const bool hasBias = op.inputs.size() > 2 && op.inputs[2] >= 0;
  const float* bias = hasBias ? values_[size_t(op.inputs[2])].data() : nullptr;
  auto& out = Out(op);
  std::vector<float> acc(static_cast<size_t>(O));
  for (int oy = 0; oy < OH; ++oy) {
    for (int ox = 0; ox < OW; ++ox) {
      for (int o = 0; o < O; ++o) acc[size_t(o)] = bias ? bias[o] : 0.0f;
      for (int ky = 0; ky < KH; ++ky) {
        const int iy = oy * op.strideH - top + ky * op.dilationH;
        // Skipping a tap outside the input equals padding with zeros. At stride 2 with no padding
        // before, output row 127 and tap 2 give row 256, past a 256-row input.
        if (iy < 0 || iy >= H) continue;
        for (int kx = 0; kx < KW; ++kx) {
          const int ix = ox * op.strideW - left + kx * op.dilationW;
          if (ix < 0 || ix >= W) continue;
          const float* px = x + (size_t(iy) * W + ix) * C;
          if (depthwise) {
            const float* wk = w + (size_t(ky) * KW + kx) * C;
            for (int c = 0; c < C; ++c) acc[size_t(c)] += px[c] * wk[c];
          } else {
            for (int o = 0; o < O; ++o) {
              // Weights lie as output, row, column, input channel: with a 3x3 kernel and 4 inputs,
              // output 1, row 0, column 2 starts at (3 * 3 + 2) * 4 = 44.
              const float* wk = w + ((size_t(o) * KH + ky) * KW + kx) * C;
              float s = 0.0f;
              for (int c = 0; c < C; ++c) s += px[c] * wk[c];
              acc[size_t(o)] += s;
            }
          }
        }
      }
      float* po = out.data() + (size_t(oy) * OW + ox) * O;
      // The activation waits for the full sum; clamping partial sums would lose negative terms.
      for (int o = 0; o < O; ++o) po[o] = Activate(acc[size_t(o)], op.activation);
    }
  }
}

void CpuNetwork::MaxPool(const Operator& op) {
  const auto& xs = T(op.inputs[0]).shape;
  const auto& os = T(op.outputs[0]).shape;
  const int H = xs[1], W = xs[2], C = xs[3], OH = os[1], OW = os[2];
  const int top = PadBefore(op, H, OH, op.filterH, op.strideH, 1);
  const int left = PadBefore(op, W, OW, op.filterW, op.strideW, 1);
  const float* x = values_[size_t(op.inputs[0])].data();
  auto& out = Out(op);
  for (int oy = 0; oy < OH; ++oy)
    for (int ox = 0; ox < OW; ++ox)
      for (int c = 0; c < C; ++c) {
        // Padded places take no part in the maximum.
        float m = -INFINITY;
        for (int ky = 0; ky < op.filterH; ++ky)
          for (int kx = 0; kx < op.filterW; ++kx) {
            const int iy = oy * op.strideH - top + ky, ix = ox * op.strideW - left + kx;
            if (iy >= 0 && iy < H && ix >= 0 && ix < W)
              m = std::max(m, x[(size_t(iy) * W + ix) * C + c]);
          }
        out[(size_t(oy) * OW + ox) * C + c] = Activate(m, op.activation);
      }
}

void CpuNetwork::Pad(const Operator& op) {
  const auto& xs = T(op.inputs[0]).shape;
  const auto& os = T(op.outputs[0]).shape;
  // Before and after amounts in pairs, one pair per dimension, so 2, 4 and 6 are the top, left and
  // first-channel offsets. The amounts after show only in the output's shape.
  const auto& p = T(op.inputs[1]).ints;
  const int H = xs[1], W = xs[2], C = xs[3], OW = os[2], OC = os[3];
  const float* x = values_[size_t(op.inputs[0])].data();
  auto& out = Out(op);
  for (int y = 0; y < H; ++y)
    for (int xx = 0; xx < W; ++xx)
      for (int c = 0; c < C; ++c)
        out[(size_t(y + p[2]) * OW + (xx + p[4])) * OC + (c + p[6])] =
            x[(size_t(y) * W + xx) * C + c];
}

void CpuNetwork::Resize(const Operator& op) {
  const auto& xs = T(op.inputs[0]).shape;
  const auto& os = T(op.outputs[0]).shape;
  const int H = xs[1], W = xs[2], C = xs[3], OH = os[1], OW = os[2];
  const float* x = values_[size_t(op.inputs[0])].data();
  auto& out = Out(op);
  const float sy = float(H) / OH, sx = float(W) / OW;
  const float shift = op.halfPixelCenters ? 0.5f : 0.0f;
  for (int oy = 0; oy < OH; ++oy) {
    // Enlarging 8 rows to 16 with half-pixel centres, row 1 reads from 1.5 * 0.5 - 0.5 = 0.25, a
    // quarter of the way from row 0 to row 1.
    const float fy = (oy + shift) * sy - shift;
    // Clamping repeats the border: row 0 of that example falls at -0.25, where both neighbours
    // become row 0 and the blend weight no longer matters.
    const int y0 = std::max(int(std::floor(fy)), 0), y1 = std::min(int(std::ceil(fy)), H - 1);
    const float ly = fy - std::floor(fy);
    for (int ox = 0; ox < OW; ++ox) {
      const float fx = (ox + shift) * sx - shift;
      const int x0 = std::max(int(std::floor(fx)), 0), x1 = std::min(int(std::ceil(fx)), W - 1);
      const float lx = fx - std::floor(fx);
      for (int c = 0; c < C; ++c) {
        const auto at = [&](int yy, int xx) { return x[(size_t(yy) * W + xx) * C + c]; };
        const float top = at(y0, x0) + (at(y0, x1) - at(y0, x0)) * lx;
        const float bottom = at(y1, x0) + (at(y1, x1) - at(y1, x0)) * lx;
        out[(size_t(oy) * OW + ox) * C + c] = top + (bottom - top) * ly;
      }
    }
  }
}
