/*
 * Checks the model reader from both sides: the embedded model must come out as a graph with known
 * operators, shapes, weights and work, and broken copies must be refused with a reason or still
 * give usable indices. Tests of the intact model take their graph from EmbeddedGraph(). Tests of
 * damage take a copy of the raw bytes, use FlatBuffer to find the table or vector they aim at,
 * overwrite it in place and hand the result to ReadModel. Graphs that survive random damage go on
 * through NetworkPlan::Build. One more test looks for the model's bytes inside the built plug-in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "EmbeddedGraph.h"
#include "person/FlatBuffer.h"
#include "person/ModelReader.h"
#include "person/NetworkPlan.h"
#include "person/PersonModelBytes.h"

using namespace person;

namespace {

// Returns a copy of its own, so a test may cut or overwrite it while the embedded bytes stay
// intact for the next one.
std::vector<uint8_t> ModelFile() {
  const ModelBytes m = EmbeddedModelBytes();
  return std::vector<uint8_t>(m.data, m.data + m.size);
}

}  // namespace

TEST(ModelReader, EmbeddedFileIsTheCheckedModel) {
  // The counts, shapes and totals in the tests below hold for this one model, so replacing it
  // means measuring them again.
  EXPECT_EQ(EmbeddedModelBytes().size, 2819824u);
  EXPECT_STREQ(EmbeddedModelSha256(),
               "f17bfbecadb61c3be1baa8b8d851cc6619c870a87167b32848ad20db306b9d61");
}

TEST(ModelReader, OperatorCountsOfThePoseNetwork) {
  const ModelGraph& g = EmbeddedGraph();
  std::map<OpCode, int> counts;
  for (const Operator& op : g.operators) ++counts[op.code];
  // Whole maps are compared, so an operator kind that is not listed fails as surely as a wrong
  // count. The listed ones add up to 129; DEQUANTIZE operators are not among them and show up only
  // in the separate count of 176.
  const std::map<OpCode, int> expected = {
      {OpCode::Conv2D, 54},   {OpCode::DepthwiseConv2D, 34}, {OpCode::Add, 25},
      {OpCode::Pad, 5},       {OpCode::ResizeBilinear, 5},   {OpCode::Reshape, 3},
      {OpCode::MaxPool2D, 2}, {OpCode::Logistic, 1}};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(g.dequantized, 176);
  for (const Operator& op : g.operators)
    if (op.code == OpCode::ResizeBilinear) {
      // The two flags decide where a resize samples. With half-pixel centres, output i reads input
      // (i + 0.5) * in / out - 0.5, so on doubling the size outputs 0 and 1 read at -0.25 and
      // 0.25. Another convention would shift the result.
      EXPECT_TRUE(op.halfPixelCenters);
      EXPECT_FALSE(op.alignCorners);
    }
}

TEST(ModelReader, InputsOutputsAndWeights) {
  const ModelGraph& g = EmbeddedGraph();
  ASSERT_EQ(g.inputs.size(), 1u);
  EXPECT_EQ(g.tensors[size_t(g.inputs[0])].name, "input_1");
  // Order is batch, height, width, channels.
  EXPECT_EQ(g.tensors[size_t(g.inputs[0])].shape, (std::vector<int32_t>{1, 256, 256, 3}));
  // Compared by index, so the order of the outputs is part of what is checked, not just the names.
  const std::vector<std::pair<std::string, std::vector<int32_t>>> outputs = {
      {"Identity", {1, 195}},
      {"Identity_1", {1, 1}},
      {"Identity_2", {1, 256, 256, 1}},
      {"Identity_3", {1, 64, 64, 39}},
      {"Identity_4", {1, 117}}};
  // Has to stop the test on a mismatch, since the loop indexes g.outputs by the length of the
  // expected list.
  ASSERT_EQ(g.outputs.size(), outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    SCOPED_TRACE(outputs[i].first);
    EXPECT_EQ(g.tensors[size_t(g.outputs[i])].name, outputs[i].first);
    EXPECT_EQ(g.tensors[size_t(g.outputs[i])].shape, outputs[i].second);
  }
  // The float16 constants widened behind the DEQUANTIZE operators: 2,726,306 bytes of
  // buffers, nearly all of them those weights.
  int64_t halfWeights = 0;
  for (const Tensor& t : g.tensors)
    if (t.type == ElementType::Float16) halfWeights += int64_t(t.values.size());
  // The sum counts values, not bytes: 2,726,306 bytes at two bytes each give at most 1,363,153
  // halves, which falls inside this window. A count of bytes would be twice too large.
  EXPECT_GT(halfWeights, 1350000);
  EXPECT_LT(halfWeights, 1370000);
}

TEST(ModelReader, MultiplyAddsOfTheConvolutions) {
  const ModelGraph& g = EmbeddedGraph();
  int64_t macs = 0;
  for (const Operator& op : g.operators) {
    if (op.code != OpCode::Conv2D && op.code != OpCode::DepthwiseConv2D) continue;
    // Input 1 of both convolution kinds is the weight tensor.
    const Tensor& w = g.tensors[size_t(op.inputs[1])];
    const Tensor& out = g.tensors[size_t(op.outputs[0])];
    // Multiply-adds for one output value. A plain convolution reads every input channel, a
    // depthwise one reads a single channel: a 3x3 kernel over 16 channels costs 3 * 3 * 16 = 144
    // in the first case and 9 in the second. The cast on the first factor keeps the whole product
    // in 64 bits.
    const int64_t perOutput =
        int64_t(w.shape[1]) * w.shape[2] * (op.code == OpCode::Conv2D ? w.shape[3] : 1);
    macs += out.Elements() * perOutput;
  }
  EXPECT_GT(macs, 197000000);
  EXPECT_LT(macs, 198500000);
}

// Damage found through the file's own structure, so each case hits the place it names.
struct Damage {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // A plain function pointer, so the lambdas given here cannot capture anything; each has to find
  // its target from the bytes alone.
  void (*apply)(std::vector<uint8_t>& file);
};

// Copies instead of casting, because pos need not be aligned for a uint32_t. There is no bounds
// check: pos + 4 must lie within the file. The bytes go in the host's order, and the format is
// little-endian.
void PutU32(std::vector<uint8_t>& f, uint32_t pos, uint32_t v) { std::memcpy(&f[pos], &v, 4); }

// Gives the position of the field itself, not of what it refers to. For a vector field, that place
// holds an offset relative to itself, which a caller can overwrite or follow.
uint32_t RootField(std::vector<uint8_t>& f, int field) {
  FlatBuffer fb(f.data(), f.size());
  return fb.FieldPos(fb.Root(), field);
}

// The position of the first subgraph's table.
FlatBuffer::Table Subgraph(FlatBuffer& fb) {
  // Root field 2 lists the subgraphs. The last argument of VectorField is the element size in
  // bytes: 4 for table offsets and 32-bit integers, 1 for raw data.
  return fb.TableElement(fb.VectorField(fb.Root(), 2, 4), 0);
}

class ModelReaderDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ModelReaderDamage, IsRefusedWithAReason) {
  std::vector<uint8_t> file = ModelFile();
  GetParam().apply(file);
  ModelGraph graph;
  std::string error;
  // In the empty case the size is 0, so the reader must refuse before it looks at a single byte.
  EXPECT_FALSE(ReadModel(file.data(), file.size(), graph, error));
  EXPECT_FALSE(error.empty());
  // A refusal must not leave half-read tensors that a caller could take for a model.
  EXPECT_TRUE(graph.tensors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelReaderDamage,
                         ::testing::Values(Damage{"empty",
                                                  [](std::vector<uint8_t>& f) { f.clear(); }},
                                           Damage{"header_only",
                                                  [](std::vector<uint8_t>& f) { f.resize(8); }},
                                           Damage{"first_kilobyte",
                                                  [](std::vector<uint8_t>& f) { f.resize(1024); }},
                                           Damage{"half",
                                                  [](std::vector<uint8_t>& f) {
                                                    f.resize(f.size() / 2);
                                                  }},
                                           Damage{"last_eighth_lost",
                                                  [](std::vector<uint8_t>& f) {
                                                    // Multiplied before dividing, which keeps 2,467,346
                                                    // of the 2,819,824 bytes. The front of the file is
                                                    // intact, so the loss can only show through
                                                    // something that reaches past the new end.
                                                    f.resize(f.size() * 7 / 8);
                                                  }},
                                           Damage{"no_mark",
                                                  [](std::vector<uint8_t>& f) { f[4] = 'X'; }},
                                           Damage{"root_past_the_end",
                                                  [](std::vector<uint8_t>& f) {
                                                    // The first four bytes are the offset of the root
                                                    // table; here it lands 64 bytes beyond the end.
                                                    PutU32(f, 0, uint32_t(f.size()) + 64);
                                                  }},
                                           Damage{"subgraphs_offset_past_the_end",
                                                  [](std::vector<uint8_t>& f) {
                                                    // Added to the field's position this still fits in
                                                    // 32 unsigned bits, so the target is far outside the
                                                    // file and does not wrap back into it.
                                                    PutU32(f, RootField(f, 2), 0x7ffffff0u);
                                                  }},
                                           Damage{"buffers_vector_too_long",
                                                  [](std::vector<uint8_t>& f) {
                                                    // Follows the relative offset to the start of the
                                                    // vector, where its length is stored.
                                                    const uint32_t at = RootField(f, 4);
                                                    uint32_t rel;
                                                    std::memcpy(&rel, &f[at], 4);
                                                    // At 4 bytes an element this length comes to 2^32
                                                    // bytes, which wraps to 0 in 32-bit arithmetic. A
                                                    // size check passes over it unless it is computed
                                                    // wider or by division.
                                                    PutU32(f, at + rel, 0x40000000u);
                                                  }},
                                           Damage{"root_field_table_outside",
                                                  [](std::vector<uint8_t>& f) {
                                                    uint32_t root;
                                                    std::memcpy(&root, &f[0], 4);
                                                    // A table starts with the signed distance back to
                                                    // its field table. As a signed number this is -2^31,
                                                    // so the field table would lie 2^31 bytes after the
                                                    // root.
                                                    PutU32(f, root, 0x80000000u);
                                                  }},
                                           Damage{"operator_input_out_of_range",
                                                  [](std::vector<uint8_t>& f) {
                                                    FlatBuffer fb(f.data(), f.size());
                                                    FlatBuffer::Table sg = Subgraph(fb);
                                                    FlatBuffer::Table op = fb.TableElement(
                                                        fb.VectorField(sg, 3, 4), 0);
                                                    FlatBuffer::Vector inputs =
                                                        fb.VectorField(op, 1, 4);
                                                    // Vector.pos is the first element, past the length,
                                                    // so this replaces input 0 of the subgraph's first
                                                    // operator.
                                                    PutU32(f, inputs.pos, 100000u);
                                                  }},
                                           Damage{"weights_of_the_wrong_shape",
                                                  [](std::vector<uint8_t>& f) {
                                                    // The first CONV_2D's weights: its second
                                                    // input, behind a DEQUANTIZE.
                                                    FlatBuffer fb(f.data(), f.size());
                                                    FlatBuffer::Table sg = Subgraph(fb);
                                                    FlatBuffer::Vector tensors =
                                                        fb.VectorField(sg, 0, 4);
                                                    ModelGraph g;
                                                    std::string error;
                                                    // Reading the intact file first lets the reader
                                                    // trace the weights through the DEQUANTIZE. A
                                                    // failure here returns from the lambda only, not
                                                    // from the test that called it.
                                                    ASSERT_TRUE(
                                                        ReadModel(f.data(), f.size(), g, error));
                                                    for (const Operator& op : g.operators)
                                                      if (op.code == OpCode::Conv2D) {
                                                        // Uses an index from the graph on the file's own
                                                        // tensor list, which relies on the reader keeping
                                                        // the file's tensor numbering.
                                                        FlatBuffer::Table t = fb.TableElement(
                                                            tensors, uint32_t(op.inputs[1]));
                                                        FlatBuffer::Vector shape =
                                                            fb.VectorField(t, 0, 4);
                                                        // Byte 12 is dimension 3, at four bytes each.
                                                        PutU32(
                                                            f, shape.pos + 12,
                                                            7u);  // the input channels it expects
                                                        return;
                                                      }
                                                  }},
                                           Damage{"operator_code_unknown",
                                                  [](std::vector<uint8_t>& f) {
                                                    FlatBuffer fb(f.data(), f.size());
                                                    FlatBuffer::Table code = fb.TableElement(
                                                        fb.VectorField(fb.Root(), 1, 4), 0);
                                                    // The code is stored in two fields, one a single
                                                    // byte and the other 32 bits wide. Both are set, so
                                                    // the reader meets 99 whichever it goes by.
                                                    const uint32_t deprecated =
                                                        fb.FieldPos(code, 0);
                                                    const uint32_t builtin = fb.FieldPos(code, 3);
                                                    // Position 0 means the field is not stored; writing
                                                    // there would damage the root offset and test
                                                    // something else.
                                                    if (deprecated) f[deprecated] = 99;
                                                    if (builtin) PutU32(f, builtin, 99u);
                                                  }}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           return std::string(info.param.name);
                         });

// The plug-in a host loads is one file and carries the model inside it.
TEST(ModelReader, PluginFileCarriesTheModel) {
  // Binary mode, since text mode on Windows would alter the bytes and end early.
  FILE* f = std::fopen(NOX_PLUGIN_PATH, "rb");
  ASSERT_NE(f, nullptr) << NOX_PLUGIN_PATH;
  std::vector<uint8_t> plugin;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    plugin.insert(plugin.end(), chunk, chunk + n);
  std::fclose(f);
  const std::vector<uint8_t> model = ModelFile();
  ASSERT_GT(plugin.size(), model.size());
  // The whole file, byte for byte, somewhere in the module.
  const auto at = std::search(plugin.begin(), plugin.end(), model.begin(), model.begin() + 4096);
  // Only the model's first 4096 bytes serve as the search key; the full comparison runs once, at
  // the first match.
  ASSERT_NE(at, plugin.end());
  ASSERT_LE(size_t(plugin.end() - at), plugin.size());
  // Needed before std::equal, which reads model.size() bytes from the match without knowing where
  // the plug-in ends.
  ASSERT_GE(size_t(plugin.end() - at), model.size());
  EXPECT_TRUE(std::equal(model.begin(), model.end(), at));
}

// Bytes of the file's structure (everything but the buffers' contents) damaged at
// random: every damaged file is either refused with a reason or read into a graph that
// keeps the reader's promises, and plans from it either fail or stay inside their own
// tables. Under the sanitizer build this is also the reader's crash test.
TEST(ModelReader, RandomDamageToTheStructure) {
  const std::vector<uint8_t> original = ModelFile();
  // One flag per byte of the file, true where the byte belongs to a buffer's contents. Those make
  // up about 97% of the file, so hits spread over all of it would mostly change weights and leave
  // the structure alone.
  std::vector<bool> content(original.size(), false);
  {
    FlatBuffer fb(original.data(), original.size());
    FlatBuffer::Vector buffers = fb.VectorField(fb.Root(), 4, 4);
    for (uint32_t i = 0; i < buffers.length; ++i) {
      FlatBuffer::Vector data = fb.VectorField(fb.TableElement(buffers, i), 0, 1);
      for (uint32_t k = 0; k < data.length; ++k) content[data.pos + k] = true;
    }
    // Asked once after the whole walk; a failed walk would leave the map of contents incomplete.
    ASSERT_FALSE(fb.Failed());
  }
  std::vector<uint32_t> structure;
  for (uint32_t i = 0; i < original.size(); ++i)
    if (!content[i]) structure.push_back(i);
  ASSERT_GT(structure.size(), 10000u);

  // A fixed seed and a plain remainder give the same damage with every standard library, which the
  // standard distributions do not promise.
  std::mt19937 rng(38);
  int refused = 0, read = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> file = original;
    for (int k = 0; k < 3; ++k) {
      const uint32_t at = structure[rng() % structure.size()];
      file[at] = uint8_t(rng());
    }
    ModelGraph g;
    std::string error;
    if (!ReadModel(file.data(), file.size(), g, error)) {
      EXPECT_FALSE(error.empty());
      ++refused;
      continue;
    }
    ++read;
    for (const Operator& op : g.operators) {
      // Compared as signed numbers: -1, the format's mark for an omitted optional input, passes
      // here but would turn into a huge index if unsigned.
      for (int32_t i : op.inputs) ASSERT_LT(i, int32_t(g.tensors.size()));
      for (int32_t o : op.outputs) ASSERT_LT(o, int32_t(g.tensors.size()));
    }
    NetworkPlan plan;
    // A readable graph need not be plannable, so a failed build is an accepted outcome.
    if (!NetworkPlan::Build(g, plan, error)) continue;
    for (const NetworkPass& p : plan.passes) {
      ASSERT_LT(p.output, int(plan.slots.size()));
      ASSERT_LT(p.input0, int(plan.slots.size()));
      ASSERT_LT(p.input1, int(plan.slots.size()));
      // A weight offset may equal the table's length, while a bias offset has to name a texel
      // inside it.
      ASSERT_LE(p.weightOffset, plan.weightTexels);
      ASSERT_LT(p.biasOffset, plan.weightTexels);
    }
  }
  // Both answers occur: most damage is caught, some lands on names or unused fields.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}
