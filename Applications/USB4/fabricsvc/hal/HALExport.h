#pragma once
// The HAL's functions are exported under their plain names. A name with
// overloads cannot be one C name: its overloads keep C++ linkage.
#define HAL_EXPORT extern "C" __attribute__((visibility("default")))
