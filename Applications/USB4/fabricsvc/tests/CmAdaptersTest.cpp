// The adapters the connection manager meets: the search for downstream lane
// adapters with routers behind them, lane states and CL0, lane disable and
// enable, the downstream port reset and the host router reset.
#include "CmFixture.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb4PortRegisters.h"
#include "benchsim/hostif/HostInterface.h"
#include "fabricsvc/hal/HALRings.h"

namespace {

using namespace fabric::regs;
using fabric::Route;
using fabric::model::kLaneCapability;
using fabric::model::kUsb4PortCapability;

// The same router as kHostText, but as a Route: the Peek helpers take this form, the
// ConnectionManager calls take the text.
const Route kCmAdaptersHost{};

// No bench is built here, since each test needs its own topology. The base class destructor
// restores TRANSITION_TO_CL0, so a test may shorten it without affecting the next one.
class CmAdapters : public CmTest
{
};

//   [Host]  DP IN 8 (Max Adapter 8; adapters 6 and 7 absent)
//     1 |            3 |
//   [Device 1]     [Device 2]
TEST_F(CmAdapters, TheSearchFindsLane0AdaptersWithTrainedLinksAndCountsThoseWithout)
{
    // Adapters 2 and 4 are second lanes and are left out of the result, although they belong to
    // the same ports as 1 and 3.
    InitOn(BenchBuilder().host().withDpIn(8).device(0, 1).device(0, 3));
    ConnectionManager manager;
    EXPECT_EQ(manager.getConnectedRouterAdapters(kHostText, false, EXERCISER_NO_DELAY), (std::vector<std::uint8_t>{1, 3}));

    TheFabric().unplug(Route{1});
    // 99 is a value the search would not produce here, so the checks can tell a written count from
    // an untouched one.
    std::uint8_t skipped = 99;
    // The search starts at adapter 1, counts it as skipped because its link is down, and passes
    // adapter 2 without counting it, as that is not a lane 0 adapter. Adapter 3 is the first
    // match, so the count is 1.
    EXPECT_EQ(ConnectionManager::getConnectedRouterPort(kHostText, false, 1, EXERCISER_NO_DELAY, &skipped), 3);
    EXPECT_EQ(skipped, 1) << "adapter 1 is in CLd";

    // Start 9 is beyond Max Adapter 8. The count is not even reset to 0, so a caller must
    // initialise it before the call.
    skipped = 99;
    EXPECT_EQ(ConnectionManager::getConnectedRouterPort(kHostText, false, 9, EXERCISER_NO_DELAY, &skipped),
              ConnectionManager::NO_ADAPTER);
    EXPECT_EQ(skipped, 99) << "a search past Max Adapter leaves the count alone";

    // Lane states: a lane adapter, a protocol adapter, an address without adapter.
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 3), ADAPTER_STATE_CL0);
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 1), ADAPTER_STATE_CLD);
    // Adapter 8 exists but has no lane, while adapter 6 does not exist. Both give NO_ADAPTER, so
    // the result alone cannot tell the two apart.
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 8), ConnectionManager::NO_ADAPTER);
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 6), ConnectionManager::NO_ADAPTER);
    EXPECT_FALSE(ConnectionManager::getLaneAdapterCapability(kHostText, 6));
    const std::optional<USB4_CAPABILITY> lane = ConnectionManager::getLaneAdapterCapability(kHostText, 3);
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->offset, kLaneCapability);
    EXPECT_EQ(lane->adapterState, ADAPTER_STATE_CL0);
}

//   [Host]
//     1 |
//   [Device 1]
TEST_F(CmAdapters, ADisabledLaneGoesDownAndTrainsToCl0WhenEnabledAgain)
{
    InitOn(BenchBuilder().host().device(0, 1));
    // Shows the link is trained before the disable, so the state read afterwards is the effect of
    // that call.
    EXPECT_TRUE(ConnectionManager::pollForCL0(kHostText, 1));
    ClearLines();
    ConnectionManager::disableLaneDownstream(kHostText, 1, kLaneCapability);
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 1), ADAPTER_STATE_DISABLED);
    // Starts as false so that the check passes only if the HAL reports true.
    bool allowed = false;
    HALGetAllowPlugEventProcess(&allowed);
    EXPECT_TRUE(allowed) << "plug events are processed again after the write";

    // A disabled lane cannot reach CL0, so the poll runs for its whole timeout. The limit is cut
    // to 20 ms to keep that wait short.
    ConnectionManager::TRANSITION_TO_CL0 = 20;
    EXPECT_FALSE(ConnectionManager::pollForCL0(kHostText, 1));
    EXPECT_TRUE(Logged("0 0 0 0 0 0 0 Adapter 1 is not in CL0 after "));
    EXPECT_TRUE(Logged("Port state = Disabled"));

    // The default must be back before the search below, whose log line names the full 6500 ms.
    ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;
    ConnectionManager::enableLaneDownstream(kHostText, 1, kLaneCapability);
    // Enabling returns while the lane is still training; it does not wait for CL0. Code that needs
    // the link has to poll afterwards.
    EXPECT_EQ(ConnectionManager::getLaneAdapterState(kHostText, 1), ADAPTER_STATE_TRAINING);
    // Clearing here ensures that the messages checked below come from the search and not from the
    // earlier polls.
    ClearLines();
    // The search waits for a training link.
    EXPECT_EQ(ConnectionManager::getConnectedRouterPort(kHostText, false, 1, EXERCISER_NO_DELAY, nullptr), 1);
    EXPECT_TRUE(Logged("Connected Port is training, waiting for port to enter CL0..."));
    EXPECT_TRUE(Logged("Polling 0 0 0 0 0 0 0 Adapter 1 for CL0 for 6500 ms..."));
    EXPECT_TRUE(Logged("0 0 0 0 0 0 0 Adapter 1 is in CL0 after "));
}

