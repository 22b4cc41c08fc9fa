// The xHCI controller model against the xHCI register definitions and the
// hub class: the capability registers and the protocol ranges they lead to,
// PORTSC's write-1-to-clear bits and resets that end on the clock, which
// device a slot's route string reaches, and the xHCI part of the bench file.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/xhci/XhciController.h"
#include "groundwork/Clock.h"

namespace {

// Values written out from the xHCI definition, not taken from the model.
constexpr std::uint32_t kOperationalBase = 0x400; // the first port register set
// PORTSC bits that are read as state or written as commands. PED is both: it reads as enabled, and
// writing 1 to it disables the port, so a value read back must not be written again without
// thought.
constexpr std::uint32_t kCcs = 1u << 0, kPed = 1u << 1, kPr = 1u << 4, kPp = 1u << 9, kLws = 1u << 16;
// CSC, WRC, PRC and PLC are change bits: the controller sets them, and software clears each by
// writing 1 to it.
constexpr std::uint32_t kCsc = 1u << 17, kWrc = 1u << 19, kPrc = 1u << 21, kPlc = 1u << 22, kWpr = 1u << 31;
// Link states as plain field values. A write has to shift them to bit 5, so U3 becomes 0x60.
constexpr std::uint32_t kU0 = 0, kU3 = 3, kPolling = 7;
constexpr std::uint32_t kHighSpeedId = 3, kGen1x1Id = 4;

// The shift binds tighter than the mask in both helpers. A PORTSC of 0xE03 (speed 3, powered,
// enabled, connected) gives link state 0 and speed ID 3.
std::uint32_t LinkState(std::uint32_t portsc) { return portsc >> 5 & 0xF; }
std::uint32_t SpeedId(std::uint32_t portsc) { return portsc >> 10 & 0xF; }

// Fixture that puts every test on a clock of its own which moves only through m_Clock.advance, so
// resets and link changes end at exact, repeatable moments. The helpers hide the register spaces:
// 0 holds the capabilities, 1 the operational registers with the ports.
class XhciModel : public ::testing::Test {
protected:
    // The result of find is dereferenced unchecked, so the bench must have been built with xhci().
    static XhciController& Controller(Bench& bench) { return *bench.find<XhciController>(); }

    // A refused read is reported but does not end the test, since ASSERT macros can't be used in a
    // function that returns a value. The starting pattern then makes a value that was never filled
    // in easy to spot.
    static std::uint32_t Register(XhciController& controller, std::uint32_t space, std::uint32_t offset)
    {
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(controller.readRegister(space, offset, value)) << "space " << space << " offset " << offset;
        return value;
    }
    // Ports count from 1 and their register sets lie 0x10 apart, so port 5 is read at 0x440.
    static std::uint32_t Portsc(XhciController& controller, std::uint8_t port)
    {
        return Register(controller, 1, kOperationalBase + 0x10u * (port - 1u));
    }
    // Writes the whole register, so callers repeat kPp to keep the port powered. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    static void WritePortsc(XhciController& controller, std::uint8_t port, std::uint32_t value)
    {
        ASSERT_TRUE(controller.writeRegister(1, kOperationalBase + 0x10u * (port - 1u), value));
    }
    // The buffer length is taken from wLength, so data must have room for that many bytes. The
    // null default suits requests without a data stage.
    static BenchXhciCompletion Control(XhciController& controller, std::uint32_t handle, BenchXhciSetup setup,
                                       std::uint8_t* data = nullptr)
    {
        return controller.control(handle, setup, data, setup.wLength);
    }

    // Must stay declared before m_Override, which binds to it: members are built in this order and
    // destroyed in reverse, so the override never outlives its clock.
    ManualClock m_Clock;
    ClockOverride m_Override{m_Clock};
};

// --- Capabilities ---------------------------------------------------------------------------

struct PortRanges {
    // Becomes the test name's suffix unchanged, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::uint8_t usb2Ports;
    std::uint8_t usb3Ports;
    std::uint8_t usb3Minor;
};

// The first three rows have ports of both generations; the last two leave one generation out,
// which must drop its capability altogether.
const PortRanges kRanges[] = {
    {"both_ranges_3_1", 4, 4, 1},
    {"both_ranges_3_0", 2, 6, 0},
    {"both_ranges_3_2", 1, 2, 2},
    {"usb2_only", 3, 0, 0},
    {"usb3_only", 0, 2, 1},
};

// Adds the parameter through WithParamInterface because XhciModel already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class XhciCapabilities : public XhciModel, public ::testing::WithParamInterface<PortRanges> {
};

