// TMU mode control of the engine, judged by the registers the routers and
// adapters hold after a cycle's enable and after its disable: each direction,
// the rest of the tree derived from the routers' versions, the calls that must
// do nothing, and the refusals.
#include "TimeSyncBench.h"

#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"

#include "benchsim/fabric/FabricSpec.h"
#include "groundwork/ZelException.h"

#include <optional>

namespace {

// Each bench test opens an engine on a simulated fabric, starts a cycle with initTest, and then
// compares the registers read back through Peek with values listed in tables. State gathers one
// link's bits and intervals into a LinkState, which is why the tests name a pair of ports and not
// single registers. Where a call must do nothing, the test takes a Mark first and asks which
// configuration writes followed it. The mode table test needs no bench, because it looks only at
// what the constructor and the mode setter store in the engine.
constexpr unsigned kTimeSyncModesAdapterTmu = 0x14;
// These bits belong to different dwords of the adapter's TMU capability: UDM is tested in dword 3,
// DTS in dword 6 and EUDM in dword 8. A mask used with another dword would still compile and would
// test an unrelated field.
constexpr std::uint32_t kUDM = 1u << 29;
constexpr std::uint32_t kDTS = 1u << 1;
constexpr std::uint32_t kEUDM = 1u << 15;

// What a link's registers say of its TMU.
struct LinkState
{
    bool dfpUni, ufpUni, dfpDisabled, ufpDisabled, dfpEnhanced, ufpEnhanced;
    unsigned dfpAdapterInterval, ufpAdapterInterval;
    // These come from the routers and not from the adapters: the upstream value from the DFP's
    // router, the downstream value from the UFP's.
    unsigned upstreamInterval, downstreamInterval;
    // One EXPECT_EQ compares the whole link, so a bit set by mistake fails a test as surely as a
    // missing one. A new member joins the comparison by itself, but the tables fill this struct by
    // position and would have to follow.
    bool operator==(const LinkState&) const = default;
};

class TimeSyncModes : public TimeSyncBenchTest
{
protected:
    // Reads the adapter's own configuration space at a fixed capability offset, so it is right
    // only for adapters whose TMU capability starts at 0x14. The dword counts from the start of
    // the capability.
    std::uint32_t Port(const TimeSyncPort& port, unsigned dword) const
    {
        return Peek(port.m_router.m_routeText, false, port.m_adapterNumber, kTimeSyncModesAdapterTmu + dword);
    }
    unsigned Interval(const TimeSyncRouter& router) const
    {
        // The interval is the upper half of the router's TMU dword 3, so an interval of 16 is read
        // from 0x0010 in the top 16 bits.
        return Peek(router.m_routeText, true, 0, kRouterTmu + 3) >> 16;
    }
    // Both port types must exist in the set-up that is open, since the pointers from getTSPort are
    // used without a test.
    LinkState State(TimeSync& engine, TimeSync::PortType dfpType, TimeSync::PortType ufpType) const
    {
        const TimeSyncPort& dfp = *engine.getTSPort(dfpType);
        const TimeSyncPort& ufp = *engine.getTSPort(ufpType);
        // The values are in the order of LinkState's members. Most neighbours share a type, so two
        // swapped lines would compile and mix up the two ends of the link.
        return {(Port(dfp, 3) & kUDM) != 0,
                (Port(ufp, 3) & kUDM) != 0,
                (Port(dfp, 6) & kDTS) != 0,
                (Port(ufp, 6) & kDTS) != 0,
                (Port(dfp, 8) & kEUDM) != 0,
                (Port(ufp, 8) & kEUDM) != 0,
                Port(dfp, 9) >> 16,
                Port(ufp, 9) >> 16,
                Interval(dfp.m_router),
                Interval(ufp.m_router)};
    }
};

// The engine is built without opening a bench: direction and both intervals follow from the mode
// alone.
TEST(TimeSyncModeTable, EachModeGivesItsDirectionAndIntervals)
{
    struct Row
    {
        TimeSync::TMUMode mode;
        TimeSync::DirectionMode direction;
        TimeSync::TSPacketIntervalMode interval;
        TimeSync::AdapterTSIntervalMode adapterInterval;
    };
    const Row rows[] = {
        {TimeSync::TMU_OFF, TimeSync::UNDEFINED_DIRECTION, TimeSync::TS_INTERVAL_OFF, TimeSync::ADAPTER_TS_INTERVAL_OFF},
        {TimeSync::UNI_LOWRES, TimeSync::UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_LOWRES,
         TimeSync::ADAPTER_TS_INTERVAL_OFF},
        {TimeSync::UNI_HIFI, TimeSync::UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_HIFI, TimeSync::ADAPTER_TS_INTERVAL_OFF},
        {TimeSync::BI_HIFI, TimeSync::BI_DIRECTIONAL, TimeSync::TS_INTERVAL_HIFI, TimeSync::ADAPTER_TS_INTERVAL_OFF},
        {TimeSync::ENHANCED_UNI_HIFI, TimeSync::ENHANCED_UNI_DIRECTIONAL, TimeSync::TS_INTERVAL_ENHANCED_UNI,
         TimeSync::ADAPTER_TS_INTERVAL_ENHANCED_UNI},
    };
    for (const Row& row : rows) {
        // A new engine for each row, so that no setting can be left over from the row before.
        TimeSync engine(SD_HOST_DFP_TMU_01, row.mode, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE, TimeSync::UNIFORM,
                        nullptr);
        EXPECT_EQ(engine.m_tmuMode, row.mode);
        EXPECT_EQ(engine.m_directionMode, row.direction) << int(row.mode);
        EXPECT_EQ(engine.m_tsPacketInterval, row.interval) << int(row.mode);
        EXPECT_EQ(engine.m_adapterTSInterval, row.adapterInterval) << int(row.mode);
        // These last three values do not depend on the mode; the same ones are expected for every
        // row.
        EXPECT_EQ(engine.m_postLocalTime, 0x49AB483A10000u);
        EXPECT_EQ(engine.m_localTimeReadDelay, 1000000u);
        EXPECT_EQ(engine.m_linkSkipStatus, TEST_STATUS_ABORT);
    }
    // A number the engine has no mode for. The constructor must throw, and the number must appear
    // in the message.
    const auto five = static_cast<TimeSync::TMUMode>(5);
    EXPECT_EQ(ThrownText([&] {
                  TimeSync engine(SD_HOST_DFP_TMU_01, five, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE,
                                  TimeSync::UNIFORM, nullptr);
              }),
              "Internal error:  Unknown TMU mode (5)");
    // A constructor that throws leaves no object to look at, so the setter's refusal is tried on a
    // living engine. Its old mode and direction must survive, which means the setter has to reject
    // the value before it stores anything.
    TimeSync engine(SD_HOST_DFP_TMU_01, TimeSync::UNI_HIFI, USAGE_DIRECT_CONNECT, TimeSync::KEEP_TMU_MODE,
                    TimeSync::UNIFORM, nullptr);
    EXPECT_THROW(engine.setTMUModeConfiguration(five), CTestSuiteException);
    EXPECT_EQ(engine.m_tmuMode, TimeSync::UNI_HIFI) << "a refused mode changes nothing";
    EXPECT_EQ(engine.m_directionMode, TimeSync::UNI_DIRECTIONAL);
}

struct DirectionRow
{
    const char* name;
    TimeSync::TMUMode mode;
    // The place of the interval tells the modes apart. Bi-directional HiFi has 16 in the
    // downstream router, the uni-directional modes have 16 or 1000 in the upstream router, and the
    // enhanced mode has 0 in both routers and 16 in both adapters.
    LinkState enabled;
    // The same for all four rows: both DTS bits set, and the direction bits and intervals back at
    // zero, whichever mode was enabled.
    LinkState disabled;
};

// Set-up 43: the host's DFP is the link's upstream end, the device's UFP its downstream end.
const DirectionRow kDirections[] = {
    {"bi-directional HiFi", TimeSync::BI_HIFI, {false, false, false, false, false, false, 0, 0, 0, 16},
     {false, false, true, true, false, false, 0, 0, 0, 0}},
    {"uni-directional HiFi", TimeSync::UNI_HIFI, {true, true, false, false, false, false, 0, 0, 16, 0},
     {false, false, true, true, false, false, 0, 0, 0, 0}},
    {"uni-directional LowRes", TimeSync::UNI_LOWRES, {true, true, false, false, false, false, 0, 0, 1000, 0},
     {false, false, true, true, false, false, 0, 0, 0, 0}},
    {"enhanced uni-directional", TimeSync::ENHANCED_UNI_HIFI, {false, false, false, false, true, true, 16, 16, 0, 0},
     {false, false, true, true, false, false, 0, 0, 0, 0}},
};

// The registers are read twice in one cycle, after initTest has enabled the mode and after
// finishTest has disabled it, so a field that the disable forgets shows up in the second
// comparison.
TEST_F(TimeSyncModes, EnableThenDisableLeavesEachDirectionsRegisters)
{
    for (const DirectionRow& row : kDirections) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder = SingleEndpointBench();
        TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, row.mode);
        // An ASSERT, because the register checks below mean nothing if the enable did not succeed.
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        EXPECT_EQ(State(engine, TimeSync::DFP, TimeSync::UFP), row.enabled);
        engine.finishTest(false);
        EXPECT_EQ(State(engine, TimeSync::DFP, TimeSync::UFP), row.disabled);
        EXPECT_EQ(Peek("0 0 0 0 0 0 0", true, 0, kRouterTmu) & (1u << 27), 0u) << "time disruption cleared";
    }
    // The enhanced mode's router and adapter parameters.
    EXPECT_TRUE(Logged("Setting on HOST_UUT DeltaAvgConst: 8"));
    // The replenish timeout goes to the DFP alone, hence the opposite check for the UFP on the
    // next line.
    EXPECT_TRUE(Logged("Writing Replenish Timeout on DFP: 1875"));
    EXPECT_FALSE(Logged("Writing Replenish Timeout on UFP"));
    EXPECT_TRUE(Logged("Setting on DEVICE_GOLDEN Freq Measurement Window: 800  AvgConst: 8"));
}

