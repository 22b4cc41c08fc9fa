#include "fabrictests/core/RouterAccess.h"

#include "internal/RouterOperationLayout.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <exception>
#include <string>

namespace {

constexpr std::uint8_t kMaxBlockDwords = 16;

const char* Plural(std::uint8_t count) { return count == 1 ? "" : "s"; }

} // namespace

bool CRouterAccess::ReadRouterConfigSpaceBlock(std::uint32_t* out, sv topologyId, std::uint8_t port,
                                               std::uint8_t firstOffset, std::uint8_t count)
{
    ZelLogger* log = CAppState::Log();
    if (count > kMaxBlockDwords) {
        log->Write(TEST_STATUS_ABORT, "Internal error:  attempt to read %d DWORDS from DROM", int(count));
        return false;
    }
    const std::string route(topologyId.view());
    try {
        log->Write(TEST_STATUS_PASS, Verbose, "Reading %u item%s from Router Configuration Space.  Initial offset=%u.",
                   unsigned(count), Plural(count), unsigned(firstOffset));
        FlushOutput(true);
        for (std::uint8_t k = 0; k < count; ++k) {
            const auto offset = static_cast<std::uint8_t>(firstOffset + k);
            unsigned int value = 0;
            HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), port, rop::kSpace, offset, &value, PASSIVE_PROCESS,
                                                   EXERCISER_NO_DELAY);
            out[k] = value;
            log->Write(TEST_STATUS_PASS, Verbose, "Data[%d] = 0x%08x", int(offset), value);
        }
        return true;
    } catch (TEST_STATUS thrown) {
        Usb4Helper()->PrintStdExceptionMessage(thrown, "HAL DWORD read failed.", false);
    } catch (const std::exception& e) {
        Usb4Helper()->PrintStdExceptionMessage(e, TEST_STATUS_ERROR, false);
    }
    return false;
}

bool CRouterAccess::WriteRouterConfigSpaceBlock(const std::uint32_t* data, sv topologyId, std::uint8_t port,
                                                std::uint8_t firstOffset, std::uint8_t count)
{
    ZelLogger* log = CAppState::Log();
    if (count > kMaxBlockDwords) {
        log->Write(TEST_STATUS_ABORT, "Internal error:  attempt to write %d DWORDS to DROM", int(count));
        return false;
    }
    const std::string route(topologyId.view());
    try {
        log->Write(TEST_STATUS_PASS, Verbose, "Writing %u item%s to Router Configuration Space.  Initial offset=%u.",
                   unsigned(count), Plural(count), unsigned(firstOffset));
        FlushOutput(true);
        for (std::uint8_t k = 0; k < count; ++k) {
            const auto offset = static_cast<std::uint8_t>(firstOffset + k);
            HALWriteDwordToUSB4ConfigSpace(route.c_str(), port, rop::kSpace, offset, data[k], nullptr);
            log->Write(TEST_STATUS_PASS, Verbose, "Data[%d] = 0x%08x", int(offset), data[k]);
        }
        return true;
    } catch (TEST_STATUS thrown) {
        Usb4Helper()->PrintStdExceptionMessage(thrown, "HAL DWORD write to Router Configuration Space failed.", false);
    } catch (const std::exception& e) {
        Usb4Helper()->PrintStdExceptionMessage(e, TEST_STATUS_ERROR, false);
    }
    return false;
}
