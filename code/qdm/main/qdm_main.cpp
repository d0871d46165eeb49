// The game executable's entry point.
#include "qdm/qdm_app_start.h"

int main(int argc, char **argv) { return qdmMain(argc, argv); }