// Finds the port ranges as a driver would, by following the capability list from register to
// register, and compares them with what the configuration asks for.
TEST_P(XhciCapabilities, LeadSoftwareToOneSupportedProtocolRangePerUsbGeneration)
{
    XhciControllerConfig config;
    config.usb2Ports = GetParam().usb2Ports;
    config.usb3Ports = GetParam().usb3Ports;
    config.usb3Minor = GetParam().usb3Minor;
    config.maxSlots = 32;
    Bench bench = BenchBuilder().xhci(config).build();
    XhciController& xhci = Controller(bench);

    // One dword holds two registers: the low byte is the capability length, the upper half the
    // interface version, 0x0110 for 1.1.
    const std::uint32_t capLength = Register(xhci, 0, 0x00);
    EXPECT_EQ(capLength & 0xFF, 0x20u);
    EXPECT_EQ(capLength >> 16, 0x0110u);
    const std::uint32_t hcs1 = Register(xhci, 0, 0x04);
    EXPECT_EQ(hcs1 & 0xFF, 32u) << "MaxSlots";
    EXPECT_EQ(hcs1 >> 24, config.usb2Ports + config.usb3Ports) << "MaxPorts";

    // Walk the extended capabilities from xECP (HCCPARAMS1 bits 31:16, in dwords).
    struct Range {
        std::uint32_t major, minor, first, count;
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> ranges;
    std::uint32_t at = (Register(xhci, 0, 0x10) >> 16) * 4;
    // An offset of 0 would mean that there is no list, and the loop below would check nothing.
    ASSERT_NE(at, 0u);
    // The guard stops after 16 entries, so a list that links back to itself fails the size check
    // below instead of hanging the test.
    for (int guard = 0; at != 0 && guard < 16; ++guard) {
        // From the low byte up, the header holds the capability ID, the distance to the next
        // capability, the minor and the major revision.
        const std::uint32_t header = Register(xhci, 0, at);
        ASSERT_EQ(header & 0xFF, 2u) << "a Supported Protocol capability";
        // The name is stored low byte first: 0x55 is the U and 0x20 the closing space.
        EXPECT_EQ(Register(xhci, 0, at + 4), 0x20425355u) << "named \"USB \"";
        const std::uint32_t ports = Register(xhci, 0, at + 8);
        // The low byte of the ports dword is the first port and the next byte the count, so 0x0405
        // means four ports from port 5.
        ranges.push_back({header >> 24, header >> 16 & 0xFF, ports & 0xFF, ports >> 8 & 0xFF});
        const std::uint32_t next = header >> 8 & 0xFF;
        // The distance counts dwords from this capability, not from the start of the space, and 0
        // ends the list.
        at = next == 0 ? 0 : at + next * 4;
    }
    // USB 3 ports are numbered after the USB 2 ports. With 4 and 4 the ranges start at 1 and 5;
    // with no USB 2 ports the USB 3 range starts at 1.
    std::vector<Range> expected;
    if (config.usb2Ports != 0)
        expected.push_back({2, 0, 1, config.usb2Ports});
    if (config.usb3Ports != 0)
        expected.push_back({3, config.usb3Minor, config.usb2Ports + 1u, config.usb3Ports});
    // Has to end the test on a mismatch, because the loop below indexes expected by the size of
    // ranges.
    ASSERT_EQ(ranges.size(), expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ranges[i].major, expected[i].major) << i;
        EXPECT_EQ(ranges[i].minor, expected[i].minor) << i;
        EXPECT_EQ(ranges[i].first, expected[i].first) << i;
        EXPECT_EQ(ranges[i].count, expected[i].count) << i;
    }

    // And the PCI function says it is an xHCI controller (class 0C, subclass 03, interface 30).
    std::uint8_t classCode[4] = {};
    // The dword at 0x08 starts with the revision ID in byte 0, so the class code runs upwards from
    // byte 1, interface first.
    ASSERT_TRUE(xhci.configSpace(0x08, 4, classCode, true));
    EXPECT_EQ(classCode[1], 0x30);
    EXPECT_EQ(classCode[2], 0x03);
    EXPECT_EQ(classCode[3], 0x0C);
}

