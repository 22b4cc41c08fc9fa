// TD 8.017's census of a router's adapters and the buffer allocation
// parameters it makes mandatory.
#include <gtest/gtest.h>

#include "fabrictests/routerops/BufferAllocationCensus.h"

namespace {

using routerops::BufferParameterSet;

// One router's adapter list and the parameters it must make mandatory. An empty set in the last
// field means that none is.
struct CensusCase {
    const char* name;
    std::vector<EUSB4AdapterType> types;
    bool host;
    // baMaxUSB3GenX, baMinDPaux, baMinDPmain, baMaxPCIe, baMaxHI, baMaxUSB3GenT
    BufferParameterSet mandatory;
};

// Numbers the adapters from 1 in list order, so {lane, lane, DP OUT AUX} becomes adapters 1, 2 and
// 3.
std::vector<AdapterListEntry> CensusAdapters(const std::vector<EUSB4AdapterType>& types)
{
    std::vector<AdapterListEntry> adapters;
    std::uint8_t number = 1;
    for (const EUSB4AdapterType type : types)
        adapters.push_back({number++, type});
    return adapters;
}

TEST(BufferAllocationCensusTest, TheAdaptersMakeTheirParametersMandatory)
{
    const auto lane = ADAPTER_TYPE_LANE;
    // Most rows add one adapter type to a single port, so the parameter it brings stands out. The
    // last row shows the port rule at its edge: three lane adapters are one pair and a half, yet
    // they count as more than one port, which makes both DP parameters mandatory without any DP
    // adapter.
    const CensusCase cases[] = {
        {"a device with one port and nothing else needs none", {lane, lane}, false, {}},
        {"an empty list needs none", {}, false, {}},
        {"a DP OUT AUX adapter counts as DP OUT", {lane, lane, ADAPTER_TYPE_DP_OUT_AUX}, false,
         {false, true, true, false, false, false}},
        {"a DP IN adapter needs only baMinDPaux", {lane, lane, ADAPTER_TYPE_DP_IN}, false,
         {false, true, false, false, false, false}},
        {"a host with two ports needs both DP parameters and baMaxHI", {lane, lane, lane, lane,
         ADAPTER_TYPE_HOST_INTERFACE}, true, {false, true, true, false, true, false}},
        {"PCIe up or down", {lane, lane, ADAPTER_TYPE_PCIE_UP}, false, {false, false, false, true, false, false}},
        {"USB3 Gen X", {lane, lane, ADAPTER_TYPE_USB3_GEN_X_DOWN}, false, {true, false, false, false, false, false}},
        {"USB3 Gen T", {lane, lane, ADAPTER_TYPE_USB3_GEN_T_UP}, false, {false, false, false, false, false, true}},
        {"unusable adapters count for nothing", {lane, lane, ADAPTER_TYPE_ERR_ADDR_UNUSED, ADAPTER_TYPE_DROM_UNUSED},
         false, {}},
        {"more than two lane adapters count as more than one port", {lane, lane, lane}, false,
         {false, true, true, false, false, false}},
    };
    for (const CensusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const routerops::AdapterCensus census = routerops::TakeCensus(CensusAdapters(c.types));
        // Whether the router is a host is passed beside the census, and the whole set is compared,
        // so a parameter that is mandatory without reason fails the row as well as a missing one.
        EXPECT_EQ(routerops::MandatoryParameters(census, c.host), c.mandatory);
    }
}

TEST(BufferAllocationCensusTest, PortsAreLaneAdapterPairs)
{
    const routerops::AdapterCensus census =
        routerops::TakeCensus(CensusAdapters({ADAPTER_TYPE_LANE, ADAPTER_TYPE_LANE, ADAPTER_TYPE_LANE, ADAPTER_TYPE_LANE,
                                        ADAPTER_TYPE_DP_OUT, ADAPTER_TYPE_DP_OUT}));
    // Four lane adapters make 4 / 2 = 2 ports.
    EXPECT_EQ(census.usb4Ports(), 2u);
    EXPECT_TRUE(census.severalUsb4Ports());
    // DP OUT adapters are counted singly, not in pairs: two adapters give 2.
    EXPECT_EQ(census.dpOut, 2);
}

} // namespace
