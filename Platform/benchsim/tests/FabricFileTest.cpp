// The bench file's host router and device sections.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "benchsim/Bench.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

using namespace fabric;
using namespace regs;

// A bare member without the enclosing braces, so that File() can put a devices member after it in
// the same object.
constexpr const char* kHost = R"("host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}})";

// Takes the JSON array of devices as text: File("[]") gives an object with the host above and an
// empty device list.
std::string File(const std::string& devices)
{
    return std::string("{") + kHost + ", \"devices\": " + devices + "}";
}

// Parsing and building both happen inside the try, so an error from either step is caught. A file
// that builds gives an empty string, which matches none of the expected messages, and an exception
// of another type escapes and fails the test.
std::string ErrorOf(const std::string& text)
{
    try {
        (void)BenchFile::Parse(text, "bench.json").build();
    } catch (const BenchFileError& error) {
        return error.what();
    }
    return {};
}

// The error is the complete message, compared for equality, so rewording a message means changing
// its row here.
struct BadFile {
    const char* name;
    std::string text;
    const char* error;
};

TEST(FabricBenchFile, RejectsWhatNoBenchCanBeNamingTheMember)
{
    // The first rows break the rules for single members and are named by their JSON path; those
    // with "fabric:" are well formed but describe a tree that cannot exist. Messages print a route
    // with level 1 last over seven levels, so "at": [1, 3] reads 0 0 0 0 0 3 1. Adapter numbers
    // end at 63, which makes 64 the first bad one.
    const BadFile cases[] = {
        {"host router without a host interface", R"({"host": {"hostRouter": {}}})",
         "bench.json: member \"host.hostRouter\" needs a host interface: list \"host.hostInterfaces\" before it"},
        {"devices without a host router", R"({"devices": [{"at": [1]}]})",
         "bench.json: member \"devices\" needs a host router: list \"host.hostRouter\" before it"},
        {"unknown router member",
         R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"upstreamAdapter": 1}}})",
         "bench.json: unknown member \"host.hostRouter.upstreamAdapter\""},
        {"version 3", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"version": 3}}})",
         "bench.json: member \"host.hostRouter.version\" must be a whole number from 1 to 2"},
        {"route too long", File(R"([{"at": [1, 1, 1, 1, 1, 1, 1, 1]}])"),
         "bench.json: member \"devices[0].at\" must list one to seven adapters, level 1 first"},
        {"route of adapter 64", File(R"([{"at": [64]}])"),
         "bench.json: member \"devices[0].at[0]\" must be a whole number from 1 to 63"},
        {"unknown adapter type", File(R"([{"at": [1], "adapters": [{"number": 5, "type": "hdmi"}]}])"),
         "bench.json: member \"devices[0].adapters[0].type\" must be one of dpIn, dpOut, pcieDown, pcieUp, usb3Down, "
         "usb3Up, usb3GenTDown, usb3GenTUp"},
        {"unknown variant", File(R"([{"at": [1], "variant": "tbt4"}])"),
         "bench.json: member \"devices[0].variant\" must be \"usb4\" or \"tbt3\""},
        {"link of Gen 5", File(R"([{"at": [1], "link": {"generation": 5}}])"),
         "bench.json: member \"devices[0].link.generation\" must be a whole number from 2 to 4"},
        {"DROM not hexadecimal", File(R"([{"at": [1], "drom": "0g"}])"),
         "bench.json: member \"devices[0].drom\" must be hexadecimal digits only"},
        {"no router above", File(R"([{"at": [1, 3]}])"),
         "bench.json: fabric: device at 0 0 0 0 0 3 1: no router at 0 0 0 0 0 0 1 to hang on"},
        {"two routers at one route", File(R"([{"at": [1]}, {"at": [1]}])"),
         "bench.json: fabric: device at 0 0 0 0 0 0 1: two routers at one route"},
        {"hung on lane 1", File(R"([{"at": [2]}])"),
         "bench.json: fabric: device at 0 0 0 0 0 0 2: adapter 2 of its parent is not a downstream USB4 port"},
        {"hung on the parent's upstream port", File(R"([{"at": [1]}, {"at": [1, 1]}])"),
         "bench.json: fabric: device at 0 0 0 0 0 1 1: adapter 1 of its parent is not a downstream USB4 port"},
        {"upstream on lane 1", File(R"([{"at": [1], "upstreamAdapter": 2}])"),
         "bench.json: fabric: device at 0 0 0 0 0 0 1: upstream adapter 2 is not the first lane of a USB4 port"},
        {"adapter on a lane", File(R"([{"at": [1], "adapters": [{"number": 3, "type": "dpIn"}]}])"),
         "bench.json: fabric: device at 0 0 0 0 0 0 1: protocol adapter 3 (taken, out of range or of no known type)"},
        {"no such host interface",
         R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"hostInterface": "0000:00:0d.3"}}})",
         "bench.json: fabric: no host interface 0000:00:0d.3"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
    // failed.
    for (const BadFile& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.error) << c.name;
}