// Checks the parameters twice, in the log and through the routers' own read methods, so a line
// that is logged without its write would be noticed.
TEST_F(TimeSyncModes, LowResParametersAndTheirRegisters)
{
    BenchBuilder builder = SingleEndpointBench();
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::UNI_LOWRES);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    EXPECT_TRUE(Logged("Setting on HOST_UUT Freq Measurement Window: 30  AvgConst: 4"));
    EXPECT_TRUE(Logged("Setting Uni-Directional LowRes mode on DFP and UFP..."));
    EXPECT_FALSE(Logged("DeltaAvgConst"));
    // Starts at 0 so that the 30 can only come from the read. The window is read from the host and
    // the averaging constant from the device, so both ends of the link are covered.
    unsigned window = 0;
    engine.getTSRouter(ROLE_HOST_UUT)->readFreqMeasWindow(window);
    EXPECT_EQ(window, 30u);
    unsigned filter = 0;
    engine.getTSRouter(ROLE_DEVICE_COMPLIANT)->readErrorAvgConst(filter);
    EXPECT_EQ(filter, 4u);
}

struct RestOfTreeRow
{
    const char* name;
    // Chooses the link under test: SD_HUB_DFP_TMU_09 tests the hub link and derives the host link,
    // SD_HUB_UFP_TMU_08 does the reverse.
    SETUP_TYPE type;
    unsigned hubVersion;
    unsigned deviceVersion;
    const char* derived; // the mode the link not under test gets
    // The host link is the DFP and UFP pair, the hub link the DFP2 and UFP2 pair.
    bool hostLinkEnhanced;
    bool hubLinkEnhanced;
};

