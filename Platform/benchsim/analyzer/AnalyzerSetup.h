#pragma once
// What the bench file says about the analyzer computer: its units, the analyzer software's
// versions, the files it holds and the verdicts of scripts the bench does not model.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AnalyzerUnit {
    std::uint32_t serial = 0;
    // Low byte 0x11 and 0x13 are the two models the system knows.
    std::int64_t hardwareCode = 0x11;
    std::uint32_t firmwareVersion = 1;
    std::uint32_t busEngineVersion = 1;
    // Off: the unit asks for a restart into the USB4 operating mode.
    bool usb4Mode = true;
    // The route (level 1 first) of the device router whose link the unit sits
    // in: it records what happens on that link alone. Empty: the whole log.
    std::vector<std::uint8_t> link;
};

// A script verdict given by the bench file, for what the bench does not model (electrical
// behaviour, for one).
struct StatedVerdict {
    // Brace lists may leave out the last texts.
    StatedVerdict(bool passed = true, unsigned failed = 0, std::string text = {}, std::string broken = {},
                  std::map<std::string, std::string> set = {})
        : pass(passed), failures(failed), summary(std::move(text)), requirement(std::move(broken)),
          variables(std::move(set))
    {
    }

    bool pass;
    unsigned failures;
    std::string summary;
    // The requirement a failure breaks ("5_1_2_1_1"), or empty.
    std::string requirement;
    // The script variables the verdict states (name: text), which the test reads back.
    std::map<std::string, std::string> variables;
};

struct AnalyzerSetup {
    // 0: any free port.
    std::uint16_t port = 0;
    // Major number in the high byte, minor in the low byte.
    std::uint16_t softwareVersion = 0x1012;
    std::uint32_t softwareBuild = 1;
    std::vector<AnalyzerUnit> units;
    // Files on the analyzer computer, by their Windows path.
    std::map<std::string, std::string> files;
    // By script file name.
    std::map<std::string, StatedVerdict> scriptVerdicts;
    // How long the software takes to decode a new trace.
    std::chrono::milliseconds decodeTime{200};
    // The route (level 1 first) of the device router whose cable the analyzer sits in;
    // UsbUnplugPlug unplugs and plugs that cable. Empty: the link the fabric marks for the
    // analyzer, if any.
    std::vector<std::uint8_t> link;
    // How long one UsbUnplugPlug keeps the link unplugged before it plugs it again: long enough
    // for both ports to see the disconnect.
    std::chrono::milliseconds unplugTime{100};
    // The route (level 1 first) of the device router the exerciser plays on DFP set-ups: the
    // link actions of its programs act on that router's link. Empty: programs may hold none.
    std::vector<std::uint8_t> exerciser;
    // The rate of the traffic a capture holds on a live link beyond what the bench draws, which the
    // definitions leave open (StatedLinkTraffic.h), in packets each end sends each millisecond, and why
    // the bench file states it. 0: none.
    std::uint32_t linkTrafficPerMs = 0;
    std::string linkTrafficWhy;
    // The key that SetInformationString must carry to switch the exerciser function.
    std::string informationKey = "5C3F7A9E-2B41-4D8A-9E6C-1F0B7D2A4C63";
};
