/*
 * Passes the command line to Run and returns its result unchanged.
 */
#include "Render.h"

int main(int argc, char** argv) { return noxrender::Run(argc, argv); }
