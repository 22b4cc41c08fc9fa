// TD 8.005: every path entry of a lane 0 adapter from HopID 8 to its Max Input
// HopID answers a two-dword read and is not valid at reset.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/DefaultPathProcedure.h"
#include "fabrictests/configuration_space/FieldCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <array>

namespace td8_005 {

constexpr auto REQ_PATH_READABLE = cfgspace::Requirement(1510); // 8.2.3.2.1
constexpr unsigned kFirstHopId = 8;
constexpr unsigned char kEntryDwords = 2;

void CheckLanePath(const CSafeString& route, std::uint8_t adapter, unsigned hopId)
{
    AnnouncePathRead("\nVerifying Adapter %u Path %u configuration space...", adapter, hopId);
    auto code = static_cast<EUSB4EventCode>(255);
    unsigned char dwords = 0;
    std::array<std::uint32_t, kEntryDwords> entry{};
    HALReadRegistersFromUSB4ConfigurationSpace(route.get(), adapter, "PATH", static_cast<unsigned short>(2 * hopId),
                                               kEntryDwords, entry.data(), sizeof entry, &code, &dwords, false);
    ConfigLog().Info("Verifying that UUT send a Read Response...");
    if (code != 255) {
        ReportNoReadResponse(adapter, hopId, code, REQ_PATH_READABLE);
        FlushOutput(true);
        return;
    }
    LogPass("Verified that UUT sent a Read Response.");
    ConfigLog().Info("Verifying that the Read Response contains %u DWs of Read Data...", unsigned(kEntryDwords));
    if (dwords == kEntryDwords)
        LogPass("Verified that the Read Response from the UUT contains %u DWs of Read Data.", unsigned(dwords));
    else
        LogRequirementFailure(REQ_PATH_READABLE, "The Read Response from the UUT contains %u DWs of Read Data (expected %u DWs)",
                              unsigned(dwords), unsigned(kEntryDwords));
    CheckPathNotValid(adapter, hopId, entry[0]);
    FlushOutput(true);
}

void LaneAdapterLoop(const DefaultPathRouter& router)
{
    for (const AdapterListEntry& entry : router.adapters) {
        LogDefaultPathAdapterBanner(entry.m_adapter, router.maxAdapter());
        if (entry.m_type != ADAPTER_TYPE_LANE) {
            ConfigLog().Info("Adapter is a %s Adapter. Only the Path Configuration Space in a USB4 Lane Adapter is "
                             "tested. Skipping adapter...",
                             common::HALAdapterTypeFormatString(entry.m_type, true));
            continue;
        }
        if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, router.rutRoute.get(), EXERCISER_NO_DELAY)) {
            ConfigLog().Info("Skipping Default Path Configuration Space Verification for Lane 1 adapter...");
            continue;
        }
        const std::uint32_t maxHopId = ReadMaxInputHopId(router.rutRoute, entry.m_adapter);
        for (unsigned hopId = kFirstHopId; hopId <= maxHopId; ++hopId)
            CheckLanePath(router.rutRoute, entry.m_adapter, hopId);
    }
}

} // namespace td8_005

extern "C" bool TD_8_5_USB4LaneAdapterDefaultPathConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 8.005 Lane Adapter Default Path Configuration Space Test", "TD 8.005"}, setupType, usage,
                           [](AnalyzerFrame& frame) {
                               RunDefaultPathProcedure(frame, {AnalyzersManager::RECORDING_FILE_1_LANE, false, false, true},
                                                       &td8_005::LaneAdapterLoop);
                           });
}