INSTANTIATE_TEST_SUITE_P(XhciModel, XhciCapabilities, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XhciModel, RegistersOutsideTheirSpaceOrOffADwordAreRefused)
{
    Bench bench = BenchBuilder().xhci().build();
    XhciController& xhci = Controller(bench);
    std::uint32_t value = 0;
    EXPECT_FALSE(xhci.readRegister(0, 0x1000, value));
    // Offset 2 lies inside the operational space but is not a multiple of 4.
    EXPECT_FALSE(xhci.readRegister(1, 0x02, value));
    // The default controller has 8 ports with sets from 0x400 to 0x470, so 0x480 is the first
    // offset past them.
    EXPECT_FALSE(xhci.readRegister(1, kOperationalBase + 0x10 * 8, value)) << "past the last port register set";
    EXPECT_FALSE(xhci.readRegister(7, 0, value));
    EXPECT_FALSE(xhci.writeRegister(0, 0x04, 0)) << "capabilities are read-only";
}

// --- Root ports -----------------------------------------------------------------------------

// [xhci] connector 1: high-speed device (USB 2 port 1)
TEST_F(XhciModel, Usb2PortIsPoweredResetOnTheClockAndDisabledByWritingPed)
{
    XhciControllerConfig config;
    config.resetMs = 50;
    Bench bench = BenchBuilder().xhci(config).usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)).build();
    XhciController& xhci = Controller(bench);

    EXPECT_EQ(Portsc(xhci, 1) & (kPp | kCcs), 0u) << "port power control: off after the controller's reset";
    WritePortsc(xhci, 1, kPp);
    std::uint32_t portsc = Portsc(xhci, 1);
    // PED is in the mask but not in the expected value, which is how its absence is checked; the
    // later masks work the same way.
    EXPECT_EQ(portsc & (kCcs | kCsc | kPed), kCcs | kCsc) << "connected, not yet enabled";
    EXPECT_EQ(LinkState(portsc), kPolling);

    WritePortsc(xhci, 1, kPp | kCsc);
    EXPECT_EQ(Portsc(xhci, 1) & (kCcs | kCsc), kCcs) << "CSC is cleared by writing 1, CCS stays";

    WritePortsc(xhci, 1, kPp | kPr);
    EXPECT_EQ(Portsc(xhci, 1) & (kPr | kPed), kPr);
    // Stopping at 49 ms and then adding 1 ms pins the end of the reset to exactly the configured
    // 50 ms.
    m_Clock.advance(std::chrono::milliseconds(49));
    EXPECT_EQ(Portsc(xhci, 1) & (kPr | kPed | kPrc), kPr) << "the reset lasts its bench time";
    m_Clock.advance(std::chrono::milliseconds(1));
    portsc = Portsc(xhci, 1);
    // One read must show all of it: PR has dropped by itself, the port is enabled and the reset
    // change is set.
    EXPECT_EQ(portsc & (kPr | kPed | kPrc), kPed | kPrc);
    EXPECT_EQ(LinkState(portsc), kU0);
    EXPECT_EQ(SpeedId(portsc), kHighSpeedId);

    // Writing the value read back clears PRC, and its PED bit disables the port.
    WritePortsc(xhci, 1, portsc);
    portsc = Portsc(xhci, 1);
    EXPECT_EQ(portsc & (kPed | kPrc), 0u);
    EXPECT_EQ(portsc & kCcs, kCcs) << "still connected";
}

// [xhci] connector 1: SuperSpeed device (USB 3 port 5)
TEST_F(XhciModel, Usb3PortTrainsOnPowerAndMovesItsLinkOnlyWithTheStrobe)
{
    XhciControllerConfig config;
    // The reset and link times differ, so that a step waiting for the wrong one would show.
    config.resetMs = 20;
    config.linkMs = 5;
    Bench bench = BenchBuilder().xhci(config).usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1)).build();
    XhciController& xhci = Controller(bench);
    // Connector 1 appears twice among the root ports: as USB 2 port 1 and, after the four USB 2
    // ports, as USB 3 port 5, which a SuperSpeed device uses.
    constexpr std::uint8_t kPort = 5;

    WritePortsc(xhci, kPort, kPp);
    std::uint32_t portsc = Portsc(xhci, kPort);
    EXPECT_EQ(portsc & (kCcs | kPed), kCcs | kPed) << "the link trains by itself";
    EXPECT_EQ(LinkState(portsc), kU0);
    EXPECT_EQ(SpeedId(portsc), kGen1x1Id);

    // The shift binds tighter than the OR, so this writes 0x260: power plus a link state field of
    // U3, without the strobe.
    WritePortsc(xhci, kPort, kPp | kU3 << 5);
    EXPECT_EQ(LinkState(Portsc(xhci, kPort)), kU0) << "no link state write without LWS";
    WritePortsc(xhci, kPort, kPp | kLws | kU3 << 5);
    // Accepting the write does not move the link at once; the old state is read until linkMs has
    // passed.
    EXPECT_EQ(LinkState(Portsc(xhci, kPort)), kU0);
    m_Clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(LinkState(Portsc(xhci, kPort)), kU3);

    // U0 is 0, so only the strobe tells this write from one that leaves the link alone.
    WritePortsc(xhci, kPort, kPp | kLws | kU0 << 5);
    m_Clock.advance(std::chrono::milliseconds(5));
    portsc = Portsc(xhci, kPort);
    EXPECT_EQ(LinkState(portsc), kU0);
    EXPECT_EQ(portsc & kPlc, kPlc) << "resume to U0 is a link state change";

    // Clears the link state change left by the resume and starts the warm reset in the same write.
    WritePortsc(xhci, kPort, kPp | kPlc | kWpr);
    m_Clock.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(Portsc(xhci, kPort) & (kPed | kPrc | kWrc), kPed | kPrc | kWrc) << "a warm reset sets both changes";
}

