#pragma once
// The TMU capabilities as the time-synchronisation engine's accessors address
// them: the fields of the router's and the adapters' TMU capability
// (fabricsvc/cm/TmuFields.h), the spaces they live in, and where a space's
// capability list starts.
#include "fabricsvc/cm/TmuFields.h"

#include <cstdint>

namespace tmuregs {

using namespace cmregs;

inline constexpr char const* kRouterSpace = "DEVICE";
inline constexpr char const* kAdapterSpace = "PORT";
inline constexpr unsigned char kRouterAdapter = 0;
// Dword 1 of either space: the first capability's offset, and in the router's the upstream adapter.
inline constexpr unsigned short CS_1 = 1;
inline constexpr BitField kFirstCapability{0, 8};
inline constexpr BitField kUpstreamAdapter{8, 6};
inline constexpr std::uint32_t kAllFiltersMask = 0x00FFFFFF;
// Written into Post Time's high dword between its low and its real high dword.
inline constexpr std::uint32_t kPostTimeHighFence = 0xFFFFFFFF;
inline constexpr std::uint32_t kWholeDword = 0xFFFFFFFF;

} // namespace tmuregs
