// TBT3 routers enumerated by the TBT3 connection manager: topology ID, depth,
// upstream adapter, and the port region of the upstream port in VSEC6.
#include "CmFixture.h"

#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "fabricsvc/cm/TBT3ConnectionManager.h"

namespace {

using namespace fabric::regs;
using fabric::Route;
using fields::Get;
namespace model = fabric::model;

const Route kTbt3EnumerationHost{};
const Route kDevice3{3};
constexpr char const* kDevice3Text = "0 0 0 0 0 0 3";
constexpr std::uint32_t kMarkBit = 1u << 30;

// Where enumeration marks port `port` of a router's VSEC6.
constexpr std::uint16_t PortMark(unsigned port)
{
    return static_cast<std::uint16_t>(model::kRouterVsec6Capability + model::kVsec6FirstRegion +
                                      (port - 1) * model::kVsec6RegionSize + 150);
}

class Tbt3 : public CmTest
{
protected:
    TBT3ConnectionManager m_Manager;
};

struct UpstreamCase {
    char const* name;
    std::uint8_t upstream;
    unsigned port;
};

//   [Host]
//     3 |
//   [Device 0 0 0 0 0 0 3]  TBT3, upstream on each case's lane 0
TEST_F(Tbt3, ADeviceGetsItsTopologyAndItsUpstreamPortRegionMarked)
{
    const UpstreamCase cases[] = {{"upstream lane 1", 1, 1}, {"upstream lane 3", 3, 2}};
    for (UpstreamCase const& c : cases) {
        SCOPED_TRACE(c.name);
        fabric::RouterSpec device;
        device.variant = fabric::RouterVariant::Tbt3;
        device.upstreamAdapter = c.upstream;
        Reinstall(BenchBuilder().host().device(0, 3, device), false);
        m_Manager.enumerateTBT3Host(kHostText, false);
        EXPECT_EQ(Router(kTbt3EnumerationHost, ROUTER_CS_3), ROUTER_CS_3_VALID);
        m_Manager.enumerateTBT3Device(kDevice3Text, false);
        const std::uint32_t cs1 = Router(kDevice3, ROUTER_CS_1);
        EXPECT_EQ(Get(cs1, ROUTER_CS_1_DEPTH_MASK), 1u);
        EXPECT_EQ(Get(cs1, ROUTER_CS_1_UPSTREAM_ADAPTER_MASK), c.upstream);
        EXPECT_EQ(Router(kDevice3, ROUTER_CS_2), 3u);
        EXPECT_EQ(Router(kDevice3, ROUTER_CS_3), ROUTER_CS_3_VALID);
        EXPECT_EQ(Router(kDevice3, PortMark(c.port)), kMarkBit);
        EXPECT_EQ(Router(kDevice3, PortMark(3 - c.port)), 0u) << "the other port's region is left";
    }
}

//   [Host]
//     3 |
//   [Device 0 0 0 0 0 0 3]  a USB4 router, no VSEC6
TEST_F(Tbt3, ADeviceWithoutVsec6FailsAfterItsErrorLine)
{
    InitOnUnenumerated(BenchBuilder().host().device(0, 3));
    WriteTopologyIds(kTbt3EnumerationHost, false);
    EXPECT_EQ(ThrownText([&] { m_Manager.enumerateTBT3Device(kDevice3Text, false); }),
              "VSEC6 was not found on a TBT3 Device. Upstream Port could not be properly configured for TBT3 tests.");
    EXPECT_EQ(Find("CM Error while enumerating TBT3 device...")->status, TEST_STATUS_ERROR);
    EXPECT_EQ(Router(kDevice3, ROUTER_CS_2), 3u) << "the topology was written before";

    ClearLines();
    const std::uint64_t mark = Mark();
    EXPECT_EQ(ThrownText([&] { m_Manager.enumerateTBT3Host("0 1 1 1 1 1 1", false); }),
              "CM Error: Depth value, 6, exceeds specifications");
    EXPECT_TRUE(Logged("CM Error while enumerating TBT3 Host..."));
    EXPECT_TRUE(SentSince(mark).empty());
}

} // namespace
