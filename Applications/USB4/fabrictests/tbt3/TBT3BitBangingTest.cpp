// TD 13.2.006: below a known-good TBT3 router, the product's flash answers
// through the bit-banging interface of Vendor Specific Capability 1; the TBT3
// DROM read through it has both sections, an entry for each lane and PCIe
// adapter, the router's UUID and the VIF's TBT3 vendor ID; and three fixed
// flash locations hold their values.
#include "fabrictests/tbt3/BitBanging.h"
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

#include <optional>

namespace {

constexpr EUSB4_Assertions REQ_BIT_BANGING_INTERFACE = USB4AssertionOf("13.4.2.1");
constexpr EUSB4_Assertions REQ_FLASH_75H = USB4AssertionOf("13.4.2.2");
constexpr EUSB4_Assertions REQ_FLASH_148H = USB4AssertionOf("13.4.2.3");
constexpr EUSB4_Assertions REQ_FLASH_1A4H = USB4AssertionOf("13.4.2.4");
constexpr EUSB4_Assertions REQ_TBT3_VENDOR_ID = USB4AssertionOf("TBT3.6.1");

constexpr std::uint16_t ROUTER_CS_7 = 7;
constexpr std::uint16_t kFlashAddress0Ah = 0x0A;

// ROUTER_CS_7 holds the UUID's upper half, ROUTER_CS_8 its lower one.
std::uint64_t ReadRouterUuid(const std::string& route)
{
    unsigned long qword = 0;
    HALReadQwordFromUSB4ConfigurationSpace(route.c_str(), 0, "DEVICE", ROUTER_CS_7, &qword);
    return (std::uint64_t(qword) << 32) | (std::uint64_t(qword) >> 32);
}

// A null VIF counts as one without the field.
std::optional<unsigned long> VifTbt3VendorId(CVendorInfoFile* vif, std::uint64_t componentIndex)
{
    if (vif == nullptr)
        return std::nullopt;
    return vif->DoGetNumericValue("vif:USB4_TBT3_VID", vif->GetRouter(static_cast<std::uint8_t>(componentIndex)));
}

void CheckDromSections(const Tbt3DromImage& drom, std::uint64_t routerUuid, CVendorInfoFile* vif,
                       std::uint64_t componentIndex)
{
    ZelLogger& log = *CAppState::Log();
    if (drom.uuid == 0) {
        log.Fail("DROM does not contain a TBT3 Identification Section.");
    } else {
        Tbt3Passed("Verified that DROM contains a TBT3 Identification Section");
        if (drom.uuid == routerUuid)
            Tbt3Passed("Verified that Router UUID and TBT3 DROM UUID Match (0x%016llX)", (unsigned long long)routerUuid);
        else
            log.Fail("Router UUID and DROM UUID do not match (0x%016llX != 0x%016llX)", (unsigned long long)routerUuid,
                     (unsigned long long)drom.uuid);
    }
    FlushOutput(true);

    if (drom.vendorId == 0) {
        log.Fail("DROM does not contain a TBT3 Header Section.");
        FlushOutput(true);
        return;
    }
    Tbt3Passed("Verified that DROM contains a TBT3 Header Section.");
    const std::optional<unsigned long> vifVendor = VifTbt3VendorId(vif, componentIndex);
    if (!vifVendor)
        log.Fail("Could not get TBT3 VID from VIF.");
    else if (*vifVendor == drom.vendorId)
        Tbt3Passed("Verified that the TBT3 VID from DROM matches the TBT3 VID from VIF (0x%04X)", unsigned(drom.vendorId));
    else
        Tbt3Failed(REQ_TBT3_VENDOR_ID, "The TBT3 VID from DROM does not match the TBT3 VID from VIF (0x%04X != 0x%04X)",
                   unsigned(drom.vendorId), unsigned(*vifVendor));
    FlushOutput(true);
}

void CheckDromAdapterEntries(const CBitBanging& flash, const std::string& route)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    const std::vector<AdapterListEntry> adapters = getAdapterList(route, true, false);
    log.Info("");
    bool upstreamFound = false;
    for (const AdapterListEntry& entry : adapters) {
        const unsigned adapter = entry.m_adapter;
        switch (entry.m_type) {
        case ADAPTER_TYPE_LANE:
            if (flash.isLaneAdapterInDROM(entry.m_adapter))
                Tbt3Passed("Verified that DROM contains a TBT3 Lane Adapter Entry for Lane Adapter %u.", adapter);
            else
                log.Fail("DROM does not contain a TBT3 Lane Adapter Entry for Lane Adapter %u.", adapter);
            break;
        case ADAPTER_TYPE_PCIE_UP:
            if (flash.isPCIeUpAdapterInDROM(entry.m_adapter)) {
                Tbt3Passed("Verified that DROM contains a TBT3 PCIe Upstream Adapter Entry for PCIe Upstream Adapter %u.",
                           adapter);
                upstreamFound = true;
            }
            break;
        case ADAPTER_TYPE_PCIE_DOWN:
            if (flash.isPCIeDownAdapterInDROM(entry.m_adapter))
                Tbt3Passed(
                    "Verified that DROM contains a TBT3 PCIe Downstream Adapter Entry for PCIe Downstream Adapter %u.",
                    adapter);
            else
                log.Fail("DROM does not contain a TBT3 PCIe Downstream Adapter Entry for PCIe Downstream Adapter %u.",
                         adapter);
            break;
        default:
            break;
        }
        FlushOutput(true);
    }
    if (!upstreamFound) {
        log.Fail("DROM does not contain a PCIe Upstream Adapter Entry for its corresponding PCIe Upstream Adapter.");
        FlushOutput(true);
    }
}

