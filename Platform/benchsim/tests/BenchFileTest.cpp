#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include <stdlib.h>

#include "NestedText.h"
#include "benchsim/Bench.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Usb4PortRegisters.h"
#include "benchsim/fabric/RouterRegisters.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/file/BenchFileChain.h"
#include "benchsim/file/BenchFileText.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

std::string ErrorOf(const std::string& text)
{
    try {
        (void)BenchFile::Parse(text, "bench.json").build();
    } catch (const BenchFileError& error) {
        return error.what();
    }
    return {};
}

struct BadFile {
    const char* name;
    const char* text;
    const char* error;
};

const BadFile kBadFiles[] = {
    {"not JSON", "{\"host\": ", "bench.json: not valid JSON at line 1, column 10: Invalid value."},
    {"not JSON on a later line", "{\n  \"host\": {\n    \"x\": ]\n}", "bench.json: not valid JSON at line 3, column 10: Invalid value."},
    {"trailing text", "{} {}", "bench.json: not valid JSON at line 1, column 4: The document root must not be followed by other values."},
    {"top level an array", "[]", "bench.json: the top level must be an object"},
    {"unknown top-level member", "{\"hosts\": {}}", "bench.json: unknown member \"hosts\""},
    {"unknown member of a group", "{\"host\": {\"router\": 1}}", "bench.json: unknown member \"host.router\""},
    {"group not an object", "{\"host\": []}", "bench.json: member \"host\" must be an object"},
    {"section repeated", "{\"timeScale\": 2, \"timeScale\": 3}", "bench.json: member \"timeScale\" appears twice"},
    {"time scale zero", "{\"timeScale\": 0}", "bench.json: member \"timeScale\" must be a whole number from 1 to 1000000 or \"stepped\""},
    {"time scale text", "{\"timeScale\": \"fast\"}", "bench.json: member \"timeScale\" must be a whole number from 1 to 1000000 or \"stepped\""},
    {"time scale negative", "{\"timeScale\": -5}", "bench.json: member \"timeScale\" must be a whole number from 1 to 1000000 or \"stepped\""},
    {"time scale fraction", "{\"timeScale\": 2.5}", "bench.json: member \"timeScale\" must be a whole number from 1 to 1000000 or \"stepped\""},
    {"time-calculation records past a dump file", "{\"timeCalc\": {\"records\": 223}}",
     "bench.json: member \"timeCalc.records\" must be a whole number from 2 to 222"},
    {"a negative jitter", "{\"timeCalc\": {\"jitterNs\": -1}}",
     "bench.json: member \"timeCalc.jitterNs\" must be a number of nanoseconds from 0 to 1000000"},
    {"an offset as text", "{\"timeCalc\": {\"offsetNs\": \"2\"}}",
     "bench.json: member \"timeCalc.offsetNs\" must be a number of nanoseconds from -1000000 to 1000000"},
    {"unknown time-calculation member", "{\"timeCalc\": {\"period\": 5}}", "bench.json: unknown member \"timeCalc.period\""},
    {"faults not a list", "{\"faults\": \"host_interface.reset.stuck\"}", "bench.json: member \"faults\" must be an array"},
    {"unknown fault", "{\"faults\": [\"router.drom.bad_crcx\"]}",
     "bench.json: member \"faults[0]\" names no fault switch: \"router.drom.bad_crcx\" (benchsim faults lists them)"},
    {"fault not a string", "{\"faults\": [7]}", "bench.json: member \"faults[0]\" must be a string"},
    {"host interfaces not a list", "{\"host\": {\"hostInterfaces\": {}}}",
     "bench.json: member \"host.hostInterfaces\" must be an array"},
    {"unknown host-interface member", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"ringz\": 3}]}}",
     "bench.json: unknown member \"host.hostInterfaces[0].ringz\""},
    {"neither bus", "{\"host\": {\"hostInterfaces\": [{\"rings\": 3}]}}",
     "bench.json: member \"host.hostInterfaces[0]\" must name either \"pci\" or \"platform\""},
    {"both buses", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"platform\": 1}]}}",
     "bench.json: member \"host.hostInterfaces[0]\" must name either \"pci\" or \"platform\""},
    {"bad PCI address", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:20.2\"}]}}",
     "bench.json: member \"host.hostInterfaces[0].pci\" must be a PCI address such as \"0000:00:0d.2\""},
    {"too many rings", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"rings\": 33}]}}",
     "bench.json: member \"host.hostInterfaces[0].rings\" must be a whole number from 1 to 32"},
    {"window too small", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"windowSize\": \"0x39FFC\"}]}}",
     "bench.json: member \"host.hostInterfaces[0].windowSize\" must be a whole number from 0x3A000 to 0x100000"},
    {"window off a dword", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"windowSize\": \"0x3A002\"}]}}",
     "bench.json: member \"host.hostInterfaces[0].windowSize\" must be a whole number of dwords"},
    {"vendor too large", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"vendor\": \"0x10000\"}]}}",
     "bench.json: member \"host.hostInterfaces[0].vendor\" must be a whole number from 0x0 to 0xFFFF"},
    {"platform with a vendor", "{\"host\": {\"hostInterfaces\": [{\"platform\": 2, \"vendor\": 1}]}}",
     "bench.json: member \"host.hostInterfaces[0]\" names a vendor or device, which only a PCI host interface has"},
    {"unknown version", "{\"host\": {\"hostInterfaces\": [{\"pci\": \"0000:00:0d.2\", \"version\": 3}]}}",
     "bench.json: member \"host.hostInterfaces[0].version\" must be a whole number from 1 to 2"},
    {"one instance twice", "{\"host\": {\"hostInterfaces\": [{\"platform\": 2}, {\"platform\": 2}]}}",
     "bench.json: member \"host.hostInterfaces[1]\" repeats the host interface platform 2"},
    {"host router without a host interface", R"({"host": {"hostRouter": {}}})",
     "bench.json: member \"host.hostRouter\" needs a host interface: list \"host.hostInterfaces\" before it"},
    {"devices without a host router", R"({"devices": [{"at": [1]}]})",
     "bench.json: member \"devices\" needs a host router: list \"host.hostRouter\" before it"},
    {"unknown router member",
     R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"upstreamAdapter": 1}}})",
     "bench.json: unknown member \"host.hostRouter.upstreamAdapter\""},
    {"version 3", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"version": 3}}})",
     "bench.json: member \"host.hostRouter.version\" must be a whole number from 1 to 2"},
    {"route too long", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1, 1, 1, 1, 1, 1, 1, 1]}]})",
     "bench.json: member \"devices[0].at\" must list one to seven adapters, level 1 first"},
    {"route of adapter 64", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [64]}]})",
     "bench.json: member \"devices[0].at[0]\" must be a whole number from 1 to 63"},
    {"unknown adapter type", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "adapters": [{"number": 5, "type": "hdmi"}]}]})",
     "bench.json: member \"devices[0].adapters[0].type\" must be one of dpIn, dpOut, pcieDown, pcieUp, usb3Down, "
     "usb3Up, usb3GenTDown, usb3GenTUp, dpOutAux, vendorSpecific"},
    {"unknown variant", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "variant": "tbt4"}]})",
     "bench.json: member \"devices[0].variant\" must be \"usb4\" or \"tbt3\""},
    {"PCI Express capability off a dword", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "pcie": {"expressCapability": "0x42"}}]})",
     "bench.json: member \"devices[0].pcie.expressCapability\" must be a multiple of 4"},
    {"capabilities that overlap", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "pcie": {"expressCapability": "0x40", "powerManagement": "0x70"}}]})",
     "bench.json: member \"devices[0].pcie.powerManagement\" is refused: the power management capability at 0x70 "
     "overlaps the PCI Express capability at 0x40"},
    {"a capability that leaves the space", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"pcie": {"expressCapability": "0xD0"}}}})",
     "bench.json: member \"host.hostRouter.pcie.expressCapability\" is refused: the PCI Express capability at 0xD0 "
     "leaves the configuration space (it takes 0x3C bytes)"},
    {"spare without a name", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("spares": [{"variant": "tbt3"}]})",
     "bench.json: member \"spares[0]\" needs a \"name\", by which the operator's rules name it"},
    {"unknown sideband channel", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "sideband": "tbt4"}]})",
     "bench.json: member \"devices[0].sideband\" must be \"usb4\" or \"tbt3\""},
    {"unknown NVM support", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "nvm": "none"}]})",
     "bench.json: member \"devices[0].nvm\" must be \"present\", \"notImplemented\" or \"unsupported\""},
    {"TBT3 router said to be TBT3-compatible", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "variant": "tbt3", "tbt3Compatible": true}]})",
     "bench.json: member \"devices[0].tbt3Compatible\" belongs to USB4 routers: a \"tbt3\" variant is a TBT3 router"},
    {"unknown cable kind", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "link": {"cable": {"kind": "optical"}}}]})",
     "bench.json: member \"devices[0].link.cable.kind\" must be \"passive\", \"tbt3Active\" or \"usb4Active\""},
    {"shared buffering as a number", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "sharedBuffering": 1}]})",
     "bench.json: member \"devices[0].sharedBuffering\" must be true or false"},
    {"byte counting as a word", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "byteCounting": "no"}]})",
     "bench.json: member \"devices[0].byteCounting\" must be true or false"},
    {"link of Gen 5", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "link": {"generation": 5}}]})",
     "bench.json: member \"devices[0].link.generation\" must be a whole number from 2 to 4"},
    {"unknown link member", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "link": {"cable": {"speed": 4}}}]})",
     "bench.json: unknown member \"devices[0].link.cable.speed\""},
    {"cable of Gen 1", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "link": {"cable": {"generation": 1}}}]})",
     "bench.json: member \"devices[0].link.cable.generation\" must be a whole number from 2 to 4"},
    {"TMU support not a flag", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "tmu": {"timeSync": 1}}]})",
     "bench.json: member \"devices[0].tmu.timeSync\" must be true or false"},
    {"clock offset beyond a frequency offset", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "tmu": {"clockOffsetPpm": -1000}}]})",
     "bench.json: member \"devices[0].tmu.clockOffsetPpm\" must be a number from -900 to 900"},
    {"cable delay not a number", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "link": {"cable": {"delayNs": "5"}}}]})",
     "bench.json: member \"devices[0].link.cable.delayNs\" must be a number from 0.1 to 1000"},
    {"CLx support not a flag", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "clx": {"cl2": 0}}]})",
     "bench.json: member \"devices[0].clx.cl2\" must be true or false"},
    {"DROM not hexadecimal", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "drom": "0g"}]})",
     "bench.json: member \"devices[0].drom\" must be hexadecimal digits only"},
    {"no router above", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1, 3]}]})",
     "bench.json: fabric: device at 0 0 0 0 0 3 1: no router at 0 0 0 0 0 0 1 to hang on"},
    {"two routers at one route", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1]}, {"at": [1]}]})",
     "bench.json: fabric: device at 0 0 0 0 0 0 1: two routers at one route"},
    {"hung on lane 1", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [2]}]})",
     "bench.json: fabric: device at 0 0 0 0 0 0 2: adapter 2 of its parent is not a downstream USB4 port"},
    {"hung on the parent's upstream port",
     R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1]}, {"at": [1, 1]}]})",
     "bench.json: fabric: device at 0 0 0 0 0 1 1: adapter 1 of its parent is not a downstream USB4 port"},
    {"upstream on lane 1", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "upstreamAdapter": 2}]})",
     "bench.json: fabric: device at 0 0 0 0 0 0 1: upstream adapter 2 is not the first lane of a USB4 port"},
    {"adapter on a lane", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "adapters": [{"number": 3, "type": "dpIn"}]}]})",
     "bench.json: fabric: device at 0 0 0 0 0 0 1: protocol adapter 3 (taken, out of range or of no known type)"},
    {"lane error unknown", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "laneErrors": ["OSE", "XYZ"]}]})",
     "bench.json: member \"devices[0].laneErrors[1]\" must be one of OSE, TE, DBE, RDE"},
    {"vendor capability of no form", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "vendorCapabilities": [{"form": "vs", "id": 1, "length": 2}]}]})",
     "bench.json: member \"devices[0].vendorCapabilities[0].form\" must be \"vsc\" or \"vsec\""},
    {"vendor capability without a length", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "vendorCapabilities": [{"form": "vsc", "id": 1, "length": 0}]}]})",
     "bench.json: member \"devices[0].vendorCapabilities[0].length\" must be a whole number from 0x1 to 0xFFFF"},
    {"vendor capability id too large", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "vendorCapabilities": [{"form": "vsec", "id": 256, "length": 2}]}]})",
     "bench.json: member \"devices[0].vendorCapabilities[0].id\" must be a whole number from 0x0 to 0xFF"},
    {"forwarding time negative", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "forwardingTimeNs": -1}]})",
     "bench.json: member \"devices[0].forwardingTimeNs\" must be a whole number from 0 to 10000000"},
    {"plugged not a flag", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "link": {"plugged": "no"}}]})",
     "bench.json: member \"devices[0].link.plugged\" must be true or false"},
    {"analyzer unit link not a route", R"({"analyzer": {"units": [{"serial": 1, "link": [0]}]}})",
     "bench.json: member \"analyzer.units[0].link[0]\" must be a whole number from 1 to 63"},
    {"analyzer unit on no link of the bench", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1]}], "analyzer": {"units": [{"serial": 1, "link": [1, 3]}]}})",
     "bench.json: member \"analyzer.units[0].link\" is no link of the bench: no device router at 0 0 0 0 0 3 1"},
    {"link traffic without why", R"({"analyzer": {"units": [], "linkTraffic": {"packetsPerMs": 100}}})",
     "bench.json: member \"analyzer.linkTraffic\" lacks its member \"why\""},
    {"link traffic with an empty why", R"({"analyzer": {"units": [], "linkTraffic": {"packetsPerMs": 100, "why": ""}}})",
     "bench.json: member \"analyzer.linkTraffic.why\" must say why the bench states the link's traffic"},
    {"link traffic rate too high", R"({"analyzer": {"units": [], "linkTraffic": {"packetsPerMs": 1000001, "why": "x"}}})",
     "bench.json: member \"analyzer.linkTraffic.packetsPerMs\" must be a whole number from 0 to 1000000"},
    {"link traffic with an unknown member", R"({"analyzer": {"units": [], "linkTraffic": {"packetsPerMs": 1, "why": "x", "per": 2}}})",
     "bench.json: unknown member \"analyzer.linkTraffic.per\""},
    {"analyzer unit link before the fabric", R"({"analyzer": {"units": [{"serial": 1, "link": [1]}]}})",
     "bench.json: member \"analyzer.units[0].link\" is no link of the bench: no device router at 0 0 0 0 0 0 1 "
     "(list the fabric's \"devices\" before the analyzer)"},
    {"tunnelled forwarding negative", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, "devices": [{"at": [1], "tunnelledSpreadNs": -1}]})",
     "bench.json: member \"devices[0].tunnelledSpreadNs\" must be a whole number from 0 to 10000000"},
    {"USB3 rate of Gen 1", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "usb3Down", "usb3Rate": "gen1x1"}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].usb3Rate\" must be \"gen2x1\" or \"gen2x2\""},
    {"bandwidth of a DP adapter", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "dpIn", "consumedUpstream": 5}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].consumedUpstream\" is for USB3 adapters only"},
    {"bandwidth past its field", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "usb3Down", "consumedUpstream": 4096}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].consumedUpstream\" must be a whole number from 0x0 to 0xFFF"},
    {"Gen T ports of a USB3 Gen X adapter", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "usb3Down", "genTPorts": [{"port": 1}]}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].genTPorts\" is for USB3 Gen T adapters only"},
    {"Gen T port of an upstream adapter naming a host controller", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {}}, "devices": [{"at": [1], "adapters": [{"number": 5, "type": "usb3GenTUp", )"
     R"("genTPorts": [{"controller": 1, "port": 1}]}]}]})",
     "bench.json: unknown member \"devices[0].adapters[0].genTPorts[0].controller\""},
    {"Gen T port's host controller past its field", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "usb3GenTDown", "genTPorts": [{"controller": 16, "port": 1}]}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].genTPorts[0].controller\" must be a whole number from 0 to 15"},
    {"Gen T port without its number", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"adapters": [{"number": 6, "type": "usb3GenTDown", "genTPorts": [{"controller": 1}]}]}}})",
     "bench.json: member \"host.hostRouter.adapters[0].genTPorts[0]\" lacks its member \"port\""},
    {"xHCI not on the bench", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"xhci": "0000:00:0d.0", "adapters": [{"number": 6, "type": "usb3Down"}]}}, )"
     R"("devices": [{"at": [1], "adapters": [{"number": 5, "type": "usb3Up"}], )"
     R"("usb3Device": {"kind": "compliance", "speed": "gen2x1"}}]})",
     "bench.json: fabric: the host router's xHCI 0000:00:0d.0 is not on the bench (it must be listed before the host "
     "router)"},
    {"xHCI not a PCI address", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"xhci": "0d.0"}}})",
     "bench.json: member \"host.hostRouter.xhci\" must be the PCI address of an xHCI controller listed before it, "
     "such as \"0000:00:0d.0\""},
    {"lane HopIDs below the protocol ones", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"laneHopIds": {"input": 7}}}})",
     "bench.json: member \"host.hostRouter.laneHopIds.input\" must be a whole number from 0x8 to 0x7FF"},
    {"tunnelled USB 2 device", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}}, )"
     R"("devices": [{"at": [1], "usb3Device": {"kind": "compliance", "speed": "high"}}]})",
     "bench.json: member \"devices[0].usb3Device.speed\" must be a SuperSpeed speed: a USB3 tunnel carries only "
     "Enhanced SuperSpeed links"},
    {"tunnelled device on the host", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("hostRouter": {"usb3Device": {"kind": "compliance", "speed": "gen2x1"}}}})",
     "bench.json: unknown member \"host.hostRouter.usb3Device\""},
    {"tunnelled device behind a router without a hub", R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], )"
     R"("xhciControllers": [{"pci": "0000:00:0d.0", "usb2Ports": 0, "usb3Ports": 1}], )"
     R"("hostRouter": {"xhci": "0000:00:0d.0", "adapters": [{"number": 6, "type": "usb3Down"}]}}, )"
     R"("devices": [{"at": [1], "adapters": [{"number": 5, "type": "usb3Up"}, {"number": 6, "type": "usb3Down"}], )"
     R"("usb3Device": {"kind": "compliance", "speed": "gen2x1"}}, )"
     R"({"at": [1, 3], "adapters": [{"number": 5, "type": "usb3Up"}], "usb3Device": {"kind": "compliance", "speed": "gen2x1"}}]})",
     "bench.json: fabric: Device 0 0 0 0 0 0 1 has no internal USB 3.2 hub (a \"usb3Device\" of kind hub) for the "
     "USB device of Device 0 0 0 0 0 3 1"},
    {"no such host interface",
     R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"hostInterface": "0000:00:0d.3"}}})",
     "bench.json: fabric: no host interface 0000:00:0d.3"},
};

