// TD 5.005: the router under test answers a read of each adapter it numbers with a Read
// Response, or with ERR_ADDR where no adapter is; every adapter reports a known type; on a
// device router the lowest lane, PCIe and USB3 Gen X adapters are its upstream ones.
#include "fabrictests/transport/TransportLayerTests.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "procedures/internal/LinkFields.h"
#include "fabrictests/transport/AnalyzerSteps.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormatInfo.h"

#include <algorithm>
#include <iterator>

namespace td_5_005 {

constexpr auto REQ_READ_ANSWERED = static_cast<EUSB4_Assertions>(661);   // 5.2.1.6
constexpr auto REQ_ADAPTER_TYPE = static_cast<EUSB4_Assertions>(1273);   // 8.2.2.1.8
constexpr auto REQ_UPSTREAM_LANE = static_cast<EUSB4_Assertions>(658);   // 5.2.1.3
constexpr auto REQ_UPSTREAM_PCIE = static_cast<EUSB4_Assertions>(662);   // 5.2.1.7
constexpr auto REQ_UPSTREAM_USB3 = static_cast<EUSB4_Assertions>(663);   // 5.2.1.8

constexpr const char* kShortName = "TD 5.005";
constexpr std::uint8_t kNone = 255;
constexpr unsigned short kAdpCs2 = 2;
constexpr unsigned short kAdpCs3 = 3;
constexpr std::uint32_t kAdapterTypeMask = 0x00FFFFFF;
constexpr std::uint32_t kAdapterNumberMask = 0x03F00000;
constexpr unsigned kAdapterNumberShift = 20;
constexpr std::uint32_t kVendorProtocol = 0xFF;
constexpr auto kNoEvent = static_cast<EUSB4EventCode>(255);

// The adapter numbers the upstream checks compare.
struct UpstreamNumbers
{
    std::uint8_t lowestLane;
    std::uint8_t lowestPcie;
    std::uint8_t lowestUsb3;
    std::uint8_t upstreamPcie = kNone;
    std::uint8_t upstreamUsb3 = kNone;
};

enum class Records { Nothing, Lane, PcieDown, PcieUp, Usb3Down, Usb3Up };

struct KnownType
{
    std::uint32_t type;
    const char* name;
    Records records;
};

constexpr KnownType kKnownTypes[] = {
    {ADAPTER_TYPE_UNSUPPORTED, "an Unsupported Adapter", Records::Nothing},
    {ADAPTER_TYPE_LANE, "a USB4 Lane Adapter", Records::Lane},
    {ADAPTER_TYPE_HOST_INTERFACE, "a Host Interface Adapter", Records::Nothing},
    {ADAPTER_TYPE_DP_IN, "a DP IN Adapter", Records::Nothing},
    {ADAPTER_TYPE_DP_OUT, "a DP OUT Adapter", Records::Nothing},
    {ADAPTER_TYPE_DP_OUT_AUX, "a DP OUT AUX Adapter", Records::Nothing},
    {ADAPTER_TYPE_PCIE_DOWN, "a PCIe Downstream Adapter", Records::PcieDown},
    {ADAPTER_TYPE_PCIE_UP, "a PCIe Upstream Adapter", Records::PcieUp},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, "a USB3 Gen X Downstream Adapter", Records::Usb3Down},
    {ADAPTER_TYPE_USB3_GEN_X_UP, "a USB3 Gen X Upstream Adapter", Records::Usb3Up},
    {ADAPTER_TYPE_USB3_GEN_T_DOWN, "a USB3 Gen T Downstream Adapter", Records::Nothing},
    {ADAPTER_TYPE_USB3_GEN_T_UP, "a USB3 Gen T Upstream Adapter", Records::Nothing},
};

CFormatInfo AdapterHeadingFormat()
{
    CFormatInfo format;
    format.m_FontWeight = kBoldFontWeight;
    return format;
}

