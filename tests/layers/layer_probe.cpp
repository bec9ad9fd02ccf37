// Compiled by the layer tests with one layer's include root only: KESTRAN_PROBE_HEADER
// names a header of a layer above it (which must not be found) or of a layer below it
// (which must be), so that the layers stay a fact of the build and not a convention.
#include KESTRAN_PROBE_HEADER

int main() { return 0; }
