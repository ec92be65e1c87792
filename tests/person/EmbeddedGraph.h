#pragma once
#include "person/ModelGraph.h"

// The graph of the model the plug-in carries, read once for the whole test program.
const person::ModelGraph& EmbeddedGraph();
