// TD 13.2.001: enumerated by a TBT3 connection manager the device under test
// shows one or two USB4 ports (lane adapters in pairs) and at most one PCIe
// adapter of each direction; enumerated again by a USB4 connection manager it
// shows the lane and PCIe downstream adapters its VIF counts.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

#include <optional>

namespace {

constexpr EUSB4_Assertions REQ_TBT3_LANE_COUNT = USB4AssertionOf("13.3.1.1");
constexpr EUSB4_Assertions REQ_TBT3_PCIE_COUNT = USB4AssertionOf("13.3.1.2");
constexpr EUSB4_Assertions REQ_TBT3_LANE_PAIRS = USB4AssertionOf("13.3.1.3");
constexpr EUSB4_Assertions REQ_USB4_CM_COUNTS = USB4AssertionOf("13.3.1.4");
static_assert(REQ_TBT3_LANE_COUNT == 3039 && REQ_TBT3_PCIE_COUNT == 3040 && REQ_TBT3_LANE_PAIRS == 3041 &&
              REQ_USB4_CM_COUNTS == 3042);

struct AdapterCounts
{
    std::uint8_t lanes = 0;
    std::uint8_t pcieUp = 0;
    std::uint8_t pcieDown = 0;
};

AdapterCounts CountAdapters(const std::vector<AdapterListEntry>& adapters)
{
    AdapterCounts counts;
    for (const AdapterListEntry& entry : adapters) {
        if (entry.m_type == ADAPTER_TYPE_LANE)
            ++counts.lanes;
        else if (entry.m_type == ADAPTER_TYPE_PCIE_UP)
            ++counts.pcieUp;
        else if (entry.m_type == ADAPTER_TYPE_PCIE_DOWN)
            ++counts.pcieDown;
    }
    return counts;
}

// Each lane adapter is followed by its lane 1 adapter.
void CheckLanePairs(const std::vector<AdapterListEntry>& adapters)
{
    for (std::size_t i = 0; i + 1 < adapters.size(); ++i) {
        if (adapters[i].m_type != ADAPTER_TYPE_LANE)
            continue;
        const AdapterListEntry& next = adapters[++i];
        const unsigned number = next.m_adapter;
        if (next.m_type == ADAPTER_TYPE_LANE)
            Tbt3Passed("Verified that Lane Adapter %u is preceded by Lane Adapter %u.", number, number - 1);
        else
            Tbt3Failed(REQ_TBT3_LANE_PAIRS, "Adapter %u is not followed by another Lane Adapter (Adapter %u is %s)",
                       number - 1, number, common::HALAdapterTypeFormatString(next.m_type, true).get());
    }
}

void CheckTbt3View(const std::vector<AdapterListEntry>& adapters)
{
    ZelLogger& log = *CAppState::Log();
    const AdapterCounts counts = CountAdapters(adapters);
    log.Info("");
    log.Info("Verifying Exposed Adapters for TBT3 Connection Manager...");
    FlushOutput(true);
    if (counts.lanes == 2 || counts.lanes == 4)
        Tbt3Passed("Verified that UUT exposes %u Lane Adapters.", unsigned(counts.lanes));
    else
        Tbt3Failed(REQ_TBT3_LANE_COUNT,
                   "UUT does not expose the correct number of Lane Adapters (UUT exposes %u Lane Adapters).",
                   unsigned(counts.lanes));
    if (counts.pcieUp < 2)
        Tbt3Passed("Verified that UUT exposes %u PCIe Upstream Adapters.", unsigned(counts.pcieUp));
    else
        Tbt3Failed(REQ_TBT3_PCIE_COUNT, "UUT exposes too many PCIe Upstream Adapters (UUT exposes %u PCIe UP Adapters).",
                   unsigned(counts.pcieUp));
    if (counts.pcieDown < 2)
        Tbt3Passed("Verified that UUT exposes %u PCIe Downstream Adapters.", unsigned(counts.pcieDown));
    else
        Tbt3Failed(REQ_TBT3_PCIE_COUNT,
                   "UUT exposes too many PCIe Downstream Adapters (UUT exposes %u PCIe DN Adapters).",
                   unsigned(counts.pcieDown));
    CheckLanePairs(adapters);
}

// A missing VIF counts as one without either field.
std::optional<unsigned long> VifRouterValue(CVendorInfoFile* vif, std::uint64_t componentIndex, const char* field)
{
    if (vif == nullptr)
        return std::nullopt;
    return vif->DoGetNumericValue(field, vif->GetRouter(static_cast<std::uint8_t>(componentIndex)));
}

void CheckUsb4View(const std::vector<AdapterListEntry>& adapters, CVendorInfoFile* vif, std::uint64_t componentIndex)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info("Getting Port Information from VIF...");
    FlushOutput(true);
    const std::optional<unsigned long> lanes = VifRouterValue(vif, componentIndex, "vif:USB4_Num_Lane_Adapters");
    const std::optional<unsigned long> pcieDown = VifRouterValue(vif, componentIndex, "vif:USB4_Num_PCIe_DN_Adapters");
    if (!lanes) {
        log.Fail("Could not get Number of Lanes from VIF.");
        FlushOutput(true);
    }
    if (!pcieDown) {
        log.Fail("Could not get Number of Downstream PCIe Adapters from VIF.");
        FlushOutput(true);
    }
    if (!lanes || !pcieDown) {
        log.Write(TEST_STATUS_ABORT, "VIF Read Failed: Could not find required values in VIF");
        return;
    }
    const unsigned vifLanes = static_cast<std::uint8_t>(*lanes);
    const unsigned vifPcieDown = static_cast<std::uint8_t>(*pcieDown);
    log.Info("VIF Reports:\n\t%u Lane Adapters\n\t%u PCIe Downstream Adapters", vifLanes, vifPcieDown);
    FlushOutput(true);
    log.Info("");
    log.Info("Verifying that Adapters reported by USB4 CM matches VIF...");
    FlushOutput(true);
    const AdapterCounts counts = CountAdapters(adapters);
    if (counts.lanes == vifLanes)
        Tbt3Passed("Verified that %u Lane Adapters are exposed to USB4 CM.", vifLanes);
    else
        Tbt3Failed(REQ_USB4_CM_COUNTS, "VIF reports %u total Lane Adapters, while %u Lane Adapters are exposed to USB4 CM.",
                   vifLanes, unsigned(counts.lanes));
    if (counts.pcieDown == vifPcieDown)
        Tbt3Passed("Verified that %u PCIe Downstream Adapters are exposed to USB4 CM.", vifPcieDown);
    else
        Tbt3Failed(REQ_USB4_CM_COUNTS,
                   "VIF reports %u total PCIe Downstream Adapters, while %u PCIe Downstream Adapters are exposed to "
                   "USB4 CM.",
                   vifPcieDown, unsigned(counts.pcieDown));
}

} // namespace

extern "C" bool TD_13_2_001_TBT3AdapterEnumerationTest(CVendorInfoFile* vif, std::uint64_t componentIndex)
{
    return RunTbt3Test("TD 13.2.001 TBT3 Adapter Enumeration Test (Hubs and Peripherals Only)", [&] {
        ZelLogger& log = *CAppState::Log();
        testInit(0);
        const std::string underTbt3 = EnumerateSecondRouter(USB4_VERSION_TBT3);
        LogTbt3PartHeading("Starting Part 1 - TBT3 Connection Manager");
        FlushOutput(true);
        CheckTbt3View(getAdapterList(underTbt3, true, false));

        LogTbt3PartHeading("Starting Part 2 - USB4 Connection Manager");
        FlushOutput(true);
        const std::string underUsb4 = EnumerateSecondRouter(USB4_VERSION_1_0);
        log.Info("");
        CheckUsb4View(getAdapterList(underUsb4, true, false), vif, componentIndex);
        FlushOutput(true);
    });
}
