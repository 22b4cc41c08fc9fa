// "analyzer": the analyzer computer, e.g.
//   "analyzer": {
//     "port": 0,
//     "software": "10.12", "build": 4271,
//     "units": [ { "serial": 20001, "hardware": "0x13", "firmware": 112, "busEngine": 7, "usb4Mode": true,
//                  "link": [1, 3] } ],
//     "files": { "C:\\ProgramData\\...\\SB.rec": "19=0\n14=1\n" },
//     "scripts": { "TD.4.010.vse": { "pass": false, "failures": 2, "summary": "...", "requirement": "5_1_2_1_1",
//                                    "variables": { "isUFPTrace": "1" } } },
//     "decodeMs": 200,
//     "link": [1],
//     "unplugMs": 100,
//     "exerciser": [1],
//     "informationKey": "5C3F7A9E-2B41-4D8A-9E6C-1F0B7D2A4C63",
//     "linkTraffic": {"packetsPerMs": 100, "why": "..."}
//   }
// Port 0 takes a free port. Scripts the bench does not model take their verdict from "scripts",
// with the script variables the verdict states ("variables", name: text), which tests read back.
// "link" is the route (level 1 first) of the device router whose cable the analyzer sits in, which
// one UsbUnplugPlug keeps unplugged for "unplugMs" before it plugs it again;
// "exerciser" the route of the device router the exerciser plays, whose link its programs' link
// actions act on; a unit's "link" that of the link the operator cabled the unit into, whose records
// alone it records (without it: "link", the link the fabric marks, or the exerciser's).
// "linkTraffic" states the rate of a live link's own traffic that the bench does not draw (the packets
// each end sends each millisecond), with why.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"

namespace {

// "10.12": the major and minor numbers in hexadecimal, as the version texts show them.
std::uint16_t SoftwareVersion(const BenchJson& member)
{
    const std::string text = member.text();
    const std::size_t dot = text.find('.');
    unsigned major = 0;
    unsigned minor = 0;
    const auto readHex = [](std::string_view part, unsigned& value) {
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value, 16);
        return !part.empty() && error == std::errc() && end == part.data() + part.size() && value <= 0xFF;
    };
    if (dot == std::string::npos || !readHex(std::string_view(text).substr(0, dot), major) ||
        text.size() - dot - 1 != 2 || !readHex(std::string_view(text).substr(dot + 1), minor))
        member.fail("must be a version such as \"10.12\"");
    return static_cast<std::uint16_t>(major << 8 | minor);
}

// A device router's route, level 1 first.
std::vector<std::uint8_t> DeviceRoute(const BenchJson& member)
{
    const std::vector<BenchJson> levels = member.elements();
    if (levels.empty() || levels.size() > fabric::kRouteLevels)
        member.fail("must list one to seven adapters, level 1 first");
    std::vector<std::uint8_t> route;
    for (const BenchJson& level : levels)
        route.push_back(static_cast<std::uint8_t>(level.number(1, fabric::kMaxAdapter)));
    return route;
}

// A unit records a link of the fabric listed before the analyzer: the uplink of a device router.
void CheckUnitLink(const BenchJson& member, const std::vector<std::uint8_t>& levels, const BenchBuilder& builder)
{
    fabric::Route route;
    for (const std::uint8_t level : levels)
        route = route.child(level);
    const fabric::FabricPart* fabric = builder.last<fabric::FabricPart>();
    const bool known = fabric && std::any_of(fabric->spec.devices.begin(), fabric->spec.devices.end(),
                                             [&](const fabric::DeviceSpec& device) { return device.route == route; });
    if (!known)
        member.fail("is no link of the bench: no device router at " + route.text() +
                    (fabric ? "" : " (list the fabric's \"devices\" before the analyzer)"));
}