// Set-ups 50 and 51: [Host] -1- [Hub] (under test) -3- [Device]; the engine runs uni-directional HiFi.
const RestOfTreeRow kRestOfTree[] = {
    {"hub DFP: the host link derived from two version 2 routers", SD_HUB_DFP_TMU_09, 2, 2,
     "Enhanced Uni-Directional HiFi", true, false},
    {"hub DFP: a version 1 hub gives the host link bi-directional HiFi", SD_HUB_DFP_TMU_09, 1, 2, "Bi-Directional HiFi",
     false, false},
    {"hub UFP: the hub link derived, its device version 1", SD_HUB_UFP_TMU_08, 2, 1, "Bi-Directional HiFi", false,
     false},
    {"hub UFP: the hub link derived from two version 2 routers", SD_HUB_UFP_TMU_08, 2, 2,
     "Enhanced Uni-Directional HiFi", false, true},
};

// In the rows, a link between two version 2 routers is derived as enhanced, and a version 1 router
// at one end brings it down to bi-directional HiFi. In the second row the hub is version 1, so the
// host link becomes bi-directional although the device behind the hub is version 2.
TEST_F(TimeSyncModes, TheRestOfTheTreeTakesTheModeItsRoutersVersionsGive)
{
    for (const RestOfTreeRow& row : kRestOfTree) {
        SCOPED_TRACE(row.name);
        BenchBuilder builder = HubSecondHopBench(row.hubVersion, row.deviceVersion);
        TimeSync& engine = Open(std::move(builder), row.type, TimeSync::UNI_HIFI, TimeSync::KEEP_TMU_MODE, TimeSync::NON_UNIFORM_REST_OF_TREE);
        ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
        EXPECT_TRUE(Logged(std::string("Setting \"rest-of-the-tree\" TMU Mode to: ") + row.derived + "."));
        EXPECT_EQ(Count("Setting \"rest-of-the-tree\" TMU Mode"), 1u) << "the link under test has the engine's mode";
        EXPECT_EQ(State(engine, TimeSync::DFP, TimeSync::UFP).dfpEnhanced, row.hostLinkEnhanced);
        EXPECT_EQ(State(engine, TimeSync::DFP2, TimeSync::UFP2).dfpEnhanced, row.hubLinkEnhanced);
        // The engine runs uni-directional HiFi, so UDM must be set on the link under test and
        // clear on the derived one. A derived bi-directional link is therefore known by having
        // neither UDM nor EUDM set.
        const bool hostLinkUnderTest = row.type == SD_HUB_UFP_TMU_08;
        EXPECT_EQ(State(engine, TimeSync::DFP, TimeSync::UFP).dfpUni, hostLinkUnderTest);
        EXPECT_EQ(State(engine, TimeSync::DFP2, TimeSync::UFP2).dfpUni, !hostLinkUnderTest);
        engine.finishTest(false);
    }
}

