/*
 * Compiles a parsed graph into a list of draws in three stages run by a single-use Builder. It
 * first walks the operators in execution order, making reshapes aliases of their input and turning
 * the rest into passes while their weights are packed into a half-float table. It then folds
 * eligible additions into the convolution before them, and last assigns textures by lifetime. The
 * stages share `plan_.passes` and `passTensor_`, which must stay parallel: entry k of one
 * describes entry k of the other. Slots come last because they depend on final pass positions. A
 * failure leaves the caller an empty plan and a reason.
 */
#include "person/NetworkPlan.h"

#include <algorithm>
#include <limits>

#include "person/Float16.h"

namespace person {
namespace {

TensorLayout LayoutOf(const Tensor& t) { return {t.Dim(-3), t.Dim(-2), t.Dim(-1)}; }

bool SameLayout(const TensorLayout& a, const TensorLayout& b) {
  return a.height == b.height && a.width == b.width && a.channels == b.channels;
}

// TFLite's SAME padding puts the smaller half before, the odd pixel after.
int PadBefore(Padding padding, int in, int out, int k, int stride, int dilation) {
  if (padding == Padding::Valid) return 0;
  const int span = (k - 1) * dilation + 1;
  // For example, in 256, out 128, k 5, stride 2: 127 * 2 + 5 - 256 = 3 pixels of padding, so 1
  // goes before and 2 after. With k 1 the sum is -1, as the stride skips past the last pixel, and
  // the clamp makes it 0.
  return std::max((out - 1) * stride + span - in, 0) / 2;
}

class Builder {
 public:
  Builder(const ModelGraph& g, NetworkPlan& plan) : g_(g), plan_(plan) {}

  bool Build(std::string& error) {
    const int landmarks = g_.FindTensor("Identity"), presence = g_.FindTensor("Identity_1"),
              segmentation = g_.FindTensor("Identity_2");
    if (g_.inputs.size() != 1 || landmarks < 0 || presence < 0 || segmentation < 0) {
      error = "the model lacks the person network's input or outputs";
      return false;
    }
    const Tensor& input = g_.tensors[size_t(g_.inputs[0])];
    if (input.shape != std::vector<int32_t>{1, 256, 256, 3}) {
      error = "the model's input is not a 256x256 RGB picture";
      return false;
    }
    const std::vector<int> order = g_.OperatorsFor({landmarks, presence, segmentation});

    // A reshape that keeps the layout is the same texture under another name.
    root_.resize(g_.tensors.size());
    // Each tensor starts as its own root; after the loop below, a reshape's output points to the
    // tensor whose texture really holds its values.
    for (size_t t = 0; t < root_.size(); ++t) root_[t] = int(t);
    for (int k : order) {
      const Operator& op = g_.operators[size_t(k)];
      if (op.code != OpCode::Reshape) continue;
      if (!SameLayout(LayoutOf(g_.tensors[size_t(op.inputs[0])]),
                      LayoutOf(g_.tensors[size_t(op.outputs[0])]))) {
        error = "a reshape changes how its tensor lies in a texture";
        return false;
      }
      // Operators come after those that compute their inputs, so the input's root is already final
      // here and a chain of reshapes collapses to one root without a search.
      root_[size_t(op.outputs[0])] = root_[size_t(op.inputs[0])];
    }

    // The input pass, then one pass an operator (reshapes have none).
    NetworkPass in;
    in.kind = PassKind::Input;
    in.out = LayoutOf(input);
    // The input pass writes the graph's input and reads no tensor, which gives the picture a slot
    // like any other activation.
    passTensor_.push_back({g_.inputs[0], {}});
    plan_.passes.push_back(in);
    for (int k : order) {
      const Operator& op = g_.operators[size_t(k)];
      if (op.code == OpCode::Reshape) continue;
      NetworkPass pass;
      pass.op = k;
      if (!Describe(op, pass, error)) return false;
      std::vector<int> reads;
      // Only the first two inputs can be textures; a third is a convolution's bias. Constants are
      // left out because their values reach the pass through the weight table or its fields.
      for (size_t i = 0; i < 2 && i < op.inputs.size(); ++i)
        if (op.inputs[i] >= 0 && !g_.tensors[size_t(op.inputs[i])].constant)
          reads.push_back(op.inputs[i]);
      passTensor_.push_back({op.outputs[0], reads});
      plan_.passes.push_back(pass);
    }
    // Must come before the slots are assigned: folding removes passes, and lifetimes are measured
    // in pass positions.
    FoldResidualAdds({landmarks, presence, segmentation});
    AssignSlots({landmarks, presence, segmentation});
    // Slots are recorded for roots only, so a tensor that may be a reshape's output has to be
    // looked up through `root_`.
    plan_.inputSlot = slotOf_[size_t(root_[size_t(g_.inputs[0])])];
    plan_.landmarksSlot = slotOf_[size_t(root_[size_t(landmarks)])];
    plan_.presenceSlot = slotOf_[size_t(root_[size_t(presence)])];
    plan_.segmentationSlot = slotOf_[size_t(root_[size_t(segmentation)])];
    plan_.landmarks = LayoutOf(g_.tensors[size_t(landmarks)]);
    plan_.presence = LayoutOf(g_.tensors[size_t(presence)]);
    plan_.segmentation = LayoutOf(g_.tensors[size_t(segmentation)]);
    // The table is filled up to whole rows with zeros. 5000 texels need 2 rows, so 8192 texels or
    // 32768 half floats.
    plan_.weights.resize(size_t(plan_.WeightTableHeight()) * NetworkPlan::kWeightTableWidth * 4, 0);
    std::copy(table_.begin(), table_.end(), plan_.weights.begin());
    return true;
  }