// --- Routing --------------------------------------------------------------------------------

// [xhci] connector 1 (USB 3 port 5): USB 3 hub
//                                      port 2: SuperSpeed device
TEST_F(XhciModel, DevicesBehindAHubAreReachedByTheirRouteStringOnceTheHubKnowsItsDepth)
{
    Bench bench = BenchBuilder()
                      .xhci()
                      .usbDevice(1, UsbDeviceSpec::Hub(4).with(2, UsbDeviceSpec::Device(UsbSpeed::Gen1x1).named("disk")))
                      .build();
    XhciController& xhci = Controller(bench);
    WritePortsc(xhci, 5, kPp);

    // The hub takes a slot and an address like any other device. The slot context starts with root
    // port 5, the speed ID and the route string, 0 for a device directly on the root port, and
    // ends with the control endpoint's packet size, 512 at SuperSpeed.
    const std::uint8_t hubSlot = xhci.enableSlot();
    std::uint8_t address = 0;
    ASSERT_TRUE(xhci.addressDevice(hubSlot, {5, kGen1x1Id, 0, 0, 0, 512}, false, address));
    const std::uint32_t hub = xhci.openEndpoint(hubSlot, BenchXhciEndpoint{});
    ASSERT_NE(hub, 0u);
    // The setup fields are request type, request, value, index and length; completion code 1 is
    // success.
    EXPECT_EQ(Control(xhci, hub, {0x00, 9, 1, 0, 0}).code, 1) << "SET_CONFIGURATION";
    EXPECT_EQ(Control(xhci, hub, {0x23, 3, 8, 2, 0}).code, 1) << "SET_FEATURE(PORT_POWER) of port 2";

    // The same slot serves all attempts below, which also shows that a refused address leaves the
    // slot usable.
    const std::uint8_t slot = xhci.enableSlot();
    // A route string has four bits per hub tier, the lowest for the hub nearest the root port, so
    // 0x2 means port 2 of the first hub.
    EXPECT_FALSE(xhci.addressDevice(slot, {5, kGen1x1Id, 0x2, 0, 0, 512}, false, address))
        << "a hub routes nothing before SET_HUB_DEPTH";
    // The depth is the number of hubs above this one: 0, since it sits on a root port.
    EXPECT_EQ(Control(xhci, hub, {0x20, 12, 0, 0, 0}).code, 1) << "SET_HUB_DEPTH(0)";
    EXPECT_FALSE(xhci.addressDevice(slot, {5, kGen1x1Id, 0x0, 0, 0, 512}, false, address))
        << "route 0 reaches the hub, which has its address";
    EXPECT_FALSE(xhci.addressDevice(slot, {5, kGen1x1Id, 0x3, 0, 0, 512}, false, address)) << "port 3 is empty";
    // Repeats the first attempt's arguments exactly, so only SET_HUB_DEPTH can account for the
    // different result.
    ASSERT_TRUE(xhci.addressDevice(slot, {5, kGen1x1Id, 0x2, 0, 0, 512}, false, address));
    EXPECT_NE(address, 0);

    const std::uint32_t disk = xhci.openEndpoint(slot, BenchXhciEndpoint{});
    std::uint8_t descriptor[64] = {};
    // GET_DESCRIPTOR with value 0x0100 asks for type 1 (device), index 0. Asking for 64 bytes
    // makes the 18-byte answer a short packet.
    const BenchXhciCompletion completion = Control(xhci, disk, {0x80, 6, 0x0100, 0, 64}, descriptor);
    EXPECT_EQ(completion.outcome, bench_xhci::Completed);
    EXPECT_EQ(completion.code, 13) << "a short packet: the device descriptor is 18 bytes";
    // Counts the bytes that were moved, 18, not the 46 left over from the 64 requested.
    EXPECT_EQ(completion.bytes, 18u);
    // The second byte of a descriptor is its type, 1 for a device descriptor.
    EXPECT_EQ(descriptor[1], 1);
}