class BadBenchFiles : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(BadBenchFiles, AreRejectedNamingTheMemberAndTheFile)
{
    EXPECT_EQ(ErrorOf(GetParam().text), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(BenchFile, BadBenchFiles, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(BenchFile, ReadsEveryHostInterfaceMember)
{
    // [Host] PCI host interface 0000:01:00.3 and platform host interface 7
    const Bench bench = BenchFile::Parse(R"({
        "timeScale": 500,
        "host": {"hostInterfaces": [
            {"name": "left", "pci": "0000:01:00.3", "vendor": 4660, "device": "0xabcd",
             "windowSize": "0x40000", "rings": 16, "version": 2},
            {"platform": 7}
        ]},
        "faults": ["host_interface.reset.stuck"]
    })", "two.json").build();

    EXPECT_EQ(bench.source(), "two.json");
    EXPECT_EQ(bench.timeScale(), 500u);
    const std::vector<HostInterface*> hostInterfaces = bench.models<HostInterface>();
    ASSERT_EQ(hostInterfaces.size(), 2u);
    const HostInterfaceConfig& left = hostInterfaces[0]->config();
    EXPECT_EQ(hostInterfaces[0]->name(), "left");
    EXPECT_EQ(left.pci.text(), "0000:01:00.3");
    EXPECT_EQ(left.vendorId, 0x1234);
    EXPECT_EQ(left.deviceId, 0xABCD);
    EXPECT_EQ(left.windowSize, 0x40000u);
    EXPECT_EQ(left.rings, 16u);
    EXPECT_EQ(left.version, 2u);
    EXPECT_EQ(hostInterfaces[1]->name(), "host interface platform 7");
    EXPECT_EQ(hostInterfaces[1]->config().busType, HostInterfaceBus::Platform);
    EXPECT_EQ(hostInterfaces[1]->config().rings, 12u) << "the default";
    ASSERT_EQ(bench.faults().switchedOn().size(), 1u);
    EXPECT_STREQ(bench.faults().switchedOn()[0]->name(), "host_interface.reset.stuck");
}

//   [Host] on platform host interface 4, version 2, host interface adapter 9, DP IN 6
//     3 |
//   [Left] version 2, up on its adapter 3, PCIe up 5, Gen 2 x1 link
TEST(BenchFile, ReadsEveryRouterMember)
{
    using namespace fabric;
    using namespace fabric::regs;
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {
            "hostInterfaces": [{"pci": "0000:00:0d.2"}, {"platform": 4}],
            "hostRouter": {"hostInterface": "kestrel.4", "version": 2, "usb4Ports": 3, "hostInterfaceAdapter": 9,
                           "vendor": "0x8087", "product": "0x0b26", "tbt3NotSupported": true,
                           "adapters": [{"number": 7, "type": "dpIn"}, {"number": 8, "type": "dpOut", "sink": true}],
                           "locked": [5]}
        },
        "devices": [
            {"at": [3], "name": "Left", "version": 2, "upstreamAdapter": 3, "usb4Ports": 2, "sideband": "tbt3",
             "adapters": [{"number": 5, "type": "pcieUp"}], "drom": "A5",
             "clx": {"cl0s": true, "cl2": false}, "tmu": {"uniDirectional": false, "timeSync": false},
             "link": {"generation": 2, "width": 1, "bonding": false, "retimers": 2, "trainingTimeMs": 0,
                      "deviceGeneration": 2, "asymmetric": false, "analyzer": true,
                      "cable": {"generation": 3, "asymmetric": false}}}
        ]
    })", "fabric.json").buildUnique();
    Fabric* fabric = bench->find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->hostInterface().instanceName(), "kestrel.4");
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_0), 0x0B268087u);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_4).value() >> 24, USB4_VERSION_2_0);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_6), ROUTER_CS_6_TNS);
    EXPECT_EQ(fabric->peek(Route{}, Space::Adapter, 9, ADP_CS_2), 0x01000002u);
    EXPECT_EQ(fabric->peek(Route{}, Space::Adapter, 8, model::kProtocolCapability + ADP_DP_CS_2),
              ADP_DP_CS_2_HPD_STATUS);
    EXPECT_EQ(fabric->peek(Route{}, Space::Adapter, 7, ADP_CS_2), 0x010E0101u);
    EXPECT_TRUE(fabric->peek(Route{}, Space::Adapter, 5, ADP_CS_4).value() & ADP_CS_4_LOCK);
    EXPECT_EQ(fabric->peek(Route{3}, Space::Adapter, 5, ADP_CS_2), 0x01100102u);
    EXPECT_EQ((fabric->peek(Route{3}, Space::Router, 0, ROUTER_CS_1).value() & ROUTER_CS_1_UPSTREAM_ADAPTER_MASK) >> 8,
              3u);
    // The TMU router capability: not uni-directional capable, time sync not supported.
    EXPECT_EQ(fabric->peek(Route{3}, Space::Router, 0, model::kRouterTmuCapability).value() & 0x60000000u, 0x20000000u);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, model::kRouterTmuCapability).value() & 0x60000000u, 0x40000000u);
    std::ostringstream shown;
    bench->describe(shown);
    EXPECT_EQ(fabric->peek(Route{3}, Space::Adapter, 3, model::kLaneCapability).value() & LANE_ADP_CS_0_CL2_SUPPORT,
              0u);
    EXPECT_EQ(fabric->peek(Route{3}, Space::Adapter, 3, model::kUsb4PortCapability + PORT_CS_18).value() &
                  (PORT_CS_18_CABLE_GEN3 | PORT_CS_18_CABLE_GEN4 | PORT_CS_18_CSA),
              PORT_CS_18_CABLE_GEN3);
    EXPECT_NE(shown.str().find("[Left] route 0 0 0 0 0 0 3, USB4 version 2 router, vendor 0x1234, product 0x2000, "
                               "upstream adapter 3, DROM 1 bytes, no USB4 sideband channel, CLx CL0s CL1 only\n"),
              std::string::npos)
        << shown.str();
    EXPECT_NE(shown.str().find("link from [Host] adapter 3: Gen 2 (device port Gen 2), 1 lane, cannot bond, "
                               "2 retimers, Gen 3 cable, cable not asymmetric, CL0 0 ms after connection, "
                               "analyzer in the link"),
              std::string::npos)
        << shown.str();
}

