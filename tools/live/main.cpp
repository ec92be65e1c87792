/*
 * Hands the command line to RunLive and exits with its result.
 */
#include "LiveApp.h"

int main(int argc, char** argv) { return noxlive::RunLive(argc, argv); }
