// Stands in for a damaged libmxe7.so: it exports a few entry points only.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void zr_AddDudenCollation() {}
extern "C" __attribute__((visibility("default"))) void zr_AddOlmarCollation() {}
extern "C" __attribute__((visibility("default"))) const char* zr_Alias(int16_t) { return ""; }