//   [Host]
//     1 |             3 | (cable out)
//   [Hub] 3 us, OSE, a VSEC and a VSC   [Spare]
TEST(BenchFile, ReadsTheMembersOfTheConfigurationLayer)
{
    using namespace fabric;
    using namespace fabric::regs;
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"version": 2}},
        "devices": [
            {"at": [1], "name": "Hub", "version": 2, "forwardingTimeNs": 3000, "laneErrors": ["OSE", "TE"],
             "vendorCapabilities": [{"form": "vsec", "id": 1, "length": 4}, {"form": "vsc", "id": 2, "length": 3}]},
            {"at": [3], "name": "Spare", "link": {"plugged": false}}
        ]
    })", "layer.json").buildUnique();
    Fabric* fabric = bench->find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    const Route hub{1};
    const auto router = [&](std::uint16_t address) { return fabric->peek(hub, Space::Router, 0, address).value_or(0); };
    EXPECT_EQ(fields::Get(router(model::kRouterTmuCapability), CAP_NEXT_MASK), model::kRouterVendorCapabilities)
        << "the vendor capabilities follow the TMU capability";
    const std::uint16_t vsec = model::kRouterVendorCapabilities;
    EXPECT_EQ(fields::Get(router(vsec), CAP_ID_MASK), static_cast<std::uint32_t>(CapabilityId::Vendor));
    EXPECT_EQ(fields::Get(router(vsec), VSEC_ID_MASK), 1u);
    EXPECT_EQ(fields::Get(router(vsec + 1), VSEC_EXT_LENGTH_MASK), 4u);
    EXPECT_EQ(fields::Get(router(vsec + 1), VSEC_EXT_NEXT_MASK), vsec + 4u);
    EXPECT_EQ(fields::Get(router(vsec + 4), VSEC_ID_MASK), 2u);
    EXPECT_EQ(fields::Get(router(vsec + 4), VSEC_LENGTH_MASK), 3u);
    EXPECT_EQ(fields::Get(router(vsec + 4), CAP_NEXT_MASK), 0u) << "the last of the list";
    EXPECT_FALSE(fabric->peek(hub, Space::Router, 0, vsec + 7).has_value()) << "the space ends with them";
    EXPECT_FALSE(fabric->plugged(Route{3})) << "the spare device waits to be plugged";
    EXPECT_TRUE(fabric->plugged(hub));
}