 private:
  const Tensor& T(int i) const { return g_.tensors[size_t(i)]; }

  // Keeps `table_` at exactly four values per counted texel, so `weightTexels` read before a call
  // is the offset of the texel that call appends.
  int AddTexel(float a, float b, float c, float d) {
    for (float v : {a, b, c, d}) table_.push_back(FloatToHalf(v));
    return plan_.weightTexels++;
  }

  // Fills in the pass from its operator and, for convolutions, appends weights and then bias to
  // the table. Slots are left unset. On false the plan may be partly filled; NetworkPlan::Build
  // clears it.
  bool Describe(const Operator& op, NetworkPass& pass, std::string& error) {
    const Tensor& x = T(op.inputs[0]);
    const Tensor& y = T(op.outputs[0]);
    pass.in = LayoutOf(x);
    pass.out = LayoutOf(y);
    pass.activation = int(op.activation);
    switch (op.code) {
      case OpCode::Conv2D:
      case OpCode::DepthwiseConv2D: {
        const bool depthwise = op.code == OpCode::DepthwiseConv2D;
        const Tensor& w = T(op.inputs[1]);
        pass.kind = depthwise ? PassKind::Depthwise : PassKind::Conv;
        pass.kernelH = w.shape[1];
        pass.kernelW = w.shape[2];
        pass.strideH = op.strideH;
        pass.strideW = op.strideW;
        pass.dilationH = op.dilationH;
        pass.dilationW = op.dilationW;
        pass.padTop = PadBefore(op.padding, pass.in.height, pass.out.height, pass.kernelH,
                                op.strideH, op.dilationH);
        pass.padLeft = PadBefore(op.padding, pass.in.width, pass.out.width, pass.kernelW,
                                 op.strideW, op.dilationW);
        const int taps = pass.kernelH * pass.kernelW;
        // The cast comes first so the whole product is 64-bit. A 3x3 convolution from 3 channels
        // to 128x128x16 counts 128 * 128 * 16 * 9 * 3 = 7077888. A depthwise output channel reads
        // just one input channel, hence the factor 1.
        pass.multiplyAdds = int64_t(pass.out.height) * pass.out.width * pass.out.channels * taps *
                            (depthwise ? 1 : pass.in.channels);
        // Taken before packing, which moves `weightTexels` on.
        pass.weightOffset = plan_.weightTexels;
        if (depthwise) {
          PackDepthwise(w, pass);
        } else {
          PackConv(w, pass);
        }
        // A bias may be missing or given as a negative index; `biasOffset` then stays -1.
        if (op.inputs.size() > 2 && op.inputs[2] >= 0) {
          const std::vector<float>& b = T(op.inputs[2]).values;
          pass.biasOffset = plan_.weightTexels;
          // Zeros fill the last group: 6 channels make two texels, the second with two biases and
          // two zeros.
          const auto at = [&](int c) { return c < int(b.size()) ? b[size_t(c)] : 0.0f; };
          for (int g = 0; g < pass.out.Groups(); ++g)
            AddTexel(at(4 * g), at(4 * g + 1), at(4 * g + 2), at(4 * g + 3));
        }
        return true;
      }
      case OpCode::Add:
        pass.kind = PassKind::Add;
        return true;
      case OpCode::Logistic:
        pass.kind = PassKind::Logistic;
        return true;
      case OpCode::Pad: {
        // Before and after amounts in pairs for batch, height, width and channels, so p[2] is the
        // top and p[4] the left. Bottom and right are not stored, as the output's size implies
        // them.
        const std::vector<int32_t>& p = T(op.inputs[1]).ints;
        if (p[0] || p[1] || p[6] || p[7]) {
          error = "a padding of the batch or the channels";
          return false;
        }
        pass.kind = PassKind::Pad;
        pass.padTop = p[2];
        pass.padLeft = p[4];
        return true;
      }
      case OpCode::MaxPool2D:
        pass.kind = PassKind::MaxPool;
        pass.kernelH = op.filterH;
        pass.kernelW = op.filterW;
        pass.strideH = op.strideH;
        pass.strideW = op.strideW;
        pass.padTop =
            PadBefore(op.padding, pass.in.height, pass.out.height, op.filterH, op.strideH, 1);
        pass.padLeft =
            PadBefore(op.padding, pass.in.width, pass.out.width, op.filterW, op.strideW, 1);
        return true;
      case OpCode::ResizeBilinear:
        pass.kind = PassKind::Resize;
        pass.halfPixelCentres = op.halfPixelCenters;
        return true;
      default:
        error = "an operator the person passes do not run";
        return false;
    }
  }