void Record(Records records, std::uint8_t n, UpstreamNumbers& numbers)
{
    switch (records) {
    case Records::Lane:
        numbers.lowestLane = std::min(numbers.lowestLane, n);
        break;
    case Records::PcieUp:
        numbers.upstreamPcie = n;
        [[fallthrough]];
    case Records::PcieDown:
        numbers.lowestPcie = std::min(numbers.lowestPcie, n);
        break;
    case Records::Usb3Up:
        numbers.upstreamUsb3 = n;
        [[fallthrough]];
    case Records::Usb3Down:
        numbers.lowestUsb3 = std::min(numbers.lowestUsb3, n);
        break;
    case Records::Nothing:
        break;
    }
}

void JudgeAdapterType(std::uint8_t n, std::uint32_t type, UpstreamNumbers& numbers)
{
    const auto known = std::find_if(std::begin(kKnownTypes), std::end(kKnownTypes),
                                    [&](const KnownType& entry) { return entry.type == type; });
    if (known != std::end(kKnownTypes)) {
        Record(known->records, n, numbers);
        LogPass("Verified that Adapter %u's Adapter Type fields are valid for %s.", unsigned(n), known->name);
    } else if ((type >> 16) == kVendorProtocol) {
        LogPass("Verified that Adapter %u's Adapter Type fields are valid for a Vendor Specific Adapter.", unsigned(n));
    } else {
        LogRequirementFailure(REQ_ADAPTER_TYPE, "Adapter %u's Adpater Type fields are invalid.", unsigned(n));
    }
}

void VerifyAdapter(const CSafeString& rut, const AdapterListEntry& entry, unsigned maxAdapter, UpstreamNumbers& numbers)
{
    const unsigned n = entry.m_adapter;
    ConfigLog().Write(TEST_STATUS_PASS, AdapterHeadingFormat(), "\nVerifying Adapter %u of %u ...", n, maxAdapter);
    if (entry.m_type == ADAPTER_TYPE_DROM_UNUSED) {
        ConfigLog().Info("Skipping Adapter %u, as it is marked unused in DROM.", n);
        ConfigLog().Info("");
        return;
    }
    ConfigLog().Info("Reading Adapter Configuration Space...");
    std::uint32_t cs2 = 0;
    EUSB4EventCode code = kNoEvent;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), entry.m_adapter, "PORT", kAdpCs2, &cs2, &code, false);
    ConfigLog().Info("Verifying that UUT either returned a Read Response or a Notification Packet with Error Code ERR_ADDR...");
    if (code == ERR_ADDR) {
        LogPass("Verified that Adapter %u responded with ERR_ADDR.", n);
        return;
    }
    if (code != kNoEvent) {
        LogRequirementFailure(REQ_READ_ANSWERED, "UUT did not properly response to the Read Request to Adapter %u: %s", n,
                              CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
        return;
    }
    LogPass("Verified that UUT sent a Read Response.");
    std::uint32_t cs3 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), entry.m_adapter, "PORT", kAdpCs3, &cs3, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    const std::uint32_t type = cs2 & kAdapterTypeMask;
    ConfigLog().Info("Adapter %u: %s ...", n, common::HALAdapterTypeFormatString(entry.m_type, true));
    ConfigLog().Info("Adapter Number in Adapter Configuration Space: %u\nAdapter Type Sub-Type: %xh\nAdapter Type "
                     "Version: %xh\nAdapter Type Protocol: %xh",
                     (cs3 & kAdapterNumberMask) >> kAdapterNumberShift, type & 0xFF, (type >> 8) & 0xFF, type >> 16);
    JudgeAdapterType(entry.m_adapter, type, numbers);
    FlushOutput(true);
}

// One upstream protocol adapter against the lowest number of its kind.
struct UpstreamCheck
{
    const char* absent;
    const char* verifying;
    const char* passed;
    const char* failed;
    EUSB4_Assertions requirement;
};

constexpr UpstreamCheck kPcieCheck{
    "UUT does not have an Upstream PCIe Adapter. Skipping Upstream PCIe Adapter Verification...",
    "Verifying the Upstream PCIe Adapter on the UUT...",
    "Verified that the Upstream PCIe Adapter has the lowest Adapter Number of all PCIe Adapters (%u).",
    "The Upstream PCIe Adapter does not have the lowest Adapter Number of all PCIe Adapters.\nUpstream PCIe Adapter "
    "Number: %u\nLowest PCIe Adapter Number Found: %u",
    REQ_UPSTREAM_PCIE};