//   [Host]  shared buffering
//     1 |
//   [Device] none, a PCIe Up adapter 8
TEST(BenchFile, SharedBufferingCapableIsPerRouterOnItsLaneAdapters)
{
    using namespace fabric;
    using namespace fabric::regs;
    const std::unique_ptr<Bench> bench = BenchFile::Parse(R"({
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}},
        "devices": [{"at": [1], "sharedBuffering": false, "adapters": [{"number": 8, "type": "pcieUp"}]}]
    })", "shared.json").buildUnique();
    Fabric* fabric = bench->find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    const auto capable = [&](const Route& route, std::uint8_t adapter) {
        return (fabric->peek(route, Space::Adapter, adapter, ADP_CS_3).value_or(0) & ADP_CS_3_SBC) != 0;
    };
    EXPECT_TRUE(capable(Route{}, 1)) << "capable by default";
    EXPECT_TRUE(capable(Route{}, 2)) << "lane 1 alike";
    EXPECT_FALSE(capable(Route{1}, 1));
    EXPECT_FALSE(capable(Route{1}, 2));
    EXPECT_FALSE(capable(Route{1}, 8)) << "a protocol adapter has no shared buffers";
}

// A file that cannot be read says why: a missing one that it does not exist, a folder that it is one.
TEST(BenchFile, AnUnreadableFileIsNamedWithWhy)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    const struct {
        std::string path;
        std::string said;
    } rows[] = {{"/nonexistent/bench.json", "/nonexistent/bench.json: does not exist"},
                {folder, folder + ": is a folder, not a file"}};
    for (const auto& row : rows) {
        try {
            (void)BenchFile::Read(row.path);
            ADD_FAILURE() << row.path << " was read";
        } catch (const BenchFileError& error) {
            EXPECT_EQ(error.what(), row.said);
        }
    }
}