// Runs the same transfer with and without the fault, so that the missing event can be put down to
// the fault alone.
TEST_F(XhciModel, ALostEventFaultMovesTheDataButPostsNoTransferEvent)
{
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "fault on" : "conforming");
        // A new builder in each pass keeps the two benches independent of each other.
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High));
        if (lost)
            builder.fault("xhci.event.lost");
        Bench bench = builder.build();
        XhciController& xhci = Controller(bench);
        // Power and reset go in one write. The 10 ms below cover the default reset time, after
        // which the USB 2 port is enabled and the device can be addressed.
        WritePortsc(xhci, 1, kPp | kPr);
        m_Clock.advance(std::chrono::milliseconds(10));
        const std::uint8_t slot = xhci.enableSlot();
        std::uint8_t address = 0;
        ASSERT_TRUE(xhci.addressDevice(slot, {1, kHighSpeedId, 0, 0, 0, 64}, false, address));
        const std::uint32_t ep0 = xhci.openEndpoint(slot, BenchXhciEndpoint{});
        std::uint8_t descriptor[18] = {};
        const BenchXhciCompletion completion = Control(xhci, ep0, {0x80, 6, 0x0100, 0, 18}, descriptor);
        EXPECT_EQ(completion.outcome, lost ? bench_xhci::Lost : bench_xhci::Completed);
        // Checked in both passes: the buffer is filled even when the completion is lost. The first
        // byte is the descriptor's own length.
        EXPECT_EQ(descriptor[0], 18);
    }
}

// --- Bench file -----------------------------------------------------------------------------

struct BadXhciFile {
    // Free text; the instantiation below turns it into a valid test name.
    const char* name;
    // JSON text without the enclosing braces, which XhciFileError adds.
    const char* controller; // the one controller's members
    // The full message without the leading file name. It is compared whole, so a change of wording
    // in the parser has to be made here too.
    const char* error;
};

