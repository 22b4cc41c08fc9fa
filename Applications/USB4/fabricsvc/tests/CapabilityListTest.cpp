// Capability lists of bench routers and adapters, the lane state, the first
// lane of a port and register sets.
#include "CmFixture.h"

#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"

#include <map>

namespace {

namespace model = fabric::model;

// Each test gets this bench from the constructor, before its body runs. The layout decides the
// expected values: adapter 3 has the device behind it and is in CL0, adapter 1 has no partner and
// stays in CLd, and adapter 8 is a protocol adapter without a lane.
class Capabilities : public CmTest
{
protected:
    //   [Host]  DP IN 8 (Max Adapter 8)
    //     3 |
    //   [Device 0 0 0 0 0 0 3]  TBT3
    Capabilities() { InitOn(BenchBuilder().host().withDpIn(8).device(0, 3).tbt3()); }
};

TEST_F(Capabilities, AListIsWalkedRecordByRecordAndWalksAccumulate)
{
    ConfigurationSpaceAccess access;
    EXPECT_TRUE(access.getCapabilities(kHostText, 1, "PORT", 0).empty()) << "start 0 is an empty list";
    // The returned reference shows the list as this call left it, so its records are checked
    // before the next walk on the same object adds to it.
    const unmovable_vector<USB4_CAPABILITY>& lane = access.getCapabilities(kHostText, 1, "PORT", model::kLaneCapability);
    ASSERT_EQ(lane.size(), 3u);
    EXPECT_EQ(lane[0].capabilityId, LANE_CAPABILITY);
    EXPECT_EQ(lane[0].adapterState, ADAPTER_STATE_CLD);
    EXPECT_EQ(lane[1].capabilityId, TMU_CAPABILITY);
    // A TMU record has neither a lane state nor a vendor header. Its fields hold 255 and
    // 0xDEADBEEF instead of 0, because 0 can be a real header value, as in the router's vendor
    // record below.
    EXPECT_EQ(lane[1].adapterState, 255);
    EXPECT_EQ(lane[1].vsecHeader, 0xDEADBEEFu);
    EXPECT_EQ(lane[2].capabilityId, USB4_PORT_CAPABILITY);
    EXPECT_EQ(access.getTMUCapabilityIndex(), 1u);
    // The second walk appends its three records to the first three. The TMU capability now stands
    // at indexes 1 and 4, and the lookup still returns the lower one.
    EXPECT_EQ(access.getCapabilities(kHostText, 1, "PORT", model::kLaneCapability).size(), 6u);
    EXPECT_EQ(access.getTMUCapabilityIndex(), 1u) << "the first of two";
    EXPECT_TRUE(access.verifyVSECCapabilityOrder());

    // A second object is needed because lists accumulate. On the first one the six port records
    // would come first, and router[1] would be the port's TMU record.
    ConfigurationSpaceAccess tbt3;
    const auto& router = tbt3.getCapabilities("0 0 0 0 0 0 3", 0, "DEVICE", model::kRouterTmuCapability);
    ASSERT_EQ(router.size(), 2u);
    EXPECT_EQ(router[1].capabilityId, VENDOR_SPECIFIC_CAPABILITY);
    EXPECT_TRUE(router[1].extendedVsec);
    EXPECT_EQ(router[1].vsecId, 6);
    EXPECT_EQ(router[1].vsecLength, model::Vsec6Dwords(fabric::RouterSpec{}.usb4Ports));
    EXPECT_EQ(router[1].vsecHeader, 0u);
    EXPECT_TRUE(tbt3.verifyVSECCapabilityOrder());
    // An object that has walked nothing has no index to give. The result tests false, so a caller
    // must check it before using it as an index.
    EXPECT_FALSE(ConfigurationSpaceAccess().getCapabilityIndex(TMU_CAPABILITY));

    tbt3.printCapabilities(router);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"\nCapability List:", "Cap 0:  TMU Capability  offset 0x40",
                                                 "Cap 1:  Vendor Capability  offset 0x60",
                                                 "\tVSEC_ID = 6  VSECHeader=0x0", "\n"}));
}

