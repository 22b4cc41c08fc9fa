// Adapter lists read live from bench routers: types from the adapters'
// registers, ERR_ADDR and DROM-unused markers, the filters built on the list,
// free protocol adapters by their HopID 8 path entry, and the USB3 Valid bit.
//
//   [Host]    lanes 1-4, host interface 5, USB3 down 6 and 7
//     1 |
//   [Device]  lanes 1-4 (3 marked unused in its DROM), no adapters 5 and 7
//             (ERR_ADDR), DP IN 6, USB3 up 8
#include "AccessBench.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "procedures/internal/LinkFields.h"

#include "benchsim/fabric/FabricSpec.h"

#include <string>
#include <vector>

using namespace linkfields;

namespace {

using Adapters = std::vector<std::uint8_t>;

constexpr std::uint8_t kAdapterListsHostInterface = 5;

fabric::RouterSpec DeviceSpec()
{
    fabric::RouterSpec device;
    device.adapters = {{6, fabric::regs::AdapterType::DpIn}, {8, fabric::regs::AdapterType::Usb3Up}};
    device.drom.content.unusedAdapters = {3};
    return device;
}

BenchBuilder AdapterListsBench(const fabric::RouterSpec& device = DeviceSpec())
{
    BenchBuilder builder;
    builder.host().withUsb3(6).withUsb3(7).device(0, 1, device);
    return builder;
}

std::vector<std::pair<unsigned, std::uint32_t>> Pairs(const std::vector<AdapterListEntry>& list)
{
    std::vector<std::pair<unsigned, std::uint32_t>> pairs;
    for (const AdapterListEntry& entry : list)
        pairs.emplace_back(entry.m_adapter, entry.m_type);
    return pairs;
}

class AdapterLists : public AccessBenchTest
{
protected:
    void SetUp() override { InitOn(AdapterListsBench()); }

    static std::uint32_t ProtocolCapabilityDword(const char* route, std::uint8_t adapter)
    {
        return ReadPort(route, adapter, CapabilityRegister(route, adapter, PROTOCOL_ADAPTER_CAPABILITY, 0));
    }
};

TEST_F(AdapterLists, TheListMarksAdaptersAnsweringErrAddrAndThoseTheDromMarksUnused)
{
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(kDeviceRoute), true, false);
    const std::vector<std::pair<unsigned, std::uint32_t>> expected = {
        {1, ADAPTER_TYPE_LANE},  {2, ADAPTER_TYPE_LANE}, {3, ADAPTER_TYPE_DROM_UNUSED},
        {4, ADAPTER_TYPE_LANE},  {5, ADAPTER_TYPE_ERR_ADDR_UNUSED}, {6, ADAPTER_TYPE_DP_IN},
        {7, ADAPTER_TYPE_ERR_ADDR_UNUSED}, {8, ADAPTER_TYPE_USB3_GEN_X_UP}};
    EXPECT_EQ(Pairs(list), expected) << "the adapter numbered Max Adapter is listed";
    EXPECT_TRUE(Logged("Getting list of all adapters on 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("Adapter 3 of 8: Adapter is marked unused in DROM."));
    EXPECT_TRUE(Logged("Adapter 5 of 8: Adapter returned ERR_ADDR, thus is unused."));
    EXPECT_TRUE(Logged("Adapter 6 of 8: DP IN Adapter"));
    EXPECT_TRUE(Logged("Adapter 8 of 8: ") && Logged("Upstream USB3 Gen X Adapter"));
    EXPECT_FALSE(Logged("Note:"));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(AdapterLists, KeepingDromUnusedAdaptersGivesTheirTypeWithANote)
{
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(kDeviceRoute), true, true);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[2].m_type, ADAPTER_TYPE_LANE);
    EXPECT_TRUE(Logged("Adapter 3 of 8: Lane Adapter"));
    EXPECT_TRUE(Logged("Note: Adapter 3 is marked unused in DROM."));
}

TEST_F(AdapterLists, WithoutTheLogFlagNothingIsWritten)
{
    EXPECT_EQ(getAdapterList(sv_wrapper(kDeviceRoute), false, false).size(), 8u);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(AdapterLists, ARouterWithoutAReadableDromIsListedByItsRegisters)
{
    BenchBuilder builder = AdapterListsBench();
    builder.fault("router.drom.ons");
    InitOn(builder);
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(kDeviceRoute), false, false);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[2].m_type, ADAPTER_TYPE_LANE);
    EXPECT_EQ(getUnusedAdapters(kDeviceRoute), (Adapters{5, 7}));
}

