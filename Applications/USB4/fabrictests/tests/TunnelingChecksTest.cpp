// Whether a router is ready to tunnel a protocol, and the names of the buffer
// allocation parameters.
//
//   [Host]
//     1 |
//   [Router under test] 0 0 0 0 0 0 1
//     3 |
//   [Compliance device] 0 0 0 0 0 3 1
#include "PathBench.h"

#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(BufferAllocationParameters, NamesAndPathTypesByIdWithReservedAround)
{
    struct Case
    {
        std::uint16_t id;
        char const* name;
        char const* pathType;
    };
    for (Case const c : {Case{0, "Reserved", "Reserved"}, Case{1, "baMaxUSB3GenX", "USB3 Gen X"},
                         Case{2, "baMinDPaux", "DP AUX"}, Case{3, "baMinDPmain", "DP Main"},
                         Case{4, "baMaxPCIe", "PCIe"}, Case{5, "baMaxHI", "Host Interface"},
                         Case{6, "baMaxUSB3GenT", "USB3 Gen T"}, Case{7, "Reserved", "Reserved"},
                         Case{0xFFFF, "Reserved", "Reserved"}}) {
        EXPECT_EQ(GetBufferAllocationParameterName(c.id), CSafeString(c.name)) << c.id;
        EXPECT_EQ(GetPathTypeFromBufferAllocationParameter(c.id), CSafeString(c.pathType)) << c.id;
    }
}

class TunnelingEnabled : public PathBenchTest
{
protected:
    void SetUp() override { InitOn(HubBench()); }

    // Writes the router's tunnelling-on bits and Configuration Valid; the
    // router sets Configuration Ready a little later.
    void Configure(std::uint32_t bits)
    {
        EUSB4EventCode* none = nullptr;
        HALWriteDwordWithMaskToUSB4ConfigSpace(kRutText, 0, "DEVICE", 5, bits, 0x93000000u, none);
        m_clock.advance(std::chrono::milliseconds(50));
        ClearLines();
    }
};

constexpr std::uint32_t kPto = 1u << 24, kUto = 1u << 25, kHsgt = 1u << 28, kTunnelingChecksValid = 1u << 31;

TEST_F(TunnelingEnabled, NeedsTheProtocolsBitAndConfigurationReady)
{
    struct Case
    {
        std::uint32_t bits;
        std::uint32_t type;
        bool enabled;
        char const* message;
    };
    const Case cases[] = {
        {kPto | kTunnelingChecksValid, 0x100101, true, nullptr},
        {kPto | kTunnelingChecksValid, 0x100102, true, nullptr},
        {kUto | kTunnelingChecksValid, 0x100101, false, "PCIe Tunneling is not enabled in Router Configuration Space (PCIe "
                                         "Tunneling On _PTO_ = 0b)"},
        {kUto | kTunnelingChecksValid, 0x200102, true, nullptr},
        {kPto | kTunnelingChecksValid, 0x200101, false, "USB3 Gen X Tunneling is not enabled"},
        {kHsgt | kTunnelingChecksValid, 0x210101, true, nullptr},
        {kUto | kTunnelingChecksValid, 0x210102, false, "USB3 Gen T Tunneling is not enabled"},
        // DP and other types only need Configuration Ready.
        {kTunnelingChecksValid, 0x0E0101, true, nullptr},
        {kTunnelingChecksValid, 0x000001, true, nullptr},
        {kPto | kUto | kHsgt, 0x100101, false, "Protocol Tunneling is not ready (Configuration Ready _CR_ = 0b)"},
        {0, 0x0E0102, false, "Protocol Tunneling is not ready"},
    };
    for (Case const& c : cases) {
        Configure(c.bits);
        EXPECT_EQ(IsTunnelingEnabled(kRutText, EUSB4AdapterType(c.type)), c.enabled) << std::hex << c.type;
        std::vector<std::string> aborts;
        for (PathBenchLine const& line : Lines())
            if (line.status == TEST_STATUS_ABORT)
                aborts.push_back(line.text);
        if (c.message == nullptr) {
            EXPECT_TRUE(aborts.empty()) << std::hex << c.type;
            continue;
        }
        ASSERT_EQ(aborts.size(), 1u) << std::hex << c.type;
        EXPECT_EQ(aborts[0].rfind(std::string(kRutText) + ": ", 0), 0u) << aborts[0];
        EXPECT_NE(aborts[0].find(c.message), std::string::npos) << aborts[0];
    }
}

} // namespace
