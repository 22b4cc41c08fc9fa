// TD 13.2.002: Max Input and Max Output HopID of each lane 0 adapter of the
// router under test are large enough for its kind (a host router or one with
// a downstream facing port, else by its DP OUT adapters), and a path entry
// answers for every HopID from 8 up to Max Input HopID.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"

#include <algorithm>

namespace {

constexpr EUSB4_Assertions REQ_HOPIDS_WITH_DFP = USB4AssertionOf("13.3.2.1");
constexpr EUSB4_Assertions REQ_HOPIDS_ONE_DP_OUT = USB4AssertionOf("13.3.2.2");
constexpr EUSB4_Assertions REQ_HOPIDS_TWO_DP_OUT = USB4AssertionOf("13.3.2.3");
static_assert(REQ_HOPIDS_WITH_DFP == 3043 && REQ_HOPIDS_ONE_DP_OUT == 3044 && REQ_HOPIDS_TWO_DP_OUT == 3045);

constexpr unsigned short kHopIdDword = 5; // ADP_CS_5
constexpr unsigned kMaxInputHopIdMask = 0x7FF;
constexpr unsigned kMaxOutputHopIdShift = 11;
constexpr unsigned kFirstPathHopId = 8;

// The minimum both HopID fields must reach, with its texts; none for a device router without a
// downstream facing port or DP OUT adapter.
struct HopIdRule
{
    unsigned minimum = 0;
    const char* kind = nullptr; // the router as the texts name it
    EUSB4_Assertions requirement = REQ_HOPIDS_WITH_DFP;
};

HopIdRule RuleFor(std::uint64_t setupType, const std::vector<AdapterListEntry>& adapters)
{
    const auto count = [&](EUSB4AdapterType type) {
        return static_cast<std::uint8_t>(std::count_if(adapters.begin(), adapters.end(),
                                                       [type](const AdapterListEntry& e) { return e.m_type == type; }));
    };
    if (setupType == AN_HOST_DFP1 || count(ADAPTER_TYPE_LANE) > 2)
        return {15, setupType == AN_HOST_DFP1 ? "Host Router" : "Device Router with a DFP", REQ_HOPIDS_WITH_DFP};
    const std::uint8_t dpOut = count(ADAPTER_TYPE_DP_OUT);
    if (dpOut >= 2)
        return {14, "Device Router without a DFP and has at least 2 DP OUT Adapters", REQ_HOPIDS_TWO_DP_OUT};
    if (dpOut == 1)
        return {11, "Device Router without a DFP and with at least one DP OUT Adapter", REQ_HOPIDS_ONE_DP_OUT};
    return {};
}

void CheckHopIdField(const HopIdRule& rule, const char* field, unsigned value)
{
    if (rule.minimum == 0)
        return;
    if (value >= rule.minimum)
        Tbt3Passed("Verified that %s is at least %u on a %s.", field, rule.minimum, rule.kind);
    else
        Tbt3Failed(rule.requirement, "%s is not at least %u on a %s (%s = %u)", field, rule.minimum, rule.kind, field,
                   value);
}

void CheckPathEntries(const std::string& route, std::uint8_t adapter, unsigned maxInput)
{
    ZelLogger& log = *CAppState::Log();
    for (unsigned hop = kFirstPathHopId; hop <= maxInput; ++hop) {
        log.Info("");
        log.Info("Verifying Path Entry for HopID %u...", hop);
        log.Info("Sending a Read Request to Adapter %u's Path %u Entry", unsigned(adapter), hop);
        FlushOutput(true);
        EUSB4EventCode event = NO_ERROR;
        unsigned long entry = 0;
        HALReadQwordFromUSB4ConfigurationSpace(route.c_str(), adapter, "PATH", static_cast<unsigned short>(2 * hop),
                                               &entry, &event);
        log.Info("Verifying that a Read Response was received...");
        FlushOutput(true);
        if (event == NO_ERROR)
            Tbt3Passed("Verified that a Path Entry for HopID %u exists on Adapter %u.", hop, unsigned(adapter));
        else {
            log.Fail("Adapter %u, Path %u: No Read Response received: %s", unsigned(adapter), hop,
                     CUSB4Helper::EventCodeDescription(event, RESPONSE_TO_REQUEST).get());
            FlushOutput(true);
        }
    }
}

void VerifyLane0Adapter(const std::string& route, std::uint8_t adapter, const HopIdRule& rule)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("==============================================");
    log.Info("Verifying Lane 0 Adapter %u...", unsigned(adapter));
    log.Info("==============================================");
    log.Info("");
    FlushOutput(true);
    unsigned int hopIds = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, "PORT", kHopIdDword, &hopIds, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    const unsigned maxInput = hopIds & kMaxInputHopIdMask;
    const unsigned maxOutput = (hopIds >> kMaxOutputHopIdShift) & kMaxInputHopIdMask;
    log.Info("Max Input HopID: %u", maxInput);
    log.Info("Max Output HopID: %u", maxOutput);
    FlushOutput(true);
    CheckHopIdField(rule, "Max Input HopID", maxInput);
    CheckHopIdField(rule, "Max Output HopID", maxOutput);
    CheckPathEntries(route, adapter, maxInput);
}

} // namespace

extern "C" bool TD_13_2_002_TBT3MaxHopIDTest(std::uint64_t setupType)
{
    return RunTbt3Test("TD 13.2.002 TBT3 Max HopID Test", [&] {
        ZelLogger& log = *CAppState::Log();
        testInit(0);
        // A device is tested below the TBT3 router of the hub set-up, by a TBT3 connection manager.
        const bool device = static_cast<SETUP_TYPE>(setupType) == AN_DEV_UFP1;
        const auto enumerated = device ? AN_HUB_DFP1 : static_cast<SETUP_TYPE>(setupType);
        resetRUT(enumerated, RESET_HOST_PORTS);
        HALClearAndAckRxRing();
        CSafeString first;
        CSafeString second;
        EnumerateTbt3Setup(enumerated, first, second, device ? USB4_VERSION_TBT3 : USB4_VERSION_SAME_AS_ROUTER);
        const std::string route = device ? second.get() : first.get();

        const std::vector<AdapterListEntry> adapters = getAdapterList(route, false, false);
        const HopIdRule rule = RuleFor(setupType, adapters);
        for (const AdapterListEntry& entry : adapters) {
            const unsigned number = entry.m_adapter;
            if (entry.m_type != ADAPTER_TYPE_LANE) {
                log.Info("");
                log.Info("Skipping %s %u...", common::HALAdapterTypeFormatString(entry.m_type, true).get(), number);
                FlushOutput(true);
            } else if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, route.c_str(), EXERCISER_NO_DELAY)) {
                log.Info("");
                log.Info("Skipping Lane 1 Adapter %u...", number);
                FlushOutput(true);
            } else {
                VerifyLane0Adapter(route, entry.m_adapter, rule);
            }
        }
    });
}
