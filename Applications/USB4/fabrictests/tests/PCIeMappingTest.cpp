// The router side of the PCIe services on a USB4 fabric: the PCIe mapping
// router operation, the router's PCIe device IDs, the LTSSM wait, and the VIF
// look-ups that read the router under test.
#include "HalBench.h"
#include "VifSamples.h"

#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabrictests/setup/PCIeServices.h"

#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/operator/OperatorRule.h"

namespace {

using namespace vifsample;

// [Host] with PCIe downstream adapters 8 and 9
//   1 |
// [Device] with product ID 0x15EA
BenchBuilder HostWithPcie()
{
    fabric::RouterSpec device;
    device.productId = 0x15EA;
    BenchBuilder builder;
    builder.host().withPcie(8).withPcie(9).device(0, 1, device);
    return builder;
}

class PCIeMapping : public HalTest
{
protected:
    PCIeMapping() { InitOn(HostWithPcie()); }
};

TEST_F(PCIeMapping, EachDownstreamAdapterHasItsEntry)
{
    // The router maps entry i to bus 2, device i + 1.
    const PCIEPort first = PCIeServices::getPCIeDownstreamEntry(8, kHostRoute);
    EXPECT_EQ(first.bus, 2);
    EXPECT_EQ(first.device, 1);
    EXPECT_EQ(first.function, 0);
    EXPECT_EQ(first.portType, PCIE_PORT_DOWNSTREAM);
    EXPECT_TRUE(Logged("\tEntry 1 of 2 DW0=0x10 DW1="));
    EXPECT_TRUE(Logged("\tEntry 2 of 2 DW0=0x12 DW1="));

    const PCIEPort second = PCIeServices::getPCIeDownstreamEntry(9, kHostRoute);
    EXPECT_EQ(second.bus, 2);
    EXPECT_EQ(second.device, 2);
}

TEST_F(PCIeMapping, AnAdapterOutsideTheMappingFailsTheRequirement)
{
    EXPECT_EQ(ThrownText([] { PCIeServices::getPCIeDownstreamEntry(3, kHostRoute); }),
              "Couldn't get PCIe Downstream Entry.");
    EXPECT_EQ(StatusOf("PCIe Downstream Adapter Not Found In Mapping."), TEST_STATUS_WARNING);
    EXPECT_EQ(StatusOf("USB4"), TEST_STATUS_FAIL) << "the mapping requirement";
    EXPECT_EQ(ThrownText([] { PCIeServices::getPCIeDownstreamEntry(255, kHostRoute); }),
              "Bad adapter number while looking for PCIe downstream entry [0 0 0 0 0 0 0] adapter 255");
}

TEST_F(PCIeMapping, RouterDeviceIds)
{
    EXPECT_EQ(PCIeServices::getRouterPCIEDeviceID(kDeviceRoute), 0x15EAu);
    EXPECT_EQ(PCIeServices::getRouterPCIEHostDeviceID(kDeviceRoute), 0x15EBu);
    EXPECT_EQ(PCIeServices::getRouterPCIEDeviceID(kHostRoute), 0xFFFFFFFFu) << "the bench's own host router";
    EXPECT_EQ(PCIeServices::getRouterPCIEHostDeviceID(kHostRoute), 0xFFFFFFFFu);
}

TEST_F(PCIeMapping, AnAdapterAlreadyInDetectIsReadOnce)
{
    // The PCIe adapter's capability is at dword 0x10 of its space.
    EXPECT_EQ(WaitForPcieRxDetect(kHostRoute, 8, 0x10), 0u);
    EXPECT_EQ(Count("0 0 0 0 0 0 0 adapter 8 LTSSM = "), 1u);
}

class PCIeMappingNotSupported : public HalTest
{
protected:
    PCIeMappingNotSupported() {}
};

TEST_F(PCIeMappingNotSupported, TheOperatorMayTypeTheFunction)
{
    InitOn(HostWithPcie().fault("router.operation.pcie_mapping_ons").operatorRules(
        {OperatorRule{.pattern = "PCIe Entry Mapping operation failed", .reply = OperatorReply::Quit}}));
    EXPECT_EQ(ThrownText([] { PCIeServices::getPCIeDownstreamEntry(8, kHostRoute); }), "No PCIe port selected.");
    EXPECT_EQ(StatusOf("Router Operation PCIe Mapping Failed To Execute."), TEST_STATUS_WARNING);

    InitOn(HostWithPcie().fault("router.operation.pcie_mapping_ons").operatorRules(
        {OperatorRule{.pattern = "PCIe Entry Mapping operation failed", .reply = OperatorReply::Yes},
         OperatorRule{.pattern = "Enter Bus:", .value = 5}, OperatorRule{.pattern = "Enter Device:", .value = 3},
         OperatorRule{.pattern = "Enter Function:", .value = 1}}));
    const PCIEPort typed = PCIeServices::getPCIeDownstreamEntry(8, kHostRoute);
    EXPECT_EQ(typed.bus, 5);
    EXPECT_EQ(typed.device, 3);
    EXPECT_EQ(typed.function, 1);
    EXPECT_EQ(typed.portType, PCIE_PORT_NONE);
}

// VIF look-ups that read the router under test: bits 3:0 of its ROUTER_CS_8
// name its VIF router (0 on the bench).
TEST_F(PCIeMapping, VifLookUpsOfTheRouterUnderTest)
{
    VifFiles files;
    const CVendorInfoFile& vif = files.Open(
        Product({VifRouter({VifField("USB4_PCIe_Switch_Device_ID", 0x15EF), VifField("USB4_PCIe_Switch_Vendor_ID", 0x8086)})},
                {VifField("USB4_PCIe_Switch_Vendor_ID", 0x8087)}) +
        Component({VifField("USB4_Router_Index", 0), VifField("USB4_Lane_0_Adapter", 1), VifField("USB4_Num_Retimers", 2)}) +
        Component({VifField("USB4_Router_Index", 0), VifField("USB4_Lane_0_Adapter", 3)}));

    EXPECT_EQ(getVIFProductNumericValue(kDeviceRoute, vif, "vif:USB4_PCIe_Switch_Vendor_ID", ~0ull), 0x8087u);
    EXPECT_EQ(getVIFProductNumericValue(kDeviceRoute, vif, "vif:USB4_PCIe_Switch_Vendor_ID", 0), 0x8086u);
    EXPECT_EQ(getVIFPortNumericValueForAdapter(kDeviceRoute, vif, "vif:USB4_Num_Retimers", 1), 2u);
    EXPECT_NE(ThrownText([&] { getVIFPortNumericValueForAdapter(kDeviceRoute, vif, "vif:USB4_Num_Retimers", 3); })
                  .find("VIF Field: vif:USB4_Num_Retimers was not found in file: "),
              std::string::npos);

    // The host's connected port is adapter 1, the lane 0 adapter of the first component.
    EXPECT_EQ(getVIFPortNumericValue(kHostRoute, vif, "vif:USB4_Num_Retimers", 0), 2u);

    PCIeServices services(AN_HOST_DFP1, const_cast<CVendorInfoFile*>(&vif));
    services.m_topologyId = kDeviceRoute;
    EXPECT_EQ(services.getDeviceVendorIDFromVIF(), 0x00008087u) << "the product has no switch device ID";
    EXPECT_EQ(StatusOf("Couldn't read vif:USB4_PCIe_Switch_Device_ID from VIF."), TEST_STATUS_ERROR);
}

} // namespace

