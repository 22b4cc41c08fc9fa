// The DP fixture's arithmetic of rates, lanes and bandwidth, the texts of
// register field values, and the requirement rows the chapter cites.
#include "FabricTestsLog.h"

#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPTunneling.h"

#include <string>

namespace {

// Joins the parts of a table row with dots, so "10" and "1" give "10.1". It begins at index 1,
// leaving the first part out, and ends at the first null part or at the end of the array,
// whichever comes first.
std::string RequirementNumberOf(EUSB4_Assertions row)
{
    std::string number;
    const ZelAssertionNumbers& parts = USB4_ASSERTION_NUMBERS[row];
    for (std::size_t level = 1; level < std::size(parts.m_Parts) && parts.m_Parts[level] != nullptr; ++level)
        number += (number.empty() ? "" : ".") + std::string(parts.m_Parts[level]);
    return number;
}

class DPArithmetic : public LoggedTest
{
protected:
    // Made from a setup type alone. These tests call only its calculations and texts, so no bench
    // is installed.
    DPTunneling m_Dp{DC_HOST_DFP1_DPIN_01};
};

TEST_F(DPArithmetic, RatesLanesAndGranularities)
{
    EXPECT_EQ(m_Dp.getLinkRateGbps(RBR), 1.62);
    EXPECT_EQ(m_Dp.getLinkRateGbps(UHBR20), 20.0);
    EXPECT_EQ(m_Dp.getLaneCountInt(FourLanes), 4);
    EXPECT_EQ(m_Dp.getGranularityValue(GRANULARITY_0_25_GBPS), 0.25);
    EXPECT_EQ(m_Dp.getGranularityValue(GRANULARITY_1_GBPS), 1.0);
    EXPECT_EQ(std::string(m_Dp.getLinkRateString(HBR3)), "HBR3 (8.1 GHz)");
    EXPECT_EQ(std::string(m_Dp.getLaneCountString(TwoLanes)), "2 lanes");
    EXPECT_EQ(ThrownText([&] { m_Dp.getLinkRateGbps(static_cast<DPLinkRate>(7)); }),
              "getLinkRateString(): Invalid link rate passed in.");
    EXPECT_EQ(ThrownText([&] { m_Dp.getLaneCountInt(static_cast<DPLaneCount>(3)); }),
              "getLaneCountString(): Invalid lane count passed in.");
    EXPECT_EQ(ThrownText([&] { m_Dp.getGranularityValue(static_cast<Granularity>(3)); }),
              "getGranularityValue: Invalid Granularity passed in");
}

TEST_F(DPArithmetic, TheLinkBandwidthIsBoundedByTheTunnelsStandardBandwidths)
{
    // The rate, lanes and tunnel columns go in; the other three are the bandwidth that results and
    // the link configuration read back from it.
    struct Row
    {
        DPLinkRate rate;
        DPLaneCount lanes;
        double tunnel;
        double expected;
        DPLinkRate speed;
        DPLaneCount width;
    };
    // A link's bandwidth is lanes x rate x 0.8. HBR3 on four lanes gives 25.92, which fits a
    // tunnel of 36 but not one of 18, so it drops to 4 x 5.4 x 0.8 = 17.28. Two configurations can
    // give the same figure: 8.64 is HBR on four lanes and also HBR2 on two, and the lower rate
    // with more lanes is the one reported.
    const Row rows[] = {
        // 4 x 8.1 x 0.8 is not exactly 25.92 as a double: it is still HBR3 on four lanes.
        {HBR3, FourLanes, 36, 4 * 8.1 * 0.8, HBR3, FourLanes},
        {UHBR10, FourLanes, 36, 4 * 8.1 * 0.8, HBR3, FourLanes},
        {HBR3, FourLanes, 18, 17.28, HBR2, FourLanes},
        {HBR3, FourLanes, 9, 8.64, HBR, FourLanes},
        {HBR, TwoLanes, 36, 2 * 2.7 * 0.8, HBR, TwoLanes},
        // A bandwidth that is no standard one: the lowest configuration.
        {HBR3, FourLanes, 1, 0, RBR, OneLane},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tunnel);
        // The limit has to be set before the calculation, which compares the link's bandwidth with
        // it.
        m_Dp.m_maxTunnelingBandwidth = row.tunnel;
        m_Dp.calculateDPBandwidth(row.rate, row.lanes);
        EXPECT_DOUBLE_EQ(m_Dp.m_dpBandwidth, row.expected);
        EXPECT_EQ(m_Dp.getBandwidthSpeed(m_Dp.m_dpBandwidth), row.speed);
        EXPECT_EQ(m_Dp.getBandwidthLanes(m_Dp.m_dpBandwidth), row.width);
    }
    // Strictly below: 25.92 is itself a standard bandwidth, yet it is not returned for itself.
    EXPECT_EQ(m_Dp.getActualDPBandwidth(25.92), 17.28) << "the largest below it";
}

TEST_F(DPArithmetic, FieldValuesHaveTheirTexts)
{
    // The std::uint8_t argument selects the overload for raw register values, not the one for
    // DPLinkRate. That overload has a text for values without a rate, such as 9, and throws for
    // 16.
    EXPECT_EQ(std::string(m_Dp.getLinkRateString(std::uint8_t{2})), "HBR2 (5.4 GHz)");
    EXPECT_EQ(std::string(m_Dp.getLinkRateString(std::uint8_t{9})), "Reserved");
    EXPECT_EQ(ThrownText([&] { m_Dp.getLinkRateString(std::uint8_t{16}); }),
              "getLinkRateString(): Invalid link rate passed in.");
}

TEST_F(DPArithmetic, TheCitedRequirementsAreTheirRows)
{
    struct Row
    {
        EUSB4_Assertions row;
        const char* number;
    };
    // Each row ties an enumerator to the number its table entry spells out. An entry inserted or
    // moved in the table without its enumerator would show up here as a wrong number.
    const Row rows[] = {
        {REQ_DP_HOST_SUPPORT, "10.1"},
        {REQ_DP_PRODUCT_ADAPTERS, "10.4"},
        {REQ_DP_COMPLIANCE, "10.1.3.1"},
        {REQ_DP_DEFAULT_VALUES, "10.2.2.1"},
        {REQ_DP_COMMON_CAPABILITY, "10.4.2.1.5"},
        {REQ_DP_DEFAULTS_AFTER_TEARDOWN, "10.4.2.2.1"},
        {REQ_DP_TUNNEL_DPCD, "10.4.4.6.1"},
        {REQ_DP_MFDP_LANES, "10.4.5.1"},
        {REQ_DP_MFDP_DP_OUT, "10.4.5.1.3"},
        {REQ_DP_READ_DONE, "10.4.6.2.4"},
        {REQ_DP_UNPLUG_AT_SINK_COUNT_ZERO, "10.4.6.3.3"},
        {REQ_DP_PLUG_EVENT, "10.4.6.3.5"},
        {REQ_DP_MST_DP_IN, "10.5.2.1.6"},
        {REQ_DP_MST_DP_OUT, "10.5.2.4.5"},
        {REQ_DP_TUNNELING_SUPPORT_DPCD, "10.7.1.2"},
        {REQ_DP_DRIVER_BW_DPCD, "10.7.1.3"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RequirementNumberOf(row.row), row.number);
}

} // namespace
