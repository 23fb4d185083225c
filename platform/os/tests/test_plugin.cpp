// A tiny shared library for the loader tests.
extern "C" __attribute__((visibility("default"))) int os_test_plugin_answer() { return 42; }

// Not exported: the loader must not find it.
extern "C" int os_test_plugin_hidden() { return 7; }
