// The path credits of a tunnelled path from the Buffer Allocation Request:
// per router on a USB4 1.0 router, per USB4 port (switched on for the request
// and off on every way out) on a USB4 2.0 router.
//
//   [Host]
//     1 |
//   [Device] v1 or v2, DP IN 5
#include "AccessBench.h"

#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/procedures/BufferAllocation.h"
#include "fabrictests/procedures/TunnelingChecks.h"

namespace {

class BufferAllocationTest : public AccessBenchTest
{
protected:
    // Host and device get the same version, as the version decides whether buffers are requested
    // per router or per port. The log is cleared last, so the tests see the lines of the
    // allocation alone.
    void InitDevice(unsigned version)
    {
        BenchBuilder builder;
        builder.host().version(version).device(0, 1).version(version).withDpIn(5);
        InitOn(builder);
        if (version >= 2) {
            GiveTopologyId(kHostRoute, 0);
            GiveTopologyId(kDeviceRoute, 1);
        }
        ClearLog();
    }
    // Asks the router itself whether the mode is on. The "Disabling" line shows that the procedure
    // tried to switch it off; this shows that it is off.
    bool PerPortEnabled()
    {
        return CRouterAccess(RouteString(kDeviceRoute))
            .isBufferAllocationPerUSB4PortEnabled(kDeviceRoute, 0, ALLOW_FAIL_NONE);
    }
};

TEST_F(BufferAllocationTest, AVersion1RouterIsAskedPerRouter)
{
    InitDevice(1);
    // The returned credits are those the router gives for the requested parameter, and the log
    // line below repeats the same 32.
    EXPECT_EQ(AllocateBuffersForTunneledTraffic(kDeviceRoute, 1, BA_MAX_PCIE), 32u);
    EXPECT_TRUE(Logged("\nAllocating Buffers on 0 0 0 0 0 0 1 Adapter 1 for PCIe Path."));
    EXPECT_TRUE(Logged("Using 32 Path Credits for 0 0 0 0 0 0 1 Adapter 1."));
    // No line about the per-port mode may appear at all: a version 1 router is not even switched.
    EXPECT_FALSE(Logged("per USB4 Port"));
    EXPECT_EQ(StatusesLogged(), TEST_STATUS_PASS);
}

TEST_F(BufferAllocationTest, AVersion2RouterIsAskedPerPortAndSwitchedBack)
{
    InitDevice(2);
    EXPECT_EQ(AllocateBuffersForTunneledTraffic(kDeviceRoute, 1, BA_MAX_USB3_GEN_T), 54u);
    EXPECT_TRUE(Logged("Buffer Allocation per USB4 Port is supported, enabling Buffer Allocation per USB4 Port on "
                       "0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("Disabling Buffer Allocation per USB4 Port on 0 0 0 0 0 0 1..."));
    EXPECT_TRUE(Logged("Using 54 Path Credits for 0 0 0 0 0 0 1 Adapter 1."));
    // The mode must not outlast the request, so after a successful allocation the router is back
    // in its per-router state.
    EXPECT_FALSE(PerPortEnabled());
}

TEST_F(BufferAllocationTest, ARefusedPerPortRequestLeavesPerPortModeOff)
{
    InitDevice(2);
    // Per port, the request names adapter 5, which is no USB4 port: the router refuses it.
    EXPECT_EQ(ThrownText([] { AllocateBuffersForTunneledTraffic(kDeviceRoute, 5, BA_MIN_DP_MAIN); }),
              "Failed to Allocate Buffers on 0 0 0 0 0 0 1 Adapter 5 for DP Main Path.");
    // The call has thrown by now, so this line proves that the mode is switched off on the error
    // path too.
    EXPECT_TRUE(Logged("Disabling Buffer Allocation per USB4 Port on 0 0 0 0 0 0 1..."));
    EXPECT_FALSE(PerPortEnabled());
}

// A parameter that the router's answer does not contain, and the text thrown for it. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Missing {
    const char* name;
    unsigned version;
    std::uint16_t parameter;
    const char* thrown;
};

class MissingParameter : public BufferAllocationTest, public ::testing::WithParamInterface<Missing>
{
};

TEST_P(MissingParameter, IsNamedAndLeavesPerPortModeOff)
{
    InitDevice(GetParam().version);
    // The lambda captures nothing and can still call GetParam(), because that is a static member
    // of the fixture.
    EXPECT_EQ(ThrownText([] { AllocateBuffersForTunneledTraffic(kDeviceRoute, 1, GetParam().parameter); }),
              GetParam().thrown);
    // The exception comes before any credits are reported.
    EXPECT_FALSE(Logged("Path Credits for"));
    // Version 1 routers are asked per router, so there is no mode to check for them.
    if (GetParam().version >= 2) {
        EXPECT_FALSE(PerPortEnabled());
    }
}

// Three ways for a parameter to be missing: a version 1 router does not offer baMaxUSB3GenT, a
// device does not offer baMaxHI, and ID 9 has no name of its own, so the message calls it
// "Reserved".
const Missing kMissing[] = {
    {"GenTOnVersion1", 1, BA_MAX_USB3_GEN_T, "Unable to find baMaxUSB3GenT in Buffer Allocation Request on 0 0 0 0 0 0 1 Adapter 1"},
    {"HostInterfaceOnADevice", 2, BA_MAX_HI, "Unable to find baMaxHI in Buffer Allocation Request on 0 0 0 0 0 0 1 Adapter 1"},
    {"ReservedId", 1, 9, "Unable to find Reserved in Buffer Allocation Request on 0 0 0 0 0 0 1 Adapter 1"},
};

INSTANTIATE_TEST_SUITE_P(BufferAllocation, MissingParameter, ::testing::ValuesIn(kMissing),
                         [](const ::testing::TestParamInfo<Missing>& info) { return std::string(info.param.name); });

} // namespace
