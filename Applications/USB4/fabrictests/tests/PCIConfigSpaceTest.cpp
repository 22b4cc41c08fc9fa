// Registers inside the capabilities of the host's PCI functions, on the
// bench's PCI tree.
#include "PciBenchTree.h"

#include "fabrictests/procedures/PCIConfigSpace.h"

#include "fabricsvc/pci/PciCore.h"

namespace {

using namespace pcibench;

constexpr unsigned int kMsiCapabilityId = 0x05;
constexpr unsigned int kVendorSpecificId = 0x09;
// The PCI Express capability: dword 0 flags (device/port type 23:20), dword 2 device control and status.
constexpr unsigned int kExpressFlagsDword = 0;
constexpr unsigned int kDeviceControlDword = 2;
constexpr unsigned int kPortTypeShift = 20;

class PCIConfigSpace : public PciTreeTest
{
protected:
    void SetUp() override { Install(SwitchBehindRootPort()); }
};

unsigned int PortType(unsigned int flags) { return (flags >> kPortTypeShift) & 0xF; }

TEST_F(PCIConfigSpace, ReadsTheExpressCapability)
{
    unsigned int flags = 0;
    getPCIeCapability(3, 0, 0, kExpressFlagsDword, &flags);
    EXPECT_EQ(PortType(flags), 0u) << "an endpoint";
    getPCIeCapability(2, 1, 0, kExpressFlagsDword, &flags);
    EXPECT_EQ(PortType(flags), 6u) << "a downstream port";

    unsigned int untouched = 0x5A5A5A5A;
    getPCIeCapability(9, 0, 0, kExpressFlagsDword, &untouched);
    EXPECT_EQ(untouched, 0x5A5A5A5Au) << "no function there";
}

TEST_F(PCIConfigSpace, AFunctionWithoutACapabilityListThrowsTheAbortStatus)
{
    unsigned int value = 7;
    EXPECT_THROW(getPCIeCapability(0, 0, 0, 0, &value), TEST_STATUS);
    EXPECT_EQ(StatusOf("No Capabilities Found."), TEST_STATUS_WARNING);
    try {
        isPCIeCapabilityExist(0, 0, 0, kMsiCapabilityId, false);
        ADD_FAILURE() << "nothing thrown";
    } catch (TEST_STATUS status) {
        EXPECT_EQ(status, TEST_STATUS_ABORT);
    }
}

TEST_F(PCIConfigSpace, FindsCapabilitiesInEitherList)
{
    EXPECT_TRUE(isPCIeCapabilityExist(3, 0, 0, kMsiCapabilityId, false));
    EXPECT_TRUE(isPCIeCapabilityExist(3, 0, 0, PCI_EXPRESS_CAPABILITY_ID, false));
    EXPECT_FALSE(isPCIeCapabilityExist(3, 0, 0, kVendorSpecificId, false));
    EXPECT_FALSE(isPCIeCapabilityExist(3, 0, 0, 1, true)) << "the extended list is empty";

    unsigned int value = 0;
    EXPECT_THROW(getCapabilityFromPCIeConfigSpace(3, 0, 0, kVendorSpecificId, 0, false, &value), TEST_STATUS);
    EXPECT_EQ(StatusOf("PCIe Capability was not Found."), TEST_STATUS_WARNING);
}

TEST_F(PCIConfigSpace, WritesOnlyTheMaskedBits)
{
    unsigned int before = 0;
    getCapabilityFromPCIeConfigSpace(3, 0, 0, PCI_EXPRESS_CAPABILITY_ID, kDeviceControlDword, false, &before);
    // Relaxed ordering (bit 4) off, Max Payload Size (7:5) to 256 bytes.
    setCapabilityFromPCIeConfigSpace(3, 0, 0, PCI_EXPRESS_CAPABILITY_ID, kDeviceControlDword, false, 0x20, 0xF0);
    unsigned int after = 0;
    getCapabilityFromPCIeConfigSpace(3, 0, 0, PCI_EXPRESS_CAPABILITY_ID, kDeviceControlDword, false, &after);
    EXPECT_EQ(after & 0xF0, 0x20u);
    EXPECT_EQ(after & ~0xF0u, before & ~0xF0u);
}

} // namespace