// Bench files in a folder of their own, which goes with the test.
class BenchFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-base-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = (m_Folder / name).string();
        std::ofstream(path) << text;
        return path;
    }
    static std::string ErrorReading(const std::string& path)
    {
        try {
            (void)BenchFile::Read(path);
        } catch (const BenchFileError& error) {
            return error.what();
        }
        return {};
    }

    std::filesystem::path m_Folder;
};

TEST_F(BenchFolder, ABaseGivesItsBenchWithTheFaultsAdded)
{
    Write("chapter.json", R"({"timeScale": 7,
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {}},
        "faults": ["router.drom.bad_crc"]})");
    Write("middle.json", R"({"base": "chapter.json", "faults": ["router.link.wrong_speed"]})");
    const std::string top = Write("top.json", R"({"faults": ["router.control.silent"], "base": "middle.json"})");

    const BenchBuilder builder = BenchFile::Read(top);
    const Bench bench = builder.build();
    EXPECT_EQ(bench.timeScale(), 7u);
    EXPECT_EQ(bench.source(), top);
    EXPECT_NE(bench.find<fabric::Fabric>(), nullptr) << "the base's topology";
    std::vector<std::string> on;
    for (const FaultSwitch* fault : bench.faults().switchedOn())
        on.push_back(fault->name());
    std::sort(on.begin(), on.end());
    EXPECT_EQ(on, (std::vector<std::string>{"router.control.silent", "router.drom.bad_crc", "router.link.wrong_speed"}));
}

