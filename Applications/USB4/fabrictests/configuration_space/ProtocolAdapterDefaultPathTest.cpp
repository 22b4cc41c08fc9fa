// TD 8.006: every path entry of a host interface adapter from HopID 1, and of a
// protocol adapter from HopID 8, to its Max Input HopID answers a read and is
// not valid at reset.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/DefaultPathProcedure.h"
#include "fabrictests/configuration_space/FieldCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "tracelink/manager/AnalyzersManager.h"

extern "C" {
const char* TEST_NAME = "TD 8.006";
}

namespace td8_006 {

constexpr auto REQ_PROTOCOL_PATH_READABLE = cfgspace::Requirement(1516); // 8.2.3.3.2
constexpr auto kErrAddrAdapter = static_cast<EUSB4AdapterType>(0xDEAD02);

void CheckProtocolPath(const CSafeString& route, std::uint8_t adapter, unsigned hopId)
{
    AnnouncePathRead("\nVerifying Adapter %u Path %u Configuration Space...", adapter, hopId);
    auto code = static_cast<EUSB4EventCode>(255);
    unsigned long entry = 0;
    const TEST_STATUS read = HALReadQwordFromUSB4ConfigurationSpace(
        route.get(), adapter, "PATH", static_cast<unsigned short>(2 * hopId), &entry, &code);
    ConfigLog().Info("Verifying that UUT sent a Read Response...");
    if (read != TEST_STATUS_PASS) {
        ReportRefusedReadResponse(adapter, hopId, REQ_PROTOCOL_PATH_READABLE);
    } else if (code != 255) {
        ReportNoReadResponse(adapter, hopId, code, REQ_PROTOCOL_PATH_READABLE);
    } else {
        LogPass("Verified that UUT sent a Read Response.");
        CheckPathNotValid(adapter, hopId, static_cast<std::uint32_t>(entry));
    }
    FlushOutput(true);
}

void ProtocolAdapterLoop(const DefaultPathRouter& router)
{
    for (const AdapterListEntry& entry : router.adapters) {
        LogDefaultPathAdapterBanner(entry.m_adapter, router.maxAdapter());
        if (entry.m_type == ADAPTER_TYPE_LANE) {
            ConfigLog().Info("Adapter is a USB4 Lane Adapter. Only the Path Configuration Space in a Protocol Adapter "
                             "is tested. Skipping adapter...");
            continue;
        }
        if (entry.m_type == kErrAddrAdapter) {
            ConfigLog().Info("Adapter is unused (Returns ERR_ADDR). Skipping adapter...");
            continue;
        }
        if (entry.m_type == ADAPTER_TYPE_UNSUPPORTED) {
            ConfigLog().Info("Adapter is unsupported, skipping adapter...");
            continue;
        }
        const unsigned firstHopId = entry.m_type == ADAPTER_TYPE_HOST_INTERFACE ? 1 : 8;
        ConfigLog().Info("Adapter Type: %s", common::HALAdapterTypeFormatString(entry.m_type, true));
        ConfigLog().Info("Reading the Max Input HopID in Adapter Configuration Space...");
        const std::uint32_t maxHopId = ReadMaxInputHopId(router.rutRoute, entry.m_adapter);
        for (unsigned hopId = firstHopId; hopId <= maxHopId; ++hopId)
            CheckProtocolPath(router.rutRoute, entry.m_adapter, hopId);
    }
}

} // namespace td8_006

extern "C" bool TD_8_6_ProtocolAdapterDefaultPathConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 8.006 Protocol Adapter Default Path Configuration Space Test", TEST_NAME}, setupType,
                           usage, [](AnalyzerFrame& frame) {
                               RunDefaultPathProcedure(frame, {AnalyzersManager::RECORDING_FILE_2_LANE, true, true, true},
                                                       &td8_006::ProtocolAdapterLoop);
                           });
}