// Each row pairs one mistake with the message that names its path. The two descriptor rows differ
// by one byte: 12 hex announces 18 bytes and the first row holds 17; the second adds the last
// byte, 01, which announces one configuration where the list has none.
const BadXhciFile kBadXhciFiles[] = {
    {"unknown member", R"("pcie": "0000:00:14.0")", R"(unknown member "host.xhciControllers[0].pcie")"},
    {"no root ports", R"("usb2Ports": 0, "usb3Ports": 0)", R"(member "host.xhciControllers[0]" has no root ports)"},
    {"bad speed", R"("devices": [{"port": 1, "kind": "device", "speed": "warp"}])",
     R"(member "host.xhciControllers[0].devices[0].speed" must be low, full, high, gen1x1, gen2x1, gen1x2 or gen2x2)"},
    {"bad kind", R"("devices": [{"port": 1, "kind": "toaster", "speed": "high"}])",
     R"(member "host.xhciControllers[0].devices[0].kind" must be device, hub, compliance, loader or typec_bridge)"},
    {"descriptor shorter than it says",
     R"("devices": [{"port": 1, "kind": "device", "speed": "high", "descriptors": {"device": "12 01 00 02 00 00 00 40 09 12 01 00 00 01 01 02 03", "configurations": []}}])",
     R"(member "host.xhciControllers[0].devices[0].descriptors.device" says it is 18 bytes long but holds 17)"},
    {"configuration count disagrees",
     R"("devices": [{"port": 1, "kind": "device", "speed": "high", "descriptors": {"device": "12 01 00 02 00 00 00 40 09 12 01 00 00 01 01 02 03 01", "configurations": []}}])",
     R"(member "host.xhciControllers[0].devices[0].descriptors.configurations" must hold as many configurations as bNumConfigurations says)"},
    {"two devices on a connector",
     R"("devices": [{"port": 2, "kind": "device", "speed": "high"}, {"port": 2, "kind": "compliance", "speed": "full"}])",
     R"(member "host.xhciControllers[0].devices[1].port" repeats connector 2)"},
    {"connector past the USB 3 ports", R"("usb3Ports": 2, "devices": [{"port": 3, "kind": "device", "speed": "gen2x1"}])",
     R"(member "host.xhciControllers[0].devices[0].port" names no USB 3 root port of this controller)"},
    {"hub past the USB 2 ports", R"("usb2Ports": 1, "devices": [{"port": 2, "kind": "hub"}])",
     R"(member "host.xhciControllers[0].devices[0].port" names no USB 2 root port of this controller)"},
    {"hub port repeated",
     R"("devices": [{"port": 1, "kind": "hub", "devices": [{"port": 1, "kind": "device", "speed": "high"}, {"port": 1, "kind": "device", "speed": "full"}]}])",
     R"(member "host.xhciControllers[0].devices[0].devices[1].port" repeats hub port 1)"},
    {"hub port missing", R"("devices": [{"port": 1, "kind": "hub", "ports": 2, "devices": [{"port": 3, "kind": "device", "speed": "high"}]}])",
     R"(member "host.xhciControllers[0].devices[0].devices[0].port" names no port of a hub with 2 ports)"},
    {"SuperSpeed under a USB 2 hub",
     R"("devices": [{"port": 1, "kind": "hub", "speed": "high", "devices": [{"port": 1, "kind": "device", "speed": "gen1x1"}]}])",
     R"(member "host.xhciControllers[0].devices[0].devices[0].speed" is SuperSpeed, which a USB 2 hub cannot carry)"},
    {"Container ID switch on a device", R"("devices": [{"port": 1, "kind": "device", "speed": "high", "containerId": false}])",
     R"(member "host.xhciControllers[0].devices[0].containerId" is for hubs only)"},
    {"unknown chip", R"("devices": [{"port": 1, "kind": "loader", "chip": "z80"}])",
     R"(member "host.xhciControllers[0].devices[0].chip" must be fx or fx2)"},
};

// Wraps the members in a bench file with a single controller and returns the error's text, or an
// empty string if the file is accepted.
std::string XhciFileError(const char* controller)
{
    // Parsing and building are both inside the try, so it doesn't matter which of them finds the
    // mistake. Exceptions of other types pass through and fail the test.
    try {
        (void)BenchFile::Parse(std::string(R"({"host": {"xhciControllers": [{)") + controller + "}]}}", "bench.json")
            .build();
    } catch (const BenchFileError& error) {
        return error.what();
    }
    return {};
}

class BadXhciFiles : public ::testing::TestWithParam<BadXhciFile> {
};

TEST_P(BadXhciFiles, AreRejectedNamingTheMember)
{
    EXPECT_EQ(XhciFileError(GetParam().controller), std::string("bench.json: ") + GetParam().error);
}

// Replaces each character that isn't a letter or digit, so "no root ports" becomes no_root_ports.
// Row names must still differ after that. The cast is needed because isalnum is undefined for
// negative char values.
INSTANTIATE_TEST_SUITE_P(XhciSection, BadXhciFiles, ::testing::ValuesIn(kBadXhciFiles), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The counterpart of the rejected files: an empty string means that the section was parsed and
// built, at either speed and with ppm given or left out.
TEST(XhciSection, TakesAUsbTypeCBridgeWithOrWithoutAPpm)
{
    EXPECT_EQ(XhciFileError(R"("devices": [{"port": 1, "kind": "typec_bridge", "speed": "gen1x1", "ppm": false}])"), "");
    EXPECT_EQ(XhciFileError(R"("devices": [{"port": 1, "kind": "typec_bridge", "speed": "high"}])"), "");
}

TEST(XhciSection, HubsNestNoDeeperThanFiveTiers)
{
    std::string devices = R"({"port": 1, "kind": "device", "speed": "high"})";
    // Each turn wraps the text so far in one more hub, so the device ends up below five nested
    // hubs, the depth expected to be refused.
    for (int tier = 0; tier < 5; ++tier)
        devices = R"({"port": 1, "kind": "hub", "devices": [)" + devices + "]}";
    const std::string error = XhciFileError((R"("devices": [)" + devices + "]").c_str());
    // Looks for part of the message only, because the member path before it grows with the
    // nesting.
    EXPECT_NE(error.find("nests hubs deeper than five tiers"), std::string::npos) << error;
}

} // namespace