//   [Host] on platform host interface 4, version 2, host interface adapter 9, DP IN 6
//     3 |
//   [Left] version 2, up on its adapter 3, PCIe up 5, Gen 2 x1 link
TEST(FabricBenchFile, ReadsEveryRouterMember)
{
    // The values differ from one another so that a mixed-up member shows. Three ports take
    // adapters 1 to 6 of the host router, so DP IN sits on 7, the host interface on 9, and the
    // locked adapter 5 is the first lane of the third port. Left has two ports on 1 to 4, is
    // attached by the second one at adapter 3, and has PCIe up on 5.
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {
            "hostInterfaces": [{"pci": "0000:00:0d.2"}, {"platform": 4}],
            "hostRouter": {"hostInterface": "kestrel.4", "version": 2, "usb4Ports": 3, "hostInterfaceAdapter": 9,
                           "vendor": "0x8087", "product": "0x0b26", "tbt3NotSupported": true,
                           "adapters": [{"number": 7, "type": "dpIn"}], "locked": [5]}
        },
        "devices": [
            {"at": [3], "name": "Left", "version": 2, "upstreamAdapter": 3, "usb4Ports": 2,
             "adapters": [{"number": 5, "type": "pcieUp"}], "drom": "A5",
             "link": {"generation": 2, "width": 1, "bonding": false, "retimers": 2, "trainingTimeMs": 0}}
        ]
    })", "fabric.json").buildUnique();
    Fabric* fabric = bench->find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    // The platform host interface is second in the list, so this fails if the name in the file is
    // ignored and the first one is taken.
    EXPECT_EQ(fabric->hostInterface().instanceName(), "kestrel.4");
    // The product ID fills the upper 16 bits and the vendor ID the lower: 0x0b26 and 0x8087 give
    // 0x0B268087.
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_0), 0x0B268087u);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_4).value() >> 24, USB4_VERSION_2_0);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_6), ROUTER_CS_6_TNS);
    EXPECT_EQ(fabric->peek(Route{}, Space::Adapter, 9, ADP_CS_2), 0x000002u);
    EXPECT_EQ(fabric->peek(Route{}, Space::Adapter, 7, ADP_CS_2), 0x0E0101u);
    EXPECT_TRUE(fabric->peek(Route{}, Space::Adapter, 5, ADP_CS_4).value() & ADP_CS_4_LOCK);
    EXPECT_EQ(fabric->peek(Route{3}, Space::Adapter, 5, ADP_CS_2), 0x100102u);
    // The mask keeps the upstream adapter field, which starts at bit 8, and the shift brings it
    // down to the plain number 3.
    EXPECT_EQ((fabric->peek(Route{3}, Space::Router, 0, ROUTER_CS_1).value() & ROUTER_CS_1_UPSTREAM_ADAPTER_MASK) >> 8,
              3u);
    // The device gives no vendor or product, so the text shows the defaults 0x1234 and 0x2000. The
    // DROM "A5" is two hexadecimal digits and so one byte.
    std::ostringstream shown;
    bench->describe(shown);
    EXPECT_NE(shown.str().find("[Left] route 0 0 0 0 0 0 3, USB4 version 2 router, vendor 0x1234, product 0x2000, "
                               "upstream adapter 3, DROM 1 bytes\n"),
              std::string::npos)
        << shown.str();
    // The link is described from the parent's side, so adapter 3 here is the host's, taken from
    // "at", and not Left's upstream adapter of the same number.
    EXPECT_NE(shown.str().find("link from [Host] adapter 3: Gen 2, 1 lane, cannot bond, 2 retimers, CL0 0 ms"),
              std::string::npos)
        << shown.str();
}

} // namespace