// A fault judged finer than scheduling noise times the scale needs the stepped clock even where
// its chapter's bench runs scaled: the file that names the base chooses the clock.
TEST_F(BenchFolder, AFileWithABaseMayChooseItsClock)
{
    Write("scaled.json", R"({"timeScale": 1000})");
    Write("stepped.json", R"({"timeScale": "stepped"})");
    const Bench steppedOverScaled =
        BenchFile::Read(Write("fine.json", R"({"base": "scaled.json", "timeScale": "stepped"})")).build();
    EXPECT_TRUE(steppedOverScaled.stepped());
    const Bench scaledOverStepped =
        BenchFile::Read(Write("coarse.json", R"({"base": "stepped.json", "timeScale": 20})")).build();
    EXPECT_FALSE(scaledOverStepped.stepped());
    EXPECT_EQ(scaledOverStepped.timeScale(), 20u);
}

// A variant names only what it changes: objects merge member by member, a list or a value
// replaces the base's, null takes a member away, and faults add to the base's.
//   base:    [Host] 1 -- [Left], 3 -- [Right] (timeScale 7, router.drom.bad_crc)
//   variant: [Host] 1 -- [Hub] 3 -- [Below], the host with 3 ports and no time scale of its own
TEST_F(BenchFolder, AFileWithABaseMergesItsMembersIntoTheBase)
{
    using namespace fabric;
    using namespace fabric::regs;
    Write("chapter.json", R"({"timeScale": 7,
        "host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}], "hostRouter": {"usb4Ports": 2, "vendor": "0x8087"}},
        "devices": [{"at": [1], "name": "Left"}, {"at": [3], "name": "Right"}],
        "faults": ["router.drom.bad_crc"]})");
    const std::string variant = Write("variant.json", R"({"base": "chapter.json", "timeScale": null,
        "host": {"hostRouter": {"usb4Ports": 3}},
        "devices": [{"at": [1], "name": "Hub"}, {"at": [1, 3], "name": "Below"}],
        "faults": ["router.link.wrong_speed"]})");

    const Bench bench = BenchFile::Read(variant).build();
    Fabric* fabric = bench.find<Fabric>();
    ASSERT_NE(fabric, nullptr);
    EXPECT_EQ(fabric->peek(Route{}, Space::Router, 0, ROUTER_CS_0).value() & 0xFFFFu, 0x8087u)
        << "the base's member the variant leaves alone";
    EXPECT_NE(fabric->peek(Route{}, Space::Adapter, 5, ADP_CS_2), std::nullopt) << "the host's third port";
    EXPECT_NE(fabric->peek(Route{1, 3}, Space::Router, 0, ROUTER_CS_0), std::nullopt) << "the variant's devices";
    EXPECT_EQ(fabric->peek(Route{3}, Space::Router, 0, ROUTER_CS_0), std::nullopt) << "in place of the base's";
    EXPECT_NE(bench.timeScale(), 7u) << "the base's clock taken away";
    std::vector<std::string> on;
    for (const FaultSwitch* fault : bench.faults().switchedOn())
        on.push_back(fault->name());
    std::sort(on.begin(), on.end());
    EXPECT_EQ(on, (std::vector<std::string>{"router.drom.bad_crc", "router.link.wrong_speed"}));
}