TEST_F(TimeSyncModes, SetModeDoesNothingWhereTheCycleCannotRun)
{
    BenchBuilder builder = SingleEndpointBench();
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::BI_HIFI);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    // initTest has already logged and written. Lines are cleared and the mark is taken after it,
    // so that the empty results below speak of setMode alone.
    ClearLines();
    // Set by hand to imitate a link whose configuration is not supported. Enabling then returns 0
    // without a write or a log line, while disabling ignores the flag.
    engine.m_linkConfigurationSupported = false;
    std::uint64_t mark = Mark();
    EXPECT_EQ(engine.setMode(TimeSync::ENABLE, TimeSync::UNIFORM, nullptr), 0u);
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(engine.setMode(TimeSync::DISABLE, TimeSync::UNIFORM, nullptr), 0u);
    EXPECT_TRUE(Logged("\n----- Start of Set TMU Mode ------\n\n")) << "disabling always runs";

    // TMU off: every link disabled and left so; a later disable writes nothing.
    engine.m_linkConfigurationSupported = true;
    // The direction follows the mode here as it does in the constructor, so TMU_OFF leaves it
    // undefined.
    engine.changeTMUMode(TimeSync::TMU_OFF, true);
    EXPECT_EQ(engine.m_directionMode, TimeSync::UNDEFINED_DIRECTION);
    EXPECT_TRUE(Logged(" Changing TMU Mode to: TMU OFF"));
    EXPECT_TRUE(Logged("---------------------------------------------------------------------\n"));
    // A new mark, since the change to TMU_OFF may itself write; only the direct call of disable is
    // to be judged.
    mark = Mark();
    engine.disable(*engine.getTSRouter(ROLE_HOST_UUT), *engine.getTSRouter(ROLE_DEVICE_COMPLIANT),
                   *engine.getTSPort(TimeSync::DFP), *engine.getTSPort(TimeSync::UFP));
    EXPECT_TRUE(WritesSince(mark).empty());
}

