/*
 * Looks up the requirement number for a sub-part and slot in a table built on first use and turns
 * it into an assertion value. A sub-part or slot outside the table throws and is caught within the
 * same function, so callers get an empty result instead of an exception.
 */
#include "fabrictests/routerops/OfflineModeAsserts.h"

#include "fabrictests/routerops/RouterOpsFrame.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <array>
#include <exception>
#include <map>

namespace routerops {

namespace {

using OfflineSlots = std::array<int, kOfflineAssertSlots>;

const std::map<std::uint8_t, OfflineSlots>& OfflineAssertMap()
{
    static const std::map<std::uint8_t, OfflineSlots> map{
        {kOfflineEnterPart, {1675, 1676, 1674, 1678, 1674, 1678}},
        {kOfflineExitPart, {1675, 1676, 1679, -1, 1679, -1}},
    };
    return map;
}

} // namespace

std::optional<EUSB4_Assertions> OfflineModeAssert(std::uint8_t subPart, unsigned slot)
{
    try {
        const auto found = OfflineAssertMap().find(subPart);
        if (found == OfflineAssertMap().end())
            DoThrow<ZelRunTimeException>("Invalid Test Sub-part: %u", unsigned(subPart));
        if (slot >= kOfflineAssertSlots)
            DoThrow<ZelRunTimeException>("Invalid assert index: %u", slot);
        // std::array does not check its index, so the range test must stay ahead of this read.
        // Sub-part 2, slot 2 gives 1679; slot 3 holds -1 and gives nothing.
        const int id = found->second[slot];
        if (id < 0)
            return std::nullopt;
        return Req(static_cast<std::uint32_t>(id));
    } catch (const std::exception& error) {
        OpsLog().Error("Unexpected error: %s", error.what());
        OpsLog().Abort("test part=%u, index = %u", unsigned(subPart), slot);
        return std::nullopt;
    }
}

} // namespace routerops