// Reading a chain of bases recurses once a base: a chain at the stated length is read, a longer one
// (however long) is refused at the file that goes past it.
TEST_F(BenchFolder, ABadBaseIsRefusedNamingTheFile)
{
    Write("a.json", R"({"base": "b.json"})");
    Write("b.json", R"({"base": "a.json"})");
    Write("self.json", R"({"base": "self.json"})");
    Write("broken.json", R"({"timeScale": 0})");
    Write("ok.json", R"({"timeScale": 2})");
    // `files` bench files in a chain, "<stem>-0.json" the first, each the next one's base, ok.json the last.
    const auto chain = [&](const std::string& stem, unsigned files) {
        for (unsigned file = 0; file + 1 < files; ++file)
            Write(stem + "-" + std::to_string(file) + ".json",
                  R"({"base": ")" + (file + 2 < files ? stem + "-" + std::to_string(file + 1) + ".json" : "ok.json") + "\"}");
    };
    chain("at", BenchFile::kMaxChainFiles);
    chain("past", BenchFile::kMaxChainFiles + 1);
    chain("long", 200);
    const std::string folder = m_Folder.string() + "/";
    struct Row {
        const char* file;
        const char* text; // written unless null
        std::string error;
    };
    const Row rows[] = {
        {"missing.json", R"({"base": "absent.json"})",
         folder + "missing.json: member \"base\" names \"" + folder + "absent.json\", which does not exist"},
        {"a.json", nullptr,
         folder + "b.json: member \"base\" leads back to a file of its chain: " + folder + "a.json -> " + folder +
             "b.json -> " + folder + "a.json"},
        {"self.json", nullptr,
         folder + "self.json: member \"base\" leads back to a file of its chain: " + folder + "self.json -> " +
             folder + "self.json"},
        {"at-0.json", nullptr, ""},
        {"past-0.json", nullptr,
         folder + "past-15.json: member \"base\" makes the chain of bases longer than 16 files, from " + folder +
             "past-0.json"},
        {"long-0.json", nullptr,
         folder + "long-15.json: member \"base\" makes the chain of bases longer than 16 files, from " + folder +
             "long-0.json"},
        {"folders.json", R"({"base": "../ok.json"})",
         folder + "folders.json: member \"base\" must name a bench file beside this one (a file name without folders)"},
        {"bad-patch.json", R"({"base": "ok.json", "host": {"hostRouter": {"usb4Ports": 0}}})",
         folder + "bad-patch.json: member \"host.hostRouter.usb4Ports\" must be a whole number from 1 to 31"},
        {"twice.json", R"({"base": "ok.json", "host": {"hostRouter": {}, "hostRouter": {}}})",
         folder + "twice.json: member \"host.hostRouter\" appears twice"},
        {"not-text.json", R"({"base": 1})", folder + "not-text.json: member \"base\" must be a string"},
        {"bad-base.json", R"({"base": "broken.json"})",
         folder + "broken.json: member \"timeScale\" must be a whole number from 1 to 1000000 or \"stepped\""},
        {"bad-fault.json", R"({"base": "ok.json", "faults": ["none.such"]})",
         folder + "bad-fault.json: member \"faults[0]\" names no fault switch: \"none.such\" (benchsim faults lists "
                  "them)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = row.text ? Write(row.file, row.text) : (m_Folder / row.file).string();
        EXPECT_EQ(ErrorReading(path), row.error);
    }
}

