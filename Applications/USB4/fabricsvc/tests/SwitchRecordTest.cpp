#include "fabricsvc/topology/SwitchRecord.h"

#include "FabricTestSupport.h"

#include <array>

namespace {

using switchreport::Report;
using switchreport::PutLittleEndian;
using switchreport::TwoHopRouter;

TEST(SwitchRecordTest, ReportFieldsLandInTheRecord)
{
    const Report report = TwoHopRouter();
    ASSERT_TRUE(USB4_SWITCH::SwitchReportValid(report.data(), report.size()));
    const auto record = USB4_SWITCH::FromSwitchReport(report.data(), report.size());
    EXPECT_EQ(record->routeString, RouteString(1, 3, 0, 0, 0, 0, 0));
    EXPECT_EQ(record->depth, 2);
    EXPECT_EQ(record->index, 2);
    EXPECT_EQ(record->maxPort, 3);
    EXPECT_EQ(record->upstreamPort, 1);
    EXPECT_EQ(record->nullPortsNum, 2);
    EXPECT_EQ(record->firstNullPort, 1);
    ASSERT_NE(record->connectedSwitches, nullptr);
    EXPECT_EQ(record->connectedSwitches[0], nullptr);
    EXPECT_EQ(record->connectedSwitches[1], nullptr);

    USB4_SWITCH_PORT const& lane = record->ports[2];
    EXPECT_EQ(lane.adapterType, 1u);
    EXPECT_EQ(lane.connectedSwitchIndex, 255);
    EXPECT_STREQ(LinkTypeStr(lane.linkType), "LOOP LINK");
    EXPECT_EQ(lane.oppositePort, 1);
    EXPECT_EQ(lane.pcieDownstreamPort, 7);
    EXPECT_EQ(lane.linkFlag15, 1);
    EXPECT_EQ(lane.linkFlag11, 1);
    EXPECT_STREQ(LinkModeStr(lane.linkMode), "DUAL MODE");
    EXPECT_EQ(record->ports[1].connectedSwitchIndex, 5);
    EXPECT_EQ(record->ports[3].adapterType, 0x100101u);
    EXPECT_STREQ(LinkModeStr(record->ports[3].linkMode), "SINGLE MODE");
    EXPECT_STREQ(LinkModeStr(2), "UNKNOWN LINK MODE");
}

TEST(SwitchRecordTest, RouterWithoutLaneAdaptersHasNoConnectionTable)
{
    Report report{};
    PutLittleEndian(report, 8, 1u);
    const auto record = USB4_SWITCH::FromSwitchReport(report.data(), report.size());
    EXPECT_EQ(record->nullPortsNum, 0);
    EXPECT_EQ(record->firstNullPort, 0);
    EXPECT_EQ(record->connectedSwitches, nullptr);
}

TEST(SwitchRecordTest, ShortReportIsRefused)
{
    const Report report = TwoHopRouter();
    EXPECT_EQ(ThrownText([&] { USB4_SWITCH::FromSwitchReport(report.data(), 100); }),
              "Switch report of 100 bytes is too short (a switch report has 212 bytes).");
}

} // namespace
