// The host PCIe tree behind a tunnelled link: the records of its functions,
// the tree below a port, the searches by identity and secondary bus reset,
// on the bench's PCI tree.
#include "PciBenchTree.h"

#include "fabrictests/setup/PCIeServices.h"

#include "benchsim/pci/PciTree.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"

namespace {

using namespace pcibench;

constexpr unsigned int kBridgeControlDword = 15;
constexpr unsigned int kSecondaryBusReset = 0x400000;

class PCIeDeviceTree : public PciTreeTest
{
protected:
    void SetUp() override { Install(SwitchBehindRootPort()); }

    unsigned int Read(unsigned int bus, unsigned int device, unsigned int function, unsigned int dword)
    {
        unsigned int value = 0;
        core::Core_ReadPciConfig32(bus, device, function, dword, &value);
        return value;
    }

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
};

TEST_F(PCIeDeviceTree, RecordsOfFunctions)
{
    const PCIEPort root;
    const PCIEPort endpoint = PCIeServices::newPCIePort(3, 0, 0, &root);
    EXPECT_EQ(endpoint.bus, 3);
    EXPECT_EQ(endpoint.portType, PCIE_PORT_ENDPOINT);
    EXPECT_EQ(endpoint.header[0], kEndpointId);
    EXPECT_EQ(endpoint.parent, &root);

    // A conventional function without a capability list cannot be recorded.
    EXPECT_THROW(PCIeServices::newPCIePort(0, 0, 0, &root), TEST_STATUS);
    EXPECT_EQ(StatusOf("Failure while creating new PCIe port."), TEST_STATUS_ERROR);

    PCIEPort copy = endpoint;
    EXPECT_TRUE(copy == endpoint);
    copy.header[1] ^= 1;
    EXPECT_FALSE(copy == endpoint);
}

// Every function on a bridge's buses is its child, level by level: the root
// port holds the whole switch, the upstream port the functions below it.
TEST_F(PCIeDeviceTree, MapsTheTreeBelowAPort)
{
    PCIEPort rootPort = PCIeServices::newPCIePort(0, 7, 0, nullptr);
    ASSERT_EQ(rootPort.portType, PCIE_PORT_ROOT_PORT);
    PCIeServices::mapPCIeDeviceTree(rootPort);

    ASSERT_EQ(rootPort.children.size(), 4u);
    const PCIEPort& upstream = rootPort.children[0];
    EXPECT_EQ(upstream.portType, PCIE_PORT_UPSTREAM);
    EXPECT_EQ(upstream.parent, &rootPort);
    EXPECT_EQ(rootPort.children[1].portType, PCIE_PORT_DOWNSTREAM);
    EXPECT_EQ(rootPort.children[3].portType, PCIE_PORT_ENDPOINT);
    ASSERT_EQ(upstream.children.size(), 3u);
    EXPECT_EQ(upstream.children[0].device, 1);
    EXPECT_EQ(upstream.children[1].device, 2);
    EXPECT_EQ(upstream.children[0].parent, &upstream);
    ASSERT_EQ(upstream.children[0].children.size(), 1u);
    EXPECT_EQ(upstream.children[0].children[0].portType, PCIE_PORT_ENDPOINT);
    EXPECT_EQ(upstream.children[0].children[0].parent, &upstream.children[0]);
    EXPECT_TRUE(upstream.children[1].children.empty()) << "nothing behind the second downstream port";
    EXPECT_FALSE(Logged("No PCIe ports found for mapping."));

    PCIEPort endpoint = upstream.children[0].children[0];
    PCIeServices::mapPCIeDeviceTree(endpoint);
    EXPECT_EQ(StatusOf("No PCIe ports found for mapping. BDF:3.0.0"), TEST_STATUS_WARNING);
}

TEST_F(PCIeDeviceTree, FindsPortsByIdentity)
{
    PCIEPort out;
    EXPECT_TRUE(PCIeServices::findPCIERootPort(kRootPortId, out));
    EXPECT_EQ(out.portType, PCIE_PORT_ROOT_PORT);
    EXPECT_EQ(out.device, 7);

    EXPECT_TRUE(PCIeServices::findPCIEUpstream(kUpstreamId, out));
    EXPECT_EQ(out.bus, 1);
    EXPECT_EQ(out.portType, PCIE_PORT_UPSTREAM);

    EXPECT_TRUE(PCIeServices::findPCIEUpstream(kRootPortId, out)) << "a root port counts as upstream";
    EXPECT_EQ(out.portType, PCIE_PORT_UPSTREAM);
    EXPECT_TRUE(Logged("\tFound Root Port!"));

    EXPECT_TRUE(PCIeServices::findPCIEEndPoint(kEndpointId, out));
    EXPECT_EQ(out.bus, 3);
    EXPECT_TRUE(Logged("\tFound Pcie EP."));
    EXPECT_FALSE(PCIeServices::findPCIEEndPoint(0xDEAD1234, out));

    PCIEPort first;
    EXPECT_TRUE(PCIeServices::findFirstPCIEUpstream(first));
    EXPECT_EQ(first.bus, 1);
}

TEST_F(PCIeDeviceTree, FindsDownstreamPortsBelowAParent)
{
    PCIEPort upstream;
    ASSERT_TRUE(PCIeServices::findPCIEUpstream(kUpstreamId, upstream));
    PCIEPort out;
    // Buses 2 up to, not including, 4.
    EXPECT_TRUE(PCIeServices::findPCIEDownstream(kDownstreamId, out, &upstream));
    EXPECT_EQ(out.bus, 2);
    EXPECT_EQ(out.device, 1);
    EXPECT_EQ(out.portType, PCIE_PORT_DOWNSTREAM);
    EXPECT_TRUE(Logged("Looking for PCIE Downstream Port that matches VID-PID:0x20011234:\n"));

    // A parent whose secondary and subordinate bus are equal scans nothing.
    PCIEPort lastPort;
    ASSERT_TRUE(PCIeServices::findPCIEDownstream(kDownstreamId, lastPort, nullptr));
    PCIEPort below = PCIeServices::newPCIePort(2, 1, 0, nullptr);
    EXPECT_FALSE(PCIeServices::findPCIEDownstream(kEndpointId, out, &below));
    PCIeServices::mapPCIeBusRange(below);
    EXPECT_EQ(below.children.size(), 1u) << "mapping scans that one bus";

    EXPECT_FALSE(PCIeServices::findPCIEDownstream(kUpstreamId, out, nullptr)) << "not a downstream port";
}

TEST_F(PCIeDeviceTree, FindsTheBridgeAboveAFunction)
{
    PCIEPort endpoint = PCIeServices::newPCIePort(3, 0, 0, nullptr);
    PCIEPort parent;
    parent.portType = 77;
    EXPECT_TRUE(PCIeServices::findPCIEPortParent(endpoint, parent));
    EXPECT_EQ(parent.bus, 2);
    EXPECT_EQ(parent.device, 1);
    EXPECT_EQ(parent.portType, 77u) << "only the address is set";
    endpoint.bus = 9;
    EXPECT_FALSE(PCIeServices::findPCIEPortParent(endpoint, parent));
}

// Nothing to recover: a root recorded with nothing below it that reads as it did. A root with
// ports below may read unchanged (an earlier reset left it at its defaults) and is recovered.
TEST_F(PCIeDeviceTree, RecoveringThrowsOnlyForAnUnchangedPortWithNothingBelowIt)
{
    const PCIEPort endpoint = PCIeServices::newPCIePort(3, 0, 0, nullptr);
    EXPECT_EQ(ThrownText([&] { PCIeServices::recoverPCIeDeviceTree(endpoint); }), "No PCIe ports found to recover.");

    PCIEPort rootPort = PCIeServices::newPCIePort(0, 7, 0, nullptr);
    PCIeServices::mapPCIeDeviceTree(rootPort);
    ASSERT_FALSE(rootPort.children.empty());
    EXPECT_EQ(ThrownText([&] { PCIeServices::recoverPCIeDeviceTree(rootPort); }), "") << "unchanged, ports below";
    // Memory space enabled since the record was made.
    ASSERT_EQ(core::Core_WritePciConfig32(0, 7, 0, 1, 0x2, 0x2), 1u);
    EXPECT_EQ(ThrownText([&] { PCIeServices::recoverPCIeDeviceTree(rootPort); }), "");
}

TEST_F(PCIeDeviceTree, SecondaryBusResetSetsAndClearsOnlyItsBit)
{
    const PCIEPort port = PCIeServices::newPCIePort(2, 1, 0, nullptr);
    const unsigned int before = Read(2, 1, 0, kBridgeControlDword);
    PCIeServices::enterSecondaryBusReset(port);
    EXPECT_EQ(Read(2, 1, 0, kBridgeControlDword), before | kSecondaryBusReset);
    PCIeServices::exitSecondaryBusReset(port);
    EXPECT_EQ(Read(2, 1, 0, kBridgeControlDword), before & ~kSecondaryBusReset);
}

TEST_F(PCIeDeviceTree, AFailedResetWriteThrowsWithItsMessageBothWays)
{
    PCIEPort absent;
    absent.bus = 9;
    for (const bool entering : {true, false}) {
        try {
            if (entering)
                PCIeServices::enterSecondaryBusReset(absent);
            else
                PCIeServices::exitSecondaryBusReset(absent);
            ADD_FAILURE() << "nothing thrown " << entering;
        } catch (const ZelRunTimeException& error) {
            EXPECT_STREQ(error.what(), "PCI Driver Failure");
        }
    }
    EXPECT_EQ(StatusOf("Failure while entering secondary bus reset."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("Failure while exiting secondary bus reset."), TEST_STATUS_ERROR);
}

TEST_F(PCIeDeviceTree, CapabilityIndexes)
{
    unsigned int index = 99;
    PCIeServices::getCapabilityIndexFromPCIeConfigSpace(9, 0, 0, 0x10, &index);
    EXPECT_EQ(index, 99u) << "no function there";
    PCIeServices::getCapabilityIndexFromPCIeConfigSpace(3, 0, 0, 0x10, &index);
    EXPECT_EQ(Read(3, 0, 0, index) & 0xFF, 0x10u);
    EXPECT_EQ(ThrownText([] {
                  unsigned int unused = 0;
                  PCIeServices::getCapabilityIndexFromPCIeConfigSpace(3, 0, 0, 0x09, &unused);
              }),
              "PCIe Capability Not Found.");
    EXPECT_EQ(ThrownText([] {
                  unsigned int unused = 0;
                  PCIeServices::getCapabilityIndexFromPCIeConfigSpace(0, 0, 0, 0x10, &unused);
              }),
              "No Capabilities Found.");
}

} // namespace