TEST_F(AdapterLists, UnusedAdaptersAreErrAddrThenDromUnused)
{
    EXPECT_EQ(getUnusedAdapters(kDeviceRoute), (Adapters{5, 7, 3}));
    EXPECT_TRUE(Entries().empty());
}

// The host router's host interface adapter stays usable when its DROM marks it unused.
TEST_F(AdapterLists, TheHostsHostInterfaceAdapterOutlivesItsDromMark)
{
    fabric::DromSpec drom;
    drom.content.unusedAdapters = {kAdapterListsHostInterface, 4};
    BenchBuilder builder;
    builder.host().drom(drom);
    InitOn(builder);
    const std::vector<AdapterListEntry> list = getAdapterList(sv_wrapper(kHostRoute), true, false);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4].m_type, ADAPTER_TYPE_HOST_INTERFACE);
    EXPECT_EQ(list[3].m_type, ADAPTER_TYPE_DROM_UNUSED);
    EXPECT_TRUE(Logged("Note: Adapter 5 is marked unused in DROM."));
    EXPECT_EQ(getHIAdapter(kHostRoute), kAdapterListsHostInterface);
    EXPECT_EQ(getUnusedAdapters(kHostRoute), (Adapters{4}));
}

TEST_F(AdapterLists, ARouterWithoutHostInterfaceAdapterThrows)
{
    EXPECT_EQ(getHIAdapter(kHostRoute), kAdapterListsHostInterface);
    EXPECT_EQ(ThrownText([] { getHIAdapter(kDeviceRoute); }),
              "Host Interface Adapter Was Not Found on 0 0 0 0 0 0 1");
}

// Lane adapters by set-up: hub DFP set-ups leave the router's upstream port out.
TEST_F(AdapterLists, PortFiltersBySetupType)
{
    struct Row
    {
        const char* name;
        SETUP_TYPE type;
        Adapters primaryDfp;
        Adapters dfpLanes;
    };
    const Row rows[] = {
        {"host DFP", AN_HOST_DFP1, {1, 3}, {1, 2, 4}},
        {"hub DFP", AN_HUB_DFP1, {3}, {4}},
    };
    for (const Row& row : rows) {
        Adapters out{99};
        getPrimaryDFPAdapters(row.type, kDeviceRoute, out, false);
        EXPECT_EQ(out, row.primaryDfp) << row.name;
        out = {99};
        getDFPLaneAdapters(row.type, kDeviceRoute, out, false);
        EXPECT_EQ(out, row.dfpLanes) << row.name;
    }
    // The DROM-unused lane 3 is lane 0 of its port for the primary-port filters.
    Adapters out{99};
    getPrimaryAdapters(kDeviceRoute, out, false);
    EXPECT_EQ(out, (Adapters{1, 3}));
    EXPECT_EQ(GetPrimaryAdapters(sv_wrapper(kDeviceRoute), false), (Adapters{3}));
}

TEST_F(AdapterLists, MultipleDfpsCountOnlyListedLaneAdapters)
{
    EXPECT_TRUE(isMultipleDFPs(kHostRoute, false));
    EXPECT_FALSE(isMultipleDFPs(kDeviceRoute, false)) << "port 3/4 is marked unused in the DROM";
    fabric::RouterSpec device = DeviceSpec();
    device.drom.content.unusedAdapters.clear();
    device.usb4Ports = 3;
    device.adapters.clear();
    InitOn(AdapterListsBench(device));
    EXPECT_TRUE(isMultipleDFPs(kDeviceRoute, false));
}

