// The USB 3.2 link behind the chapter 9 tunnel: the device's parent port into U2 and U3 and back,
// the warm and hot resets, the device brought into a device state, and the tunnelled link's
// width; each without the device's parent port.
#include "USB3Bench.h"

#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabricsvc/helper/USB4Helper.h"

#include "benchsim/FaultSwitch.h"

#include "groundwork/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace usb3bench;

namespace {

constexpr auto kAnyUsb32Device = static_cast<EZelTestTypes>(32);
// Longer than the bench's resets take.
constexpr auto kResetTime = std::chrono::milliseconds(200);

} // namespace

class USB3LinkStates : public USB3OnBench
{
protected:
    // The path set up on set-up 0 and the tunnelled device found (the helper's device).
    USB3Tunneling& Tunnelled(BenchBuilder builder = HostAndDevice())
    {
        Bench(std::move(builder));
        m_Fixture = Initialised(AN_HOST_DFP1);
        m_Fixture->setupUSB3Path(true);
        EXPECT_NE(VerifyTunneledDeviceAttached(kAnyUsb32Device), nullptr);
        m_State.Clear();
        return *m_Fixture;
    }

    std::unique_ptr<USB3Tunneling> m_Fixture;
    USB3TunnelingCommon m_Common;
};

namespace {

// An operation on the parent port and the line it writes without one.
struct PortOperation
{
    const char* name;
    std::function<bool(USB3TunnelingCommon&, USB3Tunneling&)> run;
    const char* withoutPort;
};

const std::vector<PortOperation>& PortOperations()
{
    static const std::vector<PortOperation> operations = {
        {"exitU2", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.exitU2(f); }, "Unable to get USB3 parent port"},
        {"enterU2", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.enterU2(f); }, "Unable to find xHCI DFP port"},
        {"enterU3", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.enterU3(f); }, "Unable to get USB3 parent port"},
        {"exitU3", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.exitU3(f); }, "Unable to get USB3 parent port"},
        {"requestWarmReset", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.requestWarmReset(f); },
         "Unable to get USB3 parent port"},
        {"requestHotReset", [](USB3TunnelingCommon& c, USB3Tunneling& f) { return c.requestHotReset(f); },
         "Unable to get USB3 parent port"},
    };
    return operations;
}

} // namespace

//   [Host] 1 -> [Device]   (HostAndDevice), a Gen 2x1 compliance device behind the device router
TEST_F(USB3LinkStates, TheIdleLinkEntersU2OnceEnabledOnBothEndsAndLeavesItAgain)
{
    USB3Tunneling& fixture = Tunnelled();
    EXPECT_TRUE(m_Common.enterU2(fixture));
    EXPECT_TRUE(Logged("Enabling U2 on Host DFP port with U2 timeout = 2."));
    EXPECT_TRUE(Logged("Sending a Set_Feature(U2_ENABLE) to device"));
    EXPECT_EQ(StatusOf("USB3 Link State is U2\n"), TEST_STATUS_PASS);
    m_Common.verifyPortLinkState(fixture, LinkStateU2);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 2"), TEST_STATUS_PASS);

    m_State.Clear();
    EXPECT_TRUE(m_Common.exitU2(fixture));
    EXPECT_TRUE(Logged("Port resumed to U0\n"));
    m_Common.verifyPortLinkState(fixture, LinkStateU0);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 0"), TEST_STATUS_PASS);
}

TEST_F(USB3LinkStates, APortThatNeverEntersU2FailsTheEntry)
{
    USB3Tunneling& fixture = Tunnelled();
    TheBench().faults().turnOn(*FaultCatalogue::Find("xhci.port.u2_never_entered"));
    EXPECT_FALSE(m_Common.enterU2(fixture));
    EXPECT_EQ(StatusOf("The link did not go to U2.\n"), TEST_STATUS_FAIL);
}

TEST_F(USB3LinkStates, TheLinkIsSuspendedAndResumed)
{
    USB3Tunneling& fixture = Tunnelled();
    EXPECT_TRUE(m_Common.enterU3(fixture));
    EXPECT_TRUE(Logged("The Link State is U3 (Suspend)\n"));
    EXPECT_FALSE(Logged("Putting hub DFP ports into U3.")) << "the device is no hub";
    m_Common.verifyPortLinkState(fixture, LinkStateU3);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 3"), TEST_STATUS_PASS);

    m_State.Clear();
    EXPECT_TRUE(m_Common.exitU3(fixture));
    EXPECT_TRUE(Logged("Port resumed to U0.\n"));
    m_Common.verifyPortLinkState(fixture, LinkStateU0);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 0"), TEST_STATUS_PASS);
}

