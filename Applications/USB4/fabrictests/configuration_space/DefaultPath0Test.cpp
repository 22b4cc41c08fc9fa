// TD 8.004: Path 0 of every lane 0 and host interface adapter answers a read,
// and where the adapter has counter sets, the set Path 0 names counts the
// control packets that enter the adapter on Path 0 and drops none.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/DefaultPathProcedure.h"
#include "fabrictests/configuration_space/FieldCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <array>

namespace td8_004 {

constexpr auto REQ_PATH0_READABLE = cfgspace::Requirement(1507); // 8.2.3.1.1
constexpr auto REQ_PATH0_COUNTED = cfgspace::Requirement(1509);  // 8.2.3.1.3
constexpr unsigned long kCounterEnable = 0x0080000000000000UL;
constexpr unsigned long kCounterIdAndEnable = 0x00FFF00000000000UL;
constexpr std::uint32_t kCountersImplemented = 1u << 19; // ADP_CS_1 CCS
constexpr unsigned kRequestsEachWay = 5;
constexpr unsigned short kRouterCsData = 9;

struct Path0Target
{
    const char* route;
    const char* name;
};

void ReadPath0(const CSafeString& route, std::uint8_t adapter)
{
    ConfigLog().Info("Reading Path Configuration Space entry for Path 0...");
    auto code = static_cast<EUSB4EventCode>(255);
    unsigned long entry = 0;
    const TEST_STATUS read = HALReadQwordFromUSB4ConfigurationSpace(route.get(), adapter, "PATH", 0, &entry, &code);
    ConfigLog().Info("Verifying that UUT sends a Read Response...");
    if (read != TEST_STATUS_PASS)
        ReportRefusedReadResponse(adapter, 0, REQ_PATH0_READABLE);
    else if (code == 255)
        LogPass("Verified that UUT sent a Read Response for the Path 0 entry on Adapter %u.", unsigned(adapter));
    else
        LogRequirementFailure(REQ_PATH0_READABLE, "UUT did not send a Read Response for the Path 0 entry on Adapter %u: %s",
                              unsigned(adapter), CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
}

std::uint32_t ReadPortDword(const CSafeString& route, std::uint8_t adapter, const char* space, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, space, dword, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

void SendTraffic(const Path0Target& target)
{
    ConfigLog().Info("Sending 5 Read Requests and 5 Write Requests to %s", target.name);
    for (unsigned pass = 0; pass < 2 * kRequestsEachWay; ++pass) {
        ConfigLog().PrintOnly(0, ".");
        FlushOutput(true);
        if (pass < kRequestsEachWay) {
            unsigned int value = 0;
            HALReadDwordFromUSB4ConfigurationSpace(target.route, 0, "DEVICE", 0, &value, PASSIVE_PROCESS,
                                                   EXERCISER_NO_DELAY);
        } else {
            auto code = static_cast<EUSB4EventCode>(255);
            HALWriteDwordToUSB4ConfigSpace(target.route, 0, "DEVICE", kRouterCsData, 0, &code);
        }
    }
}

void CheckCounts(const CSafeString& route, std::uint8_t adapter, bool notUpstream)
{
    ConfigLog().Info("\nVerifying values in the Counter Set for Adapter %u Path 0%s...", unsigned(adapter),
                     notUpstream ? "" : " (Including Read to Counter CS)");
    // The read of the counters enters the upstream adapter too.
    const unsigned expected = 2 * kRequestsEachWay + (notUpstream ? 0 : 1);
    unsigned long received = 0;
    HALReadQwordFromUSB4ConfigurationSpace(route.get(), adapter, "COUNTERS", 0, &received);
    if (received == expected)
        LogPass("Verified that Recieved Packets in Adapter %u Path 0 Counter ID 0 is %u.", unsigned(adapter),
                static_cast<unsigned>(received));
    else
        LogRequirementFailure(REQ_PATH0_COUNTED, "Adapter %u, Path 0 Counter ID 0, Recieved Packets field is not %u (Got %u)",
                              unsigned(adapter), expected, static_cast<unsigned>(received));
    const std::uint32_t dropped = ReadPortDword(route, adapter, "COUNTERS", 2);
    if (dropped == 0)
        LogPass("Verified that Dropped Packets in Adapter %u Path 0 Counter ID 0 is %u.", unsigned(adapter), 0u);
    else
        LogRequirementFailure(REQ_PATH0_COUNTED, "Adapter %u, Path 0 Counter ID 0, Dropped Packets field is not 0 (Got %u)",
                              unsigned(adapter), dropped);
}

void CountPath0(const CSafeString& route, std::uint8_t adapter, const Path0Target& target, bool notUpstream)
{
    ConfigLog().Info("\nSetting the Counter ID field to 0b, and the Counters Enable bit to 1b in the Path 0 "
                     "Configuration Space of Adapter %u...",
                     unsigned(adapter));
    HALWriteQwordWithMaskToUSB4ConfigurationSpace(route.get(), adapter, "PATH", 0, kCounterEnable, kCounterIdAndEnable);
    SendTraffic(target);
    CheckCounts(route, adapter, notUpstream);
    HALWriteQwordWithMaskToUSB4ConfigurationSpace(route.get(), adapter, "PATH", 0, 0, kCounterEnable);
    std::array<std::uint32_t, 3> zeros{};
    HALWriteRegistersToUSB4ConfigurationSpace(route.get(), adapter, "COUNTERS", 0, 3, zeros.data(), sizeof zeros, false);
}

// Whether the adapter goes on to the counter test; notUpstream set for a lane adapter other than the upstream one.
bool CountsOnAdapter(const DefaultPathRouter& router, const AdapterListEntry& entry, SETUP_TYPE setupType,
                     bool& notUpstream)
{
    const std::uint32_t cs1 = ReadPortDword(router.rutRoute, entry.m_adapter, "PORT", 1);
    const bool ccs = (cs1 & kCountersImplemented) != 0;
    ConfigLog().Info("Adapter %u %s Counters Configuration Space.", unsigned(entry.m_adapter),
                     ccs ? "implements" : "does NOT implement");
    notUpstream = false;
    if (!ccs)
        return false;
    if (entry.m_type == ADAPTER_TYPE_HOST_INTERFACE)
        return true;
    const int state = ConfigurationSpaceAccess::getUSB4PortState(entry.m_adapter, router.rutRoute.get());
    ConfigLog().Info("%s is: %s (%u)", "Adapter State", CUSB4Texts::AdapterStateStr(static_cast<EAdapterState>(state)),
                     static_cast<unsigned>(state));
    if (state != 2) {
        ConfigLog().Info("Adapter is not connected, skipping adapter...");
        return false;
    }
    notUpstream = entry.m_adapter != router.upstreamAdapter();
    if (setupType == AN_DEV_UFP1 && notUpstream) {
        ConfigLog().Info("Adapter is not upstream lane adapter, skipping adapter...");
        return false;
    }
    return true;
}

void Path0Loop(const DefaultPathRouter& router, SETUP_TYPE setupType)
{
    const bool device = setupType == AN_DEV_UFP1;
    const Path0Target target{device ? router.rutRoute.get() : router.partnerRoute.get(),
                             device ? "UUT" : "Compliance Device"};
    for (const AdapterListEntry& entry : router.adapters) {
        ConfigLog().Info(PartHeadingFormat(), "\nStarting Adapter %u of %u CS verification", unsigned(entry.m_adapter),
                         router.maxAdapter());
        ConfigLog().Info("    Adapter type %s", common::HALAdapterTypeFormatString(entry.m_type, true));
        if (entry.m_type == ADAPTER_TYPE_LANE) {
            if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, router.rutRoute.get(), EXERCISER_NO_DELAY)) {
                ConfigLog().Info("Skipping Path 0 Configuration Space Verification for Lane 1 Adapter...");
                continue;
            }
        } else if (entry.m_type == ADAPTER_TYPE_HOST_INTERFACE) {
            if (setupType == AN_DEV_UFP1 || setupType == AN_HUB_UFP2) {
                ConfigLog().Info("A Hub/Device router does not contain any Host Interface adapters,\nA Device router "
                                 "does not support Host Interface tunneling,skipping adapter...");
                continue;
            }
        } else {
            ConfigLog().Info("Adapter is not a USB4 Lane Adapter or Host Interface Adapter, skipping adapter...");
            continue;
        }
        ReadPath0(router.rutRoute, entry.m_adapter);
        bool notUpstream = false;
        if (CountsOnAdapter(router, entry, setupType, notUpstream))
            CountPath0(router.rutRoute, entry.m_adapter, target, notUpstream);
    }
}

} // namespace td8_004

extern "C" bool TD_8_4_DefaultPath0ConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 8.004 Path 0 Configuration Space Test", "TD 8.004"}, setupType, usage,
                           [](AnalyzerFrame& frame) {
                               RunDefaultPathProcedure(frame, {AnalyzersManager::RECORDING_FILE_1_LANE, false, true, false},
                                                       [&frame](const DefaultPathRouter& router) {
                                                           td8_004::Path0Loop(router, frame.setupType);
                                                       });
                           });
}
