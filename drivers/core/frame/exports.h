// The names a driver library exports: the four plain functions of the load
// protocol, the dbf entry points of the driver table and the two window
// procedures of the filter builder. Every one catches what its work throws.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

#define MXE_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

MXE_DRIVER_EXPORT const DRIVERFUNCTABLE* GetFuncTable(void);
MXE_DRIVER_EXPORT void LoadFuncTable(const COREFUNCTABLE* core, const char* udfFolder);
MXE_DRIVER_EXPORT int32_t FreeFuncTable(void);
MXE_DRIVER_EXPORT int32_t IsServerLoaded(int32_t ignored);
MXE_DRIVER_EXPORT intptr_t BuildFilterDialog(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
MXE_DRIVER_EXPORT intptr_t StatusBarWndProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