TEST_F(AdapterLists, ProtocolAdapterLookUps)
{
    std::uint8_t adapter = 0;
    EXPECT_TRUE(findExistingProtocolAdapter(CSafeString(kDeviceRoute), adapter));
    EXPECT_EQ(adapter, 6);
    EXPECT_EQ(getFirstAdapterNumber(CSafeString(kDeviceRoute), ADAPTER_TYPE_USB3_GEN_X_UP), 8);
    EXPECT_EQ(getFirstAdapterNumber(CSafeString(kDeviceRoute), ADAPTER_TYPE_PCIE_UP), -1);
    EXPECT_TRUE(isTunnelingProtocolSupported(kDeviceRoute, ADAPTER_TYPE_DP_IN));
    EXPECT_FALSE(isTunnelingProtocolSupported(kDeviceRoute, ADAPTER_TYPE_PCIE_UP));

    BenchBuilder builder;
    builder.host();
    InitOn(builder);
    adapter = 0;
    EXPECT_FALSE(findExistingProtocolAdapter(CSafeString(kHostRoute), adapter));
    EXPECT_EQ(adapter, 255);
}

TEST_F(AdapterLists, TypedListsClearTheirOutputButUsb3DownAppends)
{
    Adapters out{99};
    getDFPAdapters(kHostRoute, out, ADAPTER_TYPE_USB3_GEN_X_DOWN, false);
    EXPECT_EQ(out, (Adapters{6, 7}));
    unmovable_vector<std::uint8_t> usb3;
    usb3.push_back(99);
    getUSB3DownAdapters(CSafeString(kHostRoute), &usb3, false);
    EXPECT_EQ(static_cast<const Adapters&>(usb3), (Adapters{99, 6, 7}));
}

TEST_F(AdapterLists, AFreeProtocolAdapterHasNoValidHopId8Path)
{
    EXPECT_EQ(ThrownText([] {
                  std::uint8_t adapter = 0;
                  getRouterFreeProtocolAdapter(CSafeString(kHostRoute), ADAPTER_TYPE_ERR_ADDR_UNUSED, adapter);
              }),
              "Bad Port Type (ERR_ADDR) when trying to get Protocol Adapter.");
    EXPECT_TRUE(Entries().empty()) << "nothing is read for the marker type";

    constexpr std::uint16_t kHopId8 = 16;
    const Field valid = FlagAt(31);
    std::uint8_t adapter = 0;
    HALWriteDwordWithMaskToUSB4ConfigSpace(kHostRoute, 6, "PATH", kHopId8, valid.put(0, 1), valid.mask, false);
    getRouterFreeProtocolAdapter(CSafeString(kHostRoute), ADAPTER_TYPE_USB3_GEN_X_DOWN, adapter);
    EXPECT_EQ(adapter, 7);
    EXPECT_TRUE(Logged("Adapter 6 already configured, continue scan."));

    HALWriteDwordWithMaskToUSB4ConfigSpace(kHostRoute, 7, "PATH", kHopId8, valid.put(0, 1), valid.mask, false);
    EXPECT_EQ(ThrownText([&] {
                  getRouterFreeProtocolAdapter(CSafeString(kHostRoute), ADAPTER_TYPE_USB3_GEN_X_DOWN, adapter);
              }),
              "USB3 GEN X DOWN Adapter with valid bit = 0 was not found for 0 0 0 0 0 0 0");
}

TEST_F(AdapterLists, Usb3ValidChangesOnlyTheValidBit)
{
    const Field validBit = FlagAt(30);
    for (std::uint8_t valid : {1, 0}) {
        const std::uint32_t before = ProtocolCapabilityDword(kHostRoute, 6);
        setUSB3Valid(CSafeString(kHostRoute), valid);
        for (std::uint8_t adapter : {6, 7}) {
            const std::uint32_t after = ProtocolCapabilityDword(kHostRoute, adapter);
            EXPECT_EQ(validBit.get(after), valid) << int(adapter);
            if (adapter == 6) {
                EXPECT_EQ(after & ~validBit.mask, before & ~validBit.mask);
            }
        }
    }
    setUSB3Valid(CSafeString(kDeviceRoute), 1);
    EXPECT_TRUE(Logged("USB3 Downstream Adapters Not Found while trying to change USB3 valid."));
}

TEST_F(AdapterLists, ReadAllAdaptersSkipsErrAddr)
{
    m_state.SetVerbosity(Verbose);
    const std::optional<std::vector<std::uint32_t>> values = ReadAllAdapters(sv_wrapper(kDeviceRoute));
    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 6u);
    EXPECT_EQ(kAdapterType.get((*values)[4]), ADAPTER_TYPE_DP_IN);
    EXPECT_TRUE(Logged("Port 5 returned ERR_ADDR"));
}

} // namespace
