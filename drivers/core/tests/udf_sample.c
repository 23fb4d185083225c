/* A user-function library for the driver tests. */
__attribute__((visibility("default"))) double sample_one(const char* text) { return text ? 1.0 : 0.0; }
__attribute__((visibility("default"))) int sample_two(int a, int b) { return a + b; }