TEST_F(USB3LinkStates, TheParentPortTakesWarmAndHotResets)
{
    USB3Tunneling& fixture = Tunnelled();
    EXPECT_TRUE(m_Common.enterU3(fixture));
    EXPECT_TRUE(m_Common.requestWarmReset(fixture));
    EXPECT_TRUE(Logged("Issuing warm reset"));
    EXPECT_FALSE(Logged("Warm reset failed"));
    // The link trains again (Polling) and comes back in U0.
    m_Common.verifyPortLinkState(fixture, static_cast<ZELE_HUB_PORT_LINK_STATE>(7));
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 7"), TEST_STATUS_PASS);
    Clock::sleep_for(kResetTime);
    m_Common.verifyPortLinkState(fixture, LinkStateU0);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 0"), TEST_STATUS_PASS);

    m_State.Clear();
    EXPECT_TRUE(m_Common.requestHotReset(fixture));
    EXPECT_TRUE(Logged("Issuing hot reset"));
    m_Common.verifyPortLinkState(fixture, LinkStateHotReset);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 9"), TEST_STATUS_PASS);
    Clock::sleep_for(kResetTime);
    m_Common.verifyPortLinkState(fixture, LinkStateU0);
    EXPECT_EQ(StatusOf("Verified ADP_USB3_CS_4 Port Link State _PLS_ = 0"), TEST_STATUS_PASS);
}

TEST_F(USB3LinkStates, WithoutTheDevicesParentPortNothingIsDone)
{
    for (const PortOperation& operation : PortOperations()) {
        SCOPED_TRACE(operation.name);
        USB3Tunneling& fixture = Tunnelled();
        Usb4Helper()->SetDevice(nullptr);
        EXPECT_FALSE(operation.run(m_Common, fixture));
        EXPECT_EQ(StatusOf(operation.withoutPort), TEST_STATUS_ABORT);
        EXPECT_FALSE(Logged("failed"));
    }
}

TEST_F(USB3LinkStates, TheDeviceIsBroughtIntoADeviceState)
{
    USB3Tunneling& fixture = Tunnelled();
    EXPECT_TRUE(m_Common.setUSB32DeviceState(fixture, DeviceStateConfigured));
    EXPECT_TRUE(Logged("Configuration Index 0x00 has a Configuration Value of 1."));
    EXPECT_TRUE(Logged("Initialized the device to the Configured state with Configuration Value 1."));
    EXPECT_TRUE(m_Common.setUSB32DeviceState(fixture, DeviceStateAddressed));
    EXPECT_TRUE(Logged("Initialized the device to the Addressed state."));

    Usb4Helper()->SetDevice(nullptr);
    EXPECT_EQ(ThrownText([&] { m_Common.setUSB32DeviceState(fixture, DeviceStateConfigured); }),
              "Invalid USB Test input:  test services: set, device under test: NULL.");
}

TEST_F(USB3LinkStates, TheTunnelledLinkIsDualWhenBothEndsRunTwoLanes)
{
    struct WidthCase
    {
        bool hostDual;
        bool deviceDual;
        UsbSpeed device;
        bool dual;
    };
    for (const WidthCase& width : {WidthCase{true, true, UsbSpeed::Gen2x2, true}, WidthCase{true, false, UsbSpeed::Gen2x1, false},
                                   WidthCase{false, true, UsbSpeed::Gen2x2, false}}) {
        SCOPED_TRACE(std::to_string(width.hostDual) + std::to_string(width.deviceDual));
        Bench(HostAndDevice(width.hostDual, width.deviceDual, UsbDeviceSpec::Compliance(width.device)));
        m_Fixture = Initialised(AN_HOST_DFP1);
        EXPECT_FALSE(m_Common.isUSB3DualLink(*m_Fixture)) << "no USB3 adapter enabled yet";
        m_Fixture->setupUSB3Path(true);
        EXPECT_EQ(m_Common.isUSB3DualLink(*m_Fixture), width.dual);
    }
}