struct FixedFlashValue
{
    std::uint16_t address;
    bool dword; // two words, else the low byte of one
    std::uint32_t expected;
    const char* passed;
    const char* failed;
    EUSB4_Assertions requirement;
};
constexpr FixedFlashValue kFixedFlashValues[] = {
    {0x75, true, 0x80, "Verified that Addresses [78h:75h] returns %08xh", "Addresses [78h:75h] returns %08xh (Expected %08xh)",
     REQ_FLASH_75H},
    {0x148, false, 0x01, "Verified that Address 0148h returns %02xh", "Address 0148h returns %02xh (Expected %02xh)",
     REQ_FLASH_148H},
    {0x1A4, true, 0x111, "Verified that Addresses [1A7h:1A4h] returns %08xh",
     "Addresses [1A7h:1A4h] returns %08xh (Expected %08xh)", REQ_FLASH_1A4H},
};

void CheckFixedFlashValues(CBitBanging& flash)
{
    for (const FixedFlashValue& row : kFixedFlashValues) {
        std::uint32_t value = flash.readFlashMemory(row.address);
        value = row.dword ? value | (std::uint32_t(flash.readFlashMemory(static_cast<std::uint16_t>(row.address + 2))) << 16)
                          : value & 0xFF;
        if (value == row.expected)
            Tbt3Passed(row.passed, value);
        else
            Tbt3Failed(row.requirement, row.failed, value, row.expected);
    }
    std::uint16_t word = 0;
    try {
        word = flash.readFlashMemory(kFlashAddress0Ah);
    } catch (...) {
        Tbt3Failed(REQ_BIT_BANGING_INTERFACE, "UUT failed to read Address 0Ah.");
        throw;
    }
    Tbt3Passed("Verified that UUT sent a response to a read at Address 0Ah (Got %02xh).", unsigned(word & 0xFF));
}

} // namespace

extern "C" bool TD_13_2_006_TBT3BitBangingTest(CVendorInfoFile* vif, std::uint64_t componentIndex)
{
    return RunTbt3Test("TD 13.2.006 TBT3 Bit Banging Test (Hubs and Devices Only)", [&] {
        ZelLogger& log = *CAppState::Log();
        testInit(0);
        resetRUT(AN_HUB_DFP1, RESET_HOST_PORTS);
        HALClearAndAckRxRing();
        CSafeString host;
        CSafeString uutRoute;
        EnumerateTbt3Setup(AN_HUB_DFP1, host, uutRoute);
        const std::string uut = uutRoute.get();
        const std::uint64_t routerUuid = ReadRouterUuid(uut);
        log.Info("");
        log.Info("Router UUID: 0x%016llX", (unsigned long long)routerUuid);

        CBitBanging flash(uut);
        LogTbt3PartHeading("Verifying Part 1 - DROM Read");
        flash.readDROM();
        log.Info("");
        flash.printDROM();
        log.Info("");
        CheckDromSections(flash.drom(), routerUuid, vif, componentIndex);
        CheckDromAdapterEntries(flash, uut);

        LogTbt3PartHeading("Verifying Part 2 - Specified Read Returns");
        CheckFixedFlashValues(flash);
    });
}