  // Convolution weights [O, KH, KW, I]: for each output group, tap and input group, four
  // texels (one an input channel), each holding the four output channels' weights, so a
  // pass multiplies an input texel by a 4x4 matrix read in four fetches.
  void PackConv(const Tensor& w, const NetworkPass& pass) {
    const int O = w.shape[0], KH = w.shape[1], KW = w.shape[2], I = w.shape[3];
    const auto at = [&](int o, int ky, int kx, int i) {
      // Channels past the real ones get zero weights, so the unused part of a last group adds
      // nothing and stays zero.
      if (o >= O || i >= I) return 0.0f;
      return w.values[((size_t(o) * KH + ky) * KW + kx) * I + i];
    };
    for (int og = 0; og < pass.out.Groups(); ++og)
      for (int ky = 0; ky < KH; ++ky)
        for (int kx = 0; kx < KW; ++kx)
          for (int ig = 0; ig < pass.in.Groups(); ++ig)
            for (int j = 0; j < 4; ++j) {
              // The nesting fixes the texel address: weightOffset + (((og * KH + ky) * KW + kx) *
              // input groups + ig) * 4 + j. A 3x3 kernel from 3 to 16 channels takes 4 * 9 * 1 * 4
              // = 144 texels, and those with j = 3 are zero. A shader reading the table depends on
              // this order.
              const int i = 4 * ig + j, o = 4 * og;
              AddTexel(at(o, ky, kx, i), at(o + 1, ky, kx, i), at(o + 2, ky, kx, i),
                       at(o + 3, ky, kx, i));
            }
  }

  // Depthwise weights [1, KH, KW, C]: one texel a tap and channel group.
  void PackDepthwise(const Tensor& w, const NetworkPass& pass) {
    const int KH = w.shape[1], KW = w.shape[2], C = w.shape[3];
    const auto at = [&](int ky, int kx, int c) {
      return c < C ? w.values[(size_t(ky) * KW + kx) * C + c] : 0.0f;
    };
    // Here the channel group is innermost, unlike in PackConv: the texel is weightOffset + (ky *
    // KW + kx) * groups + g.
    for (int ky = 0; ky < KH; ++ky)
      for (int kx = 0; kx < KW; ++kx)
        for (int g = 0; g < pass.in.Groups(); ++g)
          AddTexel(at(ky, kx, 4 * g), at(ky, kx, 4 * g + 1), at(ky, kx, 4 * g + 2),
                   at(ky, kx, 4 * g + 3));
  }

  // A convolution without activation whose output only the next pass reads, an ADD,
  // takes the ADD in: one pass and one rounding of the stored sum less.
  void FoldResidualAdds(const std::vector<int>& outputs) {
    // Counted by root, so a read through a reshape counts against the tensor that owns the
    // texture.
    std::vector<int> reads(g_.tensors.size(), 0);
    for (const PassTensors& p : passTensor_)
      for (int t : p.reads) ++reads[size_t(root_[size_t(t)])];
    // A network output is also read after the last pass. The extra count stops it from being
    // folded away when an ADD reads it too.
    for (int t : outputs) reads[size_t(root_[size_t(t)])] += 1;
    std::vector<NetworkPass> passes;
    std::vector<PassTensors> tensors;
    for (size_t k = 0; k < plan_.passes.size(); ++k) {
      NetworkPass pass = plan_.passes[k];
      PassTensors written = passTensor_[k];
      const int t = root_[size_t(written.written)];
      // An activation would have to act before the sum, so such a convolution keeps its own pass.
      // Requiring the ADD to come directly next means its other addend was already written by an
      // earlier pass.
      if (pass.kind == PassKind::Conv && pass.activation == 0 && reads[size_t(t)] == 1 &&
          k + 1 < plan_.passes.size() && plan_.passes[k + 1].kind == PassKind::Add) {
        const PassTensors& add = passTensor_[k + 1];
        const bool first = root_[size_t(add.reads[0])] == t;
        const bool second = add.reads.size() > 1 && root_[size_t(add.reads[1])] == t;
        // Exactly one addend must be this convolution's result. Neither matching means an
        // unrelated ADD, and a single read means the other addend is a constant, which has no
        // texture to bind.
        if (add.reads.size() == 2 && first != second) {
          pass.residual = true;
          pass.activation = plan_.passes[k + 1].activation;
          // The pass now writes the ADD's tensor, and the convolution's own result never gets a
          // slot. The other addend goes last in the reads, which makes it `input1`.
          written.written = add.written;
          written.reads.push_back(first ? add.reads[1] : add.reads[0]);
          passes.push_back(pass);
          tensors.push_back(written);
          // Skips the ADD, which has just been absorbed.
          ++k;
          continue;
        }
      }
      passes.push_back(pass);
      tensors.push_back(written);
    }
    plan_.passes = passes;
    passTensor_ = tensors;
  }