AnalyzerUnit Unit(const BenchJson& entry, const BenchBuilder& builder)
{
    entry.allowMembers({"serial", "hardware", "firmware", "busEngine", "usb4Mode", "link"});
    AnalyzerUnit unit;
    unit.serial = static_cast<std::uint32_t>(entry.member("serial").number(0, 0xFFFFFFFF));
    unit.hardwareCode = static_cast<std::int64_t>(entry.number("hardware", 0x11, 0, 0xFFFFFFFF));
    unit.firmwareVersion = static_cast<std::uint32_t>(entry.number("firmware", unit.firmwareVersion, 0, 0xFFFFFFFF));
    unit.busEngineVersion = static_cast<std::uint32_t>(entry.number("busEngine", unit.busEngineVersion, 0, 0xFFFFFFFF));
    if (entry.has("usb4Mode"))
        unit.usb4Mode = entry.member("usb4Mode").flag();
    if (entry.has("link")) {
        unit.link = DeviceRoute(entry.member("link"));
        CheckUnitLink(entry.member("link"), unit.link, builder);
    }
    return unit;
}

void ReadLinkTraffic(const BenchJson& member, AnalyzerSetup& setup)
{
    member.allowMembers({"packetsPerMs", "why"});
    setup.linkTrafficPerMs = static_cast<std::uint32_t>(member.member("packetsPerMs").number(0, 1000000));
    setup.linkTrafficWhy = member.member("why").text();
    if (setup.linkTrafficWhy.empty())
        member.member("why").fail("must say why the bench states the link's traffic");
}

StatedVerdict Verdict(const BenchJson& entry)
{
    entry.allowMembers({"pass", "failures", "summary", "requirement", "variables"});
    StatedVerdict verdict;
    verdict.pass = entry.member("pass").flag();
    verdict.failures = static_cast<unsigned>(entry.number("failures", verdict.pass ? 0 : 1, 0, 1000000));
    if (entry.has("summary"))
        verdict.summary = entry.member("summary").text();
    if (entry.has("requirement"))
        verdict.requirement = entry.member("requirement").text();
    if (entry.has("variables"))
        for (const auto& [name, value] : entry.member("variables").members())
            verdict.variables[name] = value.text();
    return verdict;
}

void ReadAnalyzer(const BenchJson& section, BenchBuilder& builder)
{
    section.allowMembers({"port", "software", "build", "units", "files", "scripts", "decodeMs", "link", "unplugMs",
                          "exerciser", "informationKey", "linkTraffic"});
    AnalyzerSetup setup;
    setup.port = static_cast<std::uint16_t>(section.number("port", 0, 0, 65535));
    if (section.has("software"))
        setup.softwareVersion = SoftwareVersion(section.member("software"));
    setup.softwareBuild = static_cast<std::uint32_t>(section.number("build", setup.softwareBuild, 0, 0xFFFFFFFF));
    for (const BenchJson& entry : section.member("units").elements()) {
        const AnalyzerUnit unit = Unit(entry, builder);
        const bool repeated = std::any_of(setup.units.begin(), setup.units.end(),
                                          [&](const AnalyzerUnit& other) { return other.serial == unit.serial; });
        if (repeated)
            entry.fail("repeats the serial number " + std::to_string(unit.serial));
        setup.units.push_back(unit);
    }
    if (section.has("files")) {
        for (const auto& [path, contents] : section.member("files").members()) {
            try {
                RemoteFileStore::Relative(path);
            } catch (const AnalyzerError& error) {
                contents.fail(std::string("is no file of the analyzer computer: ") + error.what());
            }
            setup.files[path] = contents.text();
        }
    }
    if (section.has("scripts"))
        for (const auto& [name, verdict] : section.member("scripts").members())
            setup.scriptVerdicts[name] = Verdict(verdict);
    setup.decodeTime =
        std::chrono::milliseconds(section.number("decodeMs", setup.decodeTime.count(), 0, 3600000));
    if (section.has("link"))
        setup.link = DeviceRoute(section.member("link"));
    setup.unplugTime =
        std::chrono::milliseconds(section.number("unplugMs", setup.unplugTime.count(), 0, 3600000));
    if (section.has("exerciser"))
        setup.exerciser = DeviceRoute(section.member("exerciser"));
    if (section.has("informationKey"))
        setup.informationKey = section.member("informationKey").text();
    if (section.has("linkTraffic"))
        ReadLinkTraffic(section.member("linkTraffic"), setup);
    builder.analyzer(setup);
}

const BenchSection kSection{"analyzer", &ReadAnalyzer};

} // namespace