// A bench file is outside input, and what reads it recurses once a level of its objects: nesting
// past the stated depth is refused with the file and the place, alone, in a file with a base (whose
// members merge into the base's level by level) and in a base; at the limit the file is read as any
// other, down to its unknown member. However deep, nothing crashes.
TEST_F(BenchFolder, NestingPastTheLimitIsRefusedNamingTheFileAndThePlace)
{
    Write("ok.json", R"({"timeScale": 2})");
    // `levels` objects (or arrays below "host") in one another, the top level's the first.
    const auto nested = [](std::size_t levels, const char* extra, bool arrays) {
        return std::string("{") + extra + "\"host\":" + benchtest::NestedJson(levels - 1, arrays) + "}";
    };
    enum class Where { Alone, WithABase, InTheBase };
    const std::string folder = m_Folder.string() + "/";
    for (const std::size_t levels : {std::size_t{BenchFile::kMaxNesting}, std::size_t{BenchFile::kMaxNesting + 1},
                                     std::size_t{50000}, benchtest::kVeryDeep})
        for (const Where where : {Where::Alone, Where::WithABase, Where::InTheBase})
            for (const bool arrays : {false, true}) {
                SCOPED_TRACE(std::to_string(levels) + " levels of " + (arrays ? "arrays" : "objects") +
                             (where == Where::Alone ? "" : where == Where::WithABase ? ", with a base" : ", in the base"));
                const std::string deep = nested(levels, where == Where::WithABase ? "\"base\": \"ok.json\", " : "", arrays);
                const std::string deepFile = where == Where::InTheBase ? "deep-base.json" : "deep.json";
                Write(deepFile, deep);
                const std::string read =
                    where == Where::InTheBase ? Write("on-deep.json", R"({"base": "deep-base.json"})") : folder + deepFile;
                const std::string error = ErrorReading(read);
                if (levels <= BenchFile::kMaxNesting)
                    EXPECT_EQ(error, folder + deepFile +
                                         (arrays ? ": member \"host\" must be an object" : ": unknown member \"host.x\""));
                else
                    EXPECT_EQ(error, folder + deepFile + ": objects and arrays nest deeper than 64 levels at " +
                                         benchtest::JsonLevelPlace(deep, BenchFile::kMaxNesting + 1));
            }
}

TEST(BenchFile, EverySampleOfTheDataFolderLoads)
{
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(BENCH_DATA_DIR)) {
        if (entry.path().extension() != ".json")
            continue;
        ++samples;
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        std::unique_ptr<Bench> bench;
        ASSERT_NO_THROW(bench = BenchFile::Read(file).buildUnique());
        // A sample named after a fault turns on that fault alone; one named after a chapter bench
        // and what it breaks ("logical-layer.script-fails") extends that bench with faults; the
        // others are conforming.
        const std::string stem = entry.path().stem().string();
        const std::vector<const FaultSwitch*> on = bench->faults().switchedOn();
        const std::size_t dot = stem.find('.');
        const bool extendsChapter =
            dot != std::string::npos && std::filesystem::exists(entry.path().parent_path() / (stem.substr(0, dot) + ".json"));
        if (FaultCatalogue::Find(stem)) {
            ASSERT_EQ(on.size(), 1u);
            EXPECT_EQ(on[0]->name(), stem);
        } else if (extendsChapter) {
            EXPECT_FALSE(on.empty());
        } else {
            EXPECT_TRUE(on.empty());
        }
    }
    EXPECT_GT(samples, 0);
}

std::string TextOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files the expectations lists' rows name, and the files they extend, one "base" after another.
std::set<std::string> BenchesRowsRun(const std::filesystem::path& folder)
{
    std::vector<std::string> named;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "expectations")) {
        rapidjson::Document list;
        list.Parse(TextOf(entry.path()).c_str());
        if (list.HasParseError() || !list.IsObject() || !list.HasMember("rows") || !list["rows"].IsArray()) {
            ADD_FAILURE() << entry.path() << " is not an expectations list";
            continue;
        }
        for (const auto& row : list["rows"].GetArray())
            if (row.IsObject() && row.HasMember("bench") && row["bench"].IsString())
                named.push_back(std::filesystem::path(row["bench"].GetString()).filename().string());
    }
    std::set<std::string> run;
    while (!named.empty()) {
        const std::string file = named.back();
        named.pop_back();
        if (!run.insert(file).second)
            continue;
        rapidjson::Document bench;
        bench.Parse(TextOf(folder / file).c_str());
        if (!bench.HasParseError() && bench.IsObject() && bench.HasMember("base") && bench["base"].IsString())
            named.push_back(bench["base"].GetString());
    }
    return run;
}

// The bench files the README's "Bench files no row runs" lists, each as `<file>.json` opening an item.
std::set<std::string> BenchesTheReadmeStates(const std::filesystem::path& readme)
{
    std::istringstream lines(TextOf(readme));
    std::set<std::string> stated;
    bool inSection = false;
    const std::regex item("^- `([^`]+\\.json)`");
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("#"))
            inSection = line == "### Bench files no row runs";
        else if (std::smatch match; inSection && std::regex_search(line, match, item))
            stated.insert(match[1]);
    }
    return stated;
}

// Each sample bench runs in a row of the matrix, itself or as the base of one, or the README says
// why none runs it; a file the README names there exists and no row runs it.
TEST(BenchFile, EverySampleRunsInARowOrTheReadmeSaysWhyNone)
{
    const std::filesystem::path folder = BENCH_DATA_DIR;
    const std::set<std::string> run = BenchesRowsRun(folder);
    const std::set<std::string> stated = BenchesTheReadmeStates(folder.parent_path().parent_path() / "README.md");
    EXPECT_FALSE(stated.empty());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() == ".json") {
            EXPECT_TRUE(run.contains(file) || stated.contains(file)) << file << ": no row runs it, and the README says nothing";
        }
    }
    for (const std::string& file : stated) {
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file;
        EXPECT_FALSE(run.contains(file)) << file << " runs in a row";
    }
    for (const std::string& file : run)
        EXPECT_TRUE(std::filesystem::exists(folder / file)) << file << ", which a row runs";
}

} // namespace