TEST_F(Capabilities, OneCapabilityIsFoundOrItsAbsenceThrown)
{
    USB4_CAPABILITY found;
    // The start offset must lie at or before the wanted record, since the search follows the list
    // from there: it begins at the TMU capability and stops at the vendor one behind it.
    ConfigurationSpaceAccess::getCapability("0 0 0 0 0 0 3", 0, "DEVICE", found, model::kRouterTmuCapability,
                                            VENDOR_SPECIFIC_CAPABILITY, false);
    EXPECT_EQ(found.offset, model::kRouterVsec6Capability);
    EXPECT_TRUE(found.extendedVsec);
    ConfigurationSpaceAccess::getCapability(kHostText, 3, "PORT", found, model::kLaneCapability, USB4_PORT_CAPABILITY,
                                            false);
    EXPECT_EQ(found.offset, model::kUsb4PortCapability);
    // Adapter 2 is the second lane of its port, and the port capability sits with the first lane,
    // so the walk ends without a match and throws.
    EXPECT_EQ(ThrownText([&] {
                  ConfigurationSpaceAccess::getCapability(kHostText, 2, "PORT", found, model::kLaneCapability,
                                                          USB4_PORT_CAPABILITY, false);
              }),
              "Unable to find USB4 Port Capability (6): route 0 0 0 0 0 0 0, cs PORT, port 2 ");
    // Start 0 gives an empty list, which fails with the same message as a list that lacks the
    // capability.
    EXPECT_EQ(ThrownText([&] {
                  ConfigurationSpaceAccess::getCapability(kHostText, 2, "PORT", found, 0, LANE_CAPABILITY, false);
              }),
              "Unable to find Lane Capability (1): route 0 0 0 0 0 0 0, cs PORT, port 2 ");
}

TEST_F(Capabilities, LaneStateAndFirstLanesOfPorts)
{
    EXPECT_EQ(ConfigurationSpaceAccess::getUSB4PortState(3, kHostText), ADAPTER_STATE_CL0);
    // The mark shows that a protocol adapter costs a single request: the state lookup gives up
    // with -1 before it walks any capability list.
    const std::uint64_t mark = Mark();
    EXPECT_EQ(ConfigurationSpaceAccess::getUSB4PortState(8, kHostText), -1);
    EXPECT_EQ(SentSince(mark).size(), 1u);
    // Adapters pair up as 1 and 2, 3 and 4, and the odd one is the first lane. The array starts at
    // 0, hence expected[adapter - 1].
    const bool expected[] = {true, false, true, false};
    for (unsigned char adapter = 1; adapter <= 4; ++adapter)
        EXPECT_EQ(ConfigurationSpaceAccess::isPrimaryPort(adapter, kHostText, EXERCISER_NO_DELAY), expected[adapter - 1])
            << int(adapter);
    EXPECT_FALSE(ConfigurationSpaceAccess::isPrimaryPort(8, kHostText, EXERCISER_NO_DELAY));
}

TEST_F(Capabilities, RegisterSetsReadEachKeyAndWarnForWhatIsUnreadable)
{
    // The keys are dword offsets from the start address and choose what is read; the values are
    // overwritten with the results.
    std::map<unsigned int, unsigned int> registers{{0, 0}, {1, 0}};
    ConfigurationSpaceAccess::getConfigSpaceBasicData(kHostText, 0, "DEVICE", registers, model::kRouterTmuCapability);
    EXPECT_EQ(registers[0] & 0xFFFF, 0x0300u) << "the TMU header: ID 3, last in the list";
    // The last argument is added to each key: 0x1F00 is 7936, so key 5 becomes index 7941, the one
    // named in the warning. An unreadable register yields all ones and a warning, not an
    // exception.
    std::map<unsigned int, unsigned int> past{{0, 0}, {5, 0}};
    ConfigurationSpaceAccess::getConfigSpaceBasicData(kHostText, 0, "DEVICE", past, 0x1F00);
    EXPECT_EQ(past[0], 0xFFFFFFFFu);
    EXPECT_EQ(past[5], 0xFFFFFFFFu);
    LoggedLine const* warning = Find("Warning: No acces to DEVICE CS, port 0 index 7941 register. Error: ");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->status, TEST_STATUS_WARNING);
    // Without a start address the keys count from 0. The value 7 is there so that a call that
    // wrote nothing would fail the check.
    std::map<unsigned int, unsigned int> plain{{2, 7}};
    ConfigurationSpaceAccess::getConfigSpaceBasicData(kHostText, 1, "PORT", plain);
    EXPECT_EQ(plain[2], 0x01000001u) << "ADP_CS_2 of a lane adapter";
}

} // namespace