//   [Host]  lane 3 locked
//     1 |
//   [Device 1]
TEST_F(CmAdapters, ADownstreamPortResetPulsesDprAndWatchesTheLockBit)
{
    InitOn(BenchBuilder().host().locked(3).device(0, 1));
    // PORT_CS_19 is an offset inside the USB4 port capability, so the capability's own offset is
    // added to get the address in adapter space.
    const std::uint16_t dpr = kUsb4PortCapability + PORT_CS_19;
    // A cleared DPR bit at the end would also be seen if nothing had been written. The request
    // count after this mark shows that the reset really ran.
    const std::uint64_t mark = Mark();
    ConnectionManager::resetUSB4DownstreamFacingPort(kHostText, 3);
    EXPECT_EQ(Adapter(kCmAdaptersHost, 3, dpr) & PORT_CS_19_DPR, 0u) << "DPR is cleared again";
    EXPECT_FALSE(Find("Lock bit")) << "a locked adapter ends the watch at once";
    EXPECT_GT(SentSince(mark).size(), 4u);

    ConnectionManager::resetUSB4DownstreamFacingPort(kHostText, 1);
    EXPECT_FALSE(Find("the Lock bit was not set")) << "the port locks when its link goes down";
    // The lock outlasts the reset. That is why the test clears it below before it addresses the
    // device behind this port.
    EXPECT_NE(Adapter(kCmAdaptersHost, 1, ADP_CS_4) & ADP_CS_4_LOCK, 0u);
    EXPECT_EQ(Adapter(kCmAdaptersHost, 1, dpr) & PORT_CS_19_DPR, 0u);
    // The reset took the link down; released, it trains again.
    EXPECT_TRUE(ConnectionManager::pollForCL0(kHostText, 1));

    ClearLines();
    // Unlocked, as enumeration does, the device below answers again.
    HALWriteDwordWithMaskToUSB4ConfigSpace(kHostText, 1, "PORT", ADP_CS_4, 0, ADP_CS_4_LOCK, false);
    // Adapter 1 of the device leads back to the host. The reset refuses such a port with a log
    // line and a normal return, not an exception.
    ConnectionManager::resetUSB4DownstreamFacingPort(kDevice1Text, 1);
    EXPECT_TRUE(Logged("CM Error: ConnectionManager::resetUSB4DownstreamFacingPort(): Port 1 in topology ID 0 0 0 0 0 0 "
                       "1, is upstream port, skipping reset"));
}

// A null fault means none is injected, and an empty thrown text means the call must return
// normally.
struct ResetCase {
    char const* name;
    std::uint32_t version;
    char const* fault;
    std::string thrown;
    char const* logged;
};

TEST_F(CmAdapters, TheHostRouterResetNeedsAVersion2HostInterfaceAndItsResetBit)
{
    // An unsupported version is only logged and does not throw, so a caller sees no exception
    // although no reset took place. Only the stuck reset bit, whose polling times out, ends in an
    // exception.
    const ResetCase cases[] = {
        {"version 1", 1, nullptr, "", "Host Interface Version Is Lower Than 2.0, Host Router Reset Not Supported."},
        {"version 2", 2, nullptr, "", "Resetting Host Router."},
        {"reset bit stuck", 2, "host_interface.router_reset.stuck", "HAL Error: Reset Host Router failed.",
         "Router Reset bit Polling time out occured..."},
    };
    for (ResetCase const& c : cases) {
        SCOPED_TRACE(c.name);
        HostInterfaceConfig config;
        config.version = c.version;
        BenchBuilder builder;
        builder.hostInterface(config).hostRouter();
        if (c.fault)
            builder.fault(c.fault);
        // The host interface version and the fault belong to the bench, so each row needs a new
        // one; Reinstall releases the HAL from the previous bench first.
        Reinstall(builder);
        EXPECT_EQ(ThrownText([] { ConnectionManager::hostRouterReset(kHostText); }), c.thrown);
        EXPECT_TRUE(Logged(c.logged));
    }
}

} // namespace
