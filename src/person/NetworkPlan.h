#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "person/ModelGraph.h"

namespace person {

// How a [H, W, C] activation lies in an RGBA texture: four channels a texel, channel
// group g of pixel (x, y) at texel (g * W + x, y). Tensor row 0 (the picture's top) is
// texture row 0. Channels past C in the last group are kept at zero.
struct TensorLayout {
  int height = 1, width = 1, channels = 1;
  int Groups() const { return (channels + 3) / 4; }
  int TextureWidth() const { return width * Groups(); }
  int TextureHeight() const { return height; }
};

enum class PassKind { Input, Conv, Depthwise, Add, Pad, MaxPool, Resize, Logistic };

// One draw of the network: what it reads (slots), where it writes, and its constants.
struct NetworkPass {
  PassKind kind = PassKind::Input;
  int op = -1;                                // the graph operator it runs; -1 for the input pass
  int output = -1, input0 = -1, input1 = -1;  // slots
  TensorLayout in, out;
  int kernelH = 1, kernelW = 1, strideH = 1, strideW = 1, dilationH = 1, dilationW = 1;
  int padTop = 0, padLeft = 0;  // where the output's window starts, before the input
  int activation = 0;           // 0 none, 1 ReLU, 3 ReLU6
  int weightOffset = 0;         // first texel of its weights in the weight table
  int biasOffset = -1;          // first texel of its bias (-1: none)
  bool halfPixelCentres = false;
  // A convolution with the ADD after it folded in: input1 is the other addend, added
  // before the ADD's activation, so the sum is stored once.
  bool residual = false;
  int64_t multiplyAdds = 0;
};

// An activation texture shared, in turn, by every tensor of its size that is not alive
// at the same time.
struct NetworkSlot {
  int width = 0, height = 0;
};

// The person network turned into draws: which tensors the plug-in needs (landmarks,
// presence, segmentation; the heatmaps and world landmarks are left out), their
// textures reused as soon as nothing reads them any more, and every weight and bias in
// one RGBA half-float table laid out for the passes' reads.
struct NetworkPlan {
  static constexpr int kWeightTableWidth = 4096;

  std::vector<NetworkPass> passes;
  std::vector<NetworkSlot> slots;
  std::vector<uint16_t> weights;  // half floats, 4 per texel, rows of kWeightTableWidth texels
  int weightTexels = 0;
  int WeightTableHeight() const {
    return (weightTexels + kWeightTableWidth - 1) / kWeightTableWidth;
  }

  int inputSlot = -1;
  int landmarksSlot = -1, presenceSlot = -1, segmentationSlot = -1;
  TensorLayout landmarks, presence, segmentation;

  int64_t MultiplyAdds() const;
  // Bytes of the activation textures (RGBA16F) and of the weight table.
  uint64_t ActivationBytes() const;
  uint64_t WeightBytes() const;

  // False with a one-line reason where the graph is not the person network this
  // plan knows how to run (a shape or operator it does not handle).
  static bool Build(const ModelGraph& graph, NetworkPlan& plan, std::string& error);
};

}  // namespace person
