#pragma once
// The routes of the test benches' host router and of the device below its first port.

inline constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
inline constexpr const char* kDeviceRoute = "0 0 0 0 0 0 1";
