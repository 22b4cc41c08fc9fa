#pragma once
// TD 8.020's requirement map: per sub-part (1 enters offline mode, 2 leaves
// it), the requirements of a failed operation (slots 0, 1), a wrong hot plug
// response (2, 3) and a wrong Plugged bit (4, 5); none where a slot is empty.
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <optional>

namespace routerops {

inline constexpr std::uint8_t kOfflineEnterPart = 1;
inline constexpr std::uint8_t kOfflineExitPart = 2;
inline constexpr unsigned kOfflineAssertSlots = 6;
inline constexpr unsigned kOfflineOperationSlot = 0;
inline constexpr unsigned kOfflineHotPlugSlot = 2;
inline constexpr unsigned kOfflinePlugStateSlot = 4;

// The slot's requirement; a sub-part or slot outside the map logs an error and an abort and gives none.
std::optional<EUSB4_Assertions> OfflineModeAssert(std::uint8_t subPart, unsigned slot);

} // namespace routerops