constexpr UpstreamCheck kUsb3Check{
    "UUT does not have an Upstream USB3 Gen X Adapter. Skipping USB3 Gen X Adapter Verification...",
    "Verifying the Upstream USB3 Gen X Adapter on the UUT...",
    "Verified that the Upstream USB3 Gen X Adapter has the lowest Adapter Number of all Gen X Adapters (%u).",
    "The Upstream USB3 Gen X Adapter does not have the lowest Adapter Number of all USB3 Gen X Adapters.\nUpstream "
    "USB3 Gen X Adapter Number: %u\nLowest USB3 Gen X Adapter Number Found: %u",
    REQ_UPSTREAM_USB3};

void VerifyUpstreamProtocol(const UpstreamCheck& check, std::uint8_t upstream, std::uint8_t lowest)
{
    if (upstream == kNone) {
        ConfigLog().Info(check.absent);
    } else {
        ConfigLog().Info(check.verifying);
        if (upstream == lowest)
            LogPass(check.passed, unsigned(upstream));
        else
            LogRequirementFailure(check.requirement, check.failed, unsigned(upstream), unsigned(lowest));
    }
    FlushOutput(true);
}

void VerifyUpstreamAdapters(unsigned upstream, const UpstreamNumbers& numbers)
{
    ConfigLog().Info("\nVerifying the Upstream USB4 Lane and Protocol Adapters on the UUT...");
    if (upstream == numbers.lowestLane)
        LogPass("Verified that the Upstream Adapter field in Router Configuration Space (%u) contains the value of the "
                "Lane Adapter with the lowest Adapter Number (%u).",
                upstream, unsigned(numbers.lowestLane));
    else
        LogRequirementFailure(REQ_UPSTREAM_LANE,
                              "The Upstream Adapter in Router Configuration Space does not contain the value of the "
                              "Lane Adapter with the lowest Adapter Number\nRouter Configuration Space's Upstream "
                              "Adapter: %u\nThe Lane Adapter with the lowest Adapter Number: %u",
                              upstream, unsigned(numbers.lowestLane));
    VerifyUpstreamProtocol(kPcieCheck, numbers.upstreamPcie, numbers.lowestPcie);
    VerifyUpstreamProtocol(kUsb3Check, numbers.upstreamUsb3, numbers.lowestUsb3);
}

void Run(TransportAnalyzerRun& run)
{
    StartTransportAnalyzer(run, AnalyzersManager::RECORDING_FILE_1_LANE, false);
    PrepareRouterUnderTest(run, false);
    const CSafeString& rut = run.rut;
    ConfigLog().Info("\nRetrieve RUT data...");
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", linkfields::ROUTER_CS_1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    const unsigned maxAdapter = linkfields::kMaxAdapter.get(cs1);
    const unsigned upstream = linkfields::kUpstreamAdapter.get(cs1);
    ConfigLog().Info("Max Adapter: %u \nUpstream Adapter: %u", maxAdapter, upstream);
    const auto start = static_cast<std::uint8_t>(maxAdapter);
    UpstreamNumbers numbers{start, start, start};
    for (const AdapterListEntry& entry : getAdapterList(rut.get(), false, false))
        VerifyAdapter(rut, entry, maxAdapter, numbers);

    if (run.setup == AN_HOST_DFP1)
        ConfigLog().Info("\nUUT is a Host Router, and thus does not have any Upstream Adapters. Skipping test...");
    else
        VerifyUpstreamAdapters(upstream, numbers);
    StopTransportAnalyzer(run);
}

} // namespace td_5_005

extern "C" bool TD_5_5_PortEnumerationTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunTransportAnalyzerTest("TD 5.005 Adapter Enumeration Test", td_5_005::kShortName, setupType, usage,
                                    &td_5_005::Run);
}
