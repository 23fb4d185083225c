// State that must be one per process even though every library links its own
// copy of platform/os: the UI hooks, the clock override and the [intl]
// settings live in one small shared library, libmxeprocess.so, that all of
// them load from the program's folder. Functions declared with MXE_PROCESS_API
// are defined there.
#pragma once

#define MXE_PROCESS_API __attribute__((visibility("default")))