namespace {

// The USB4 port components of a VIF router in the order of its lane 0
// adapters: the host's connected port (adapter 1, none passed over) is the
// router's first USB4 port component; components without USB4 take no place.
TEST_F(PCIeMapping, TheConnectedPortsComponentIsTakenByItsPlace)
{
    VifFiles files;
    const CVendorInfoFile& vif =
        files.Open(Product({VifRouter({})}, {}) +
                   Component({VifField("USB4_Supported", 1), VifField("USB4_Router_Index", 1), VifField("USB4_Num_Retimers", 7)}) +
                   Component({VifField("USB4_Supported", 0), VifField("USB4_Router_Index", 0), VifField("USB4_Num_Retimers", 6)}) +
                   Component({VifField("USB4_Supported", 1), VifField("USB4_Router_Index", 0), VifField("USB4_Num_Retimers", 3)}) +
                   Component({VifField("USB4_Supported", 1), VifField("USB4_Router_Index", 0), VifField("USB4_Num_Retimers", 4)}));
    EXPECT_EQ(getVIFNumericValueForConnectedRouterPort(kHostRoute, vif, 0, "vif:USB4_Num_Retimers"), 3u);
    EXPECT_EQ(getVIFNumericValueForConnectedRouterPort(kHostRoute, vif, 1, "vif:USB4_Num_Retimers"), 7u);
    EXPECT_EQ(ThrownText([&] { getVIFNumericValueForConnectedRouterPort(kHostRoute, vif, 0, "vif:USB4_Lane_0_Adapter"); }),
              "VIF Field: Unable to find field vif:USB4_Lane_0_Adapter for router index 0 port  1");
    EXPECT_EQ(ThrownText([&] { getVIFNumericValueForConnectedRouterPort(kHostRoute, vif, 2, "vif:USB4_Num_Retimers"); }),
              "VIF Field: Unable to find field vif:USB4_Num_Retimers for router index 2 port  1");
}

} // namespace
