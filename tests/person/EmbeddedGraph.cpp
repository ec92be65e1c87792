/*
 * Parses the embedded model on the first call and returns the same graph afterwards.
 */
#include "EmbeddedGraph.h"

#include <gtest/gtest.h>

#include <string>

#include "person/ModelReader.h"
#include "person/PersonModelBytes.h"

const person::ModelGraph& EmbeddedGraph() {
  static person::ModelGraph graph;
  static bool read = [] {
    std::string error;
    const person::ModelBytes m = person::EmbeddedModelBytes();
    return person::ReadModel(m.data, m.size, graph, error);
  }();
  // Checked on each call, so a failed read fails every test using the graph.
  EXPECT_TRUE(read);
  return graph;
}