TEST_F(TimeSyncModes, ADeviceWithoutTimeSyncIsNeverTouched)
{
    BenchBuilder builder = DeviceSecondHopBench();
    // The second flag takes time sync away from the device under test, the first leaves its
    // uni-directional capability. RefusalsOfTheModesTheLinkCannotTake uses the opposite pair.
    builder.tmu({true, false});
    TimeSync& engine = Open(std::move(builder), SD_DEVICE_UFP_TMU_15, TimeSync::BI_HIFI);
    // Missing time sync ends the start of the cycle with a warning and not with an exception.
    ASSERT_EQ(engine.initTest(0, 0, nullptr), TEST_STATUS_WARNING);
    ClearLines();
    const std::uint64_t mark = Mark();
    // Even a disable stops at the TSNS check, before its start line is logged, and still returns
    // 0. The bit has inverse sense: set means that time sync is not supported.
    EXPECT_EQ(engine.setMode(TimeSync::DISABLE, TimeSync::UNIFORM, nullptr), 0u);
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_TRUE(Logged("Checking if TSNS bit is unset..."));
    EXPECT_TRUE(Logged("TSNS bit is set - Time Sync is not supported by DEVICE_UUT, exiting test...\n"));
    EXPECT_FALSE(Logged("Start of Set TMU Mode"));
    EXPECT_EQ(engine.checkTSNS(ROLE_HOST_COMPLIANT), 0u) << "the host supports it";
    // The log calls the compliant role GOLDEN, so the text differs from the name of the
    // enumerator.
    EXPECT_TRUE(Logged("HOST_GOLDEN supports TimeSync, proceeding with the test flow..."));
}

TEST_F(TimeSyncModes, RefusalsOfTheModesTheLinkCannotTake)
{
    BenchBuilder builder = SingleEndpointBench();
    builder.tmu({false, true});
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::UNI_HIFI);
    // The bench opens normally; the refusal comes from initTest, once it finds that the device
    // lacks the capability.
    EXPECT_EQ(ThrownText([&] { engine.initTest(0, 0, nullptr); }),
              "\nUni-Directional Mode Capability is not supported by UFP");
    EXPECT_EQ(ThrownText([&] { engine.setEnhancedUniAdapterParameters(*engine.getTSPort(TimeSync::DFP), TimeSync::BI_HIFI); }),
              "setEnhancedUniAdapterParameters: Internal Error: Tried to modify Enhanced Uni-Directional fields while "
              "configuring Bi-Directional HiFi TMU Mode.");
    // The host's interval change cleared its own bit; the device's stays set until the clean-up.
    EXPECT_NE(Peek("0 0 0 0 0 0 1", true, 0, kRouterTmu) & (1u << 27), 0u);
    // The exception cut the cycle short and finishTest is not called, so the clean-up is what must
    // clear bit 27 in the device.
    engine.cleanUpTest("TD 7.000");
    EXPECT_EQ(Peek("0 0 0 0 0 0 1", true, 0, kRouterTmu) & (1u << 27), 0u);
}

TEST_F(TimeSyncModes, TheDirectionALinkIsIn)
{
    BenchBuilder builder = SingleEndpointBench();
    TimeSync& engine = Open(std::move(builder), SD_HOST_DFP_TMU_01, TimeSync::UNI_HIFI);
    ASSERT_EQ(engine.initTest(0, 0, nullptr), 0u);
    TimeSyncPort& dfp = *engine.getTSPort(TimeSync::DFP);
    TimeSyncPort& ufp = *engine.getTSPort(TimeSync::UFP);
    // Starts with a value that is wrong for this link, so the call must really store its result.
    TimeSync::DirectionMode direction = TimeSync::BI_DIRECTIONAL;
    engine.getActualDirectionMode(direction, dfp, ufp);
    EXPECT_EQ(direction, TimeSync::UNI_DIRECTIONAL);
    // Now the two ends disagree, DFP 1 and UFP 0. That gives an undefined direction and a logged
    // warning, yet the call itself still returns 0.
    ufp.writeUDM(0);
    EXPECT_EQ(engine.getActualDirectionMode(direction, dfp, ufp), 0u);
    EXPECT_EQ(direction, TimeSync::UNDEFINED_DIRECTION);
    EXPECT_EQ(StatusOf("\nDirection mode: Undefined"), TEST_STATUS_WARNING);
    // With UDM clear at both ends the link counts as bi-directional again.
    dfp.writeUDM(0);
    engine.getActualDirectionMode(direction, dfp, ufp);
    EXPECT_EQ(direction, TimeSync::BI_DIRECTIONAL);
}

} // namespace