  // Each tensor gets a texture of its size that no tensor alive at the same time holds;
  // the outputs are kept to the end.
  void AssignSlots(const std::vector<int>& outputs) {
    const int kForever = std::numeric_limits<int>::max();
    // Position of the last pass to read each root. Passes are visited in order, so later reads
    // overwrite earlier ones.
    std::vector<int> lastRead(g_.tensors.size(), -1);
    for (size_t p = 0; p < passTensor_.size(); ++p)
      for (int t : passTensor_[p].reads) lastRead[size_t(root_[size_t(t)])] = int(p);
    // No pass position equals this value, so the release test below never frees an output's slot.
    for (int t : outputs) lastRead[size_t(root_[size_t(t)])] = kForever;
    slotOf_.assign(g_.tensors.size(), -1);
    std::vector<bool> busy;
    for (size_t p = 0; p < passTensor_.size(); ++p) {
      const int t = root_[size_t(passTensor_[p].written)];
      const NetworkPass& pass = plan_.passes[p];
      const int w = pass.out.TextureWidth(), h = pass.out.TextureHeight();
      int slot = -1;
      // Only an exact size match is reused. A 128x128x16 tensor has 4 groups and needs a 512x128
      // texture, so a free 256x256 one is passed over and a new slot is made.
      for (size_t s = 0; s < plan_.slots.size() && slot < 0; ++s)
        if (!busy[s] && plan_.slots[s].width == w && plan_.slots[s].height == h) slot = int(s);
      if (slot < 0) {
        slot = int(plan_.slots.size());
        plan_.slots.push_back({w, h});
        busy.push_back(false);
      }
      busy[size_t(slot)] = true;
      slotOf_[size_t(t)] = slot;
      plan_.passes[p].output = slot;
      const std::vector<int>& reads = passTensor_[p].reads;
      // The slots of the reads are already known, because the passes that write them come earlier
      // in the list.
      if (!reads.empty()) plan_.passes[p].input0 = slotOf_[size_t(root_[size_t(reads[0])])];
      if (reads.size() > 1) plan_.passes[p].input1 = slotOf_[size_t(root_[size_t(reads[1])])];
      // Freed after the output took its slot, so a pass never writes what it reads.
      for (int r : reads)
        if (lastRead[size_t(root_[size_t(r)])] == int(p))
          busy[size_t(slotOf_[size_t(root_[size_t(r)])])] = false;
    }
  }

  // Tensor indices as the graph names them, not yet roots; each use maps them through `root_`.
  struct PassTensors {
    int written;
    std::vector<int> reads;
  };

  const ModelGraph& g_;
  NetworkPlan& plan_;
  std::vector<int> root_;
  // By root tensor; -1 where no pass writes that tensor.
  std::vector<int> slotOf_;
  std::vector<PassTensors> passTensor_;
  std::vector<uint16_t> table_;
};

}  // namespace

int64_t NetworkPlan::MultiplyAdds() const {
  int64_t n = 0;
  for (const NetworkPass& p : passes) n += p.multiplyAdds;
  return n;
}

uint64_t NetworkPlan::ActivationBytes() const {
  uint64_t n = 0;
  // 8 bytes a texel, four 16-bit channels: a 512x128 slot takes 524288 bytes. Shared slots count
  // once, so this is the memory held and not the sum over tensors.
  for (const NetworkSlot& s : slots) n += uint64_t(s.width) * s.height * 8;
  return n;
}

uint64_t NetworkPlan::WeightBytes() const {
  // Counts whole rows, including the zero fill: 4096 * 8 = 32768 bytes each.
  return uint64_t(WeightTableHeight()) * kWeightTableWidth * 8;
}

bool NetworkPlan::Build(const ModelGraph& graph, NetworkPlan& plan, std::string& error) {
  // The Builder appends to the plan and takes offsets from its counters, so it has to start from
  // an empty one.
  plan = NetworkPlan{};
  error.clear();
  Builder builder(graph, plan);
  if (!builder.Build(error)) {
    plan = NetworkPlan{};
    return false;
  }
  return true;
}

}  // namespace person
