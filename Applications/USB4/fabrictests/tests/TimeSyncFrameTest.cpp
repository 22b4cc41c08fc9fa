// The chapter 7 entries on the chapter's conforming benches, their analyzer
// and time-calculation stand-in included: each entry's cycles, the checks of
// each cycle in order (time calculations, local time, statistics, ports,
// handshakes), the routers and ports they read and the names their traces are
// saved under; every cycle skipped; the fallback to bi-directional HiFi on
// version 1 routers; a check throwing in cycle 2; the abort checks; the
// operator's remote time calculation; the pause of user aborts.
#include "HookedSleeps.h"
#include "TimeSyncBench.h"
#include "WorkingDirectory.h"

#include "benchsim/file/BenchFile.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/timesync/TimeSyncTests.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerVendor.h"
#include "groundwork/UserAbort.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace timesyncframe {

using Events = std::vector<std::string>;

const std::string kBenches = FABRICTESTS_PROGRAM_FOLDER "/benches/";

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class TimeSyncFrame : public TimeSyncBenchTest
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv("PATH");
        m_savedPath = path != nullptr ? path : "";
        setenv("PATH", (std::string(FABRICTESTS_PROGRAM_FOLDER "/tools:") + m_savedPath).c_str(), 1);
        CAppState::AppSettings()->UpdateRuntimeValue("TimeCalcFolder", m_folder.string());
        // An analyzer implementation that an earlier test of this process left behind is bound to
        // a bench that is gone: dropped here rather than by this test's first analyzer start.
        sImplementer.reset();
        ClearLines();
        // A suite starts each test with a clean status; an earlier test's would run on into this one.
        CAppState::Log()->BeginFunction();
    }
    void TearDown() override
    {
        setenv("PATH", m_savedPath.c_str(), 1);
        unsetenv("ZEL_BENCH");
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
    }
    // A chapter bench file, edited as the test says; the analyzer decodes at once.
    void Load(const std::string& file, const std::function<void(std::string&)>& edit = {},
              const std::vector<OperatorRule>& rules = {})
    {
        const std::string path = kBenches + file;
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Replace(text, "\"decodeMs\": 200", "\"decodeMs\": 0");
        if (edit)
            edit(text);
        BenchBuilder builder = BenchFile::Parse(text, path);
        if (!rules.empty())
            builder.operatorRules(rules);
        Install(builder);
        // The stand-in reads its capture from the file.
        setenv("ZEL_BENCH", path.c_str(), 1);
    }
    // What the entry did, line by line: cycles, checks and on what, mode changes, postings, traces.
    Events EventsLogged() const
    {
        static const std::regex trace("Saving trace as \"(.*)_\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.usb\"");
        static const std::regex port("Validating (\\S+) port \\(adapter \\d+\\) statistics on");
        static const std::regex calc("Validating Time Calculation #\\d \\((\\w+)\\)");
        struct Marker
        {
            const char* text;
            const char* event;
            // The rest of the line after the text, up to this, names the event's object.
            const char* until;
        };
        static const Marker markers[] = {
            {"\n----- Start of TMU Test Initialization ------", "init", nullptr},
            {"Validating Stat Sub #1 - Local Time consistency on ", "local ", " ..."},
            {"Reading TMU Capability registers on ", "stats ", " ..."},
            {"\nDirection mode: Enhanced Uni-Directional", "enhanced", nullptr},
            {"\nDirection mode: Bi-Directional", "handshake bi", nullptr},
            {"\nDirection mode: Uni-Directional", "handshake uni", nullptr},
            {" Changing TMU Mode to: ", "mode ", ""},
            {"\nRunning IMMEDIATE Time Posting procedure on ", "immediate ", "..."},
            {"\nRunning FUTURE Time Posting procedure on ", "future ", " ..."},
            {"USB4V2 is not supported by UUT", "fallback", nullptr},
            {"Will skip this test cycle", "skip", nullptr},
            {"Skipping CLx Enabled iteration", "skip", nullptr},
            {"\n----- End of TMU Test ------", "end", nullptr},
            {"Cleaning up TMU Test...", "clean", nullptr},
        };
        Events events;
        for (const CapturedLine& line : Lines()) {
            std::smatch found;
            if (std::regex_search(line.text, found, trace)) {
                events.push_back("trace " + found[1].str());
                continue;
            }
            if (std::regex_search(line.text, found, port)) {
                events.push_back("port " + found[1].str());
                continue;
            }
            if (std::regex_search(line.text, found, calc)) {
                events.push_back("calc " + found[1].str());
                continue;
            }
            for (const Marker& marker : markers) {
                const std::size_t at = line.text.find(marker.text);
                if (at == std::string::npos)
                    continue;
                std::string event = marker.event;
                if (marker.until != nullptr) {
                    const std::size_t from = at + std::strlen(marker.text);
                    const std::size_t to = *marker.until ? line.text.find(marker.until, from) : line.text.size();
                    event += line.text.substr(from, to - from);
                }
                events.push_back(event);
                break;
            }
        }
        return events;
    }

    const ScratchFolder m_scratch;
    const std::filesystem::path m_folder = m_scratch.Path();
    std::string m_savedPath;
};

// "a; b; c" as events; Repeat(n, pattern) repeats the pattern for # = 1 to n (#+ = # + 1; each
// repetition may count two cycles, `step` apart).
Events Split(const std::string& text)
{
    Events events;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find("; ", from);
        if (to == std::string::npos)
            to = text.size();
        if (to > from)
            events.push_back(text.substr(from, to - from));
        from = to + 2;
    }
    return events;
}

std::string Repeat(unsigned times, const std::string& pattern, unsigned step = 1)
{
    std::string text;
    for (unsigned i = 0; i < times; ++i) {
        const unsigned cycle = 1 + i * step;
        std::string each = pattern;
        Replace(each, "#+", std::to_string(cycle + 1));
        Replace(each, "#", std::to_string(cycle));
        text += each;
    }
    return text;
}

struct EntryRow
{
    const char* name;
    bool (*run)();
    // A fresh conforming bench: every test passes.
    const char* bench;
    std::string events;
    // The device router whose link the analyzer is moved into first, as the suite's prompt has the
    // operator do for a link the bench's unit does not record.
    const char* cabledAt = nullptr;
};

const EntryRow kEntries[] = {
    {"TD_7_1", [] { return TD_7_1_HostSinglePortBiDirectionalHiFiModeTest(0); }, "time-sync.json",
     Repeat(4, "init; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake bi; trace TD 7.001_Cycle_#; end; ") + "clean"},
    {"TD_7_2", [] { return TD_7_2_HostSinglePortUniDirectionalHiFiModeTest(0); }, "time-sync.json",
     "init; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake uni; trace TD 7.002; end; clean"},
    {"TD_7_3", [] { return TD_7_3_HostSinglePortUniDirectionalLowResModeTest(0); }, "time-sync.json",
     "init; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake uni; trace TD 7.003; end; clean"},
    {"TD_7_4", [] { return TD_7_4_HostSinglePortTMUModeChangeTest(0); }, "time-sync.json",
     "init; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake bi; trace TD 7.004_Test_1; mode Uni-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake uni; trace TD 7.004_Test_2; mode Uni-Directional LowRes; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake uni; trace TD 7.004_Test_3; mode TMU OFF; port DFP; mode Uni-Directional LowRes; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake uni; trace TD 7.004_Test_4; mode Bi-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; handshake bi; trace TD 7.004_Test_5; end; clean"},
    {"TD_7_5", [] { return TD_7_5_HostSinglePortFutureTimePosting15DaysTest(0); }, "time-sync.json",
     "init; mode Uni-Directional LowRes; future HOST_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_6", [] { return TD_7_6_HostSinglePortFutureTimePosting1HourTest(0); }, "time-sync.json",
     "init; mode Uni-Directional LowRes; future HOST_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_11", [] { return TD_7_11_HostMultiPortBiDirectionalHiFiModeTest(0); }, "time-sync-multi-port.json",
     Repeat(4, "init; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake bi; trace TD 7.011_Cycle_#; end; ") + "clean"},
    {"TD_7_12", [] { return TD_7_12_HostMultiPortUniDirectionalHiFiModeTest(0); }, "time-sync-multi-port.json",
     "init; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake uni; trace TD 7.012; end; clean"},
    {"TD_7_13", [] { return TD_7_13_HostMultiPortUniDirectionalLowResModeTest(0); }, "time-sync-multi-port.json",
     "init; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake uni; trace TD 7.013; end; clean"},
    {"TD_7_14", [] { return TD_7_14_HostMultiPortTMUModeChangeTest(0); }, "time-sync-multi-port.json",
     "init; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake bi; trace TD 7.014_Test_1; mode Uni-Directional HiFi; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake uni; trace TD 7.014_Test_2; mode Uni-Directional LowRes; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake uni; trace TD 7.014_Test_3; mode TMU OFF; port DFP; port DFP2; mode Uni-Directional LowRes; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake uni; trace TD 7.014_Test_4; mode Bi-Directional HiFi; calc PA; calc PB; calc DIFF; local HOST_UUT; stats DEVICE_GOLDEN; stats DEVICE_GOLDEN_2; port DFP; port DFP2; port UFP; port UFP2; handshake bi; trace TD 7.014_Test_5; end; clean"},
    {"TD_7_15", [] { return TD_7_15_HostMultiPortFutureTimePosting15DaysTest(0); }, "time-sync-multi-port.json",
     "init; mode Uni-Directional LowRes; future HOST_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_16", [] { return TD_7_16_HostMultiPortFutureTimePosting1HourTest(0); }, "time-sync-multi-port.json",
     "init; mode Uni-Directional LowRes; future HOST_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_101", [] { return TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(0); }, "time-sync.json",
     Repeat(2, "init; enhanced; trace TD 7.101_Cycle_#; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; end; init; enhanced; trace TD 7.101_Cycle_#+; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; ", 2) + "clean"},
    {"TD_7_103", [] { return TD_7_103_HostMultiPortEnhancedUniDirectionalHiFiModeTest(0); }, "time-sync-multi-port.json",
     Repeat(2, "init; enhanced; trace TD 7.103_Cycle_#; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; port DFP; port UFP; end; init; enhanced; trace TD 7.103_Cycle_#+; calc PA; local HOST_UUT; stats DEVICE_GOLDEN; end; ", 2) + "clean"},
    {"TD_7_18", [] { return TD_7_18_HubBiDirectionalHiFiMode2ndHopUFPTest(); }, "time-sync-2nd-hop.json",
     Repeat(4, "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake bi; trace TD 7.018_Cycle_#; end; ") + "clean"},
    {"TD_7_19", [] { return TD_7_19_HubBiDirectionalHiFiMode2ndHopDFPTest(); }, "time-sync-2nd-hop.json",
     Repeat(4, "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; handshake bi; trace TD 7.019_Cycle_#; end; ") + "clean", "Time-sync device"},
    {"TD_7_20", [] { return TD_7_20_HubUniDirectionalHiFiMode2ndHopUFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake uni; trace TD 7.020; end; clean"},
    {"TD_7_21", [] { return TD_7_21_HubUniDirectionalHiFiMode2ndHopDFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; handshake uni; trace TD 7.021; end; clean", "Time-sync device"},
    {"TD_7_22", [] { return TD_7_22_HubUniDirectionalLowResMode2ndHopUFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake uni; trace TD 7.022; end; clean"},
    {"TD_7_23", [] { return TD_7_23_HubUniDirectionalLowResMode2ndHopDFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; handshake uni; trace TD 7.023; end; clean", "Time-sync device"},
    {"TD_7_24", [] { return TD_7_24_HubHiFiMode3rdHopUFPTest(); }, "time-sync-3rd-hop.json",
     Repeat(2, "init; enhanced; trace TD 7.024_Cycle_#; calc PA; calc PB; calc DIFF; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; end; init; enhanced; trace TD 7.024_Cycle_#+; calc PA; calc PB; calc DIFF; local HUB_UUT; stats HUB_UUT; end; ", 2) + "clean"},
    {"TD_7_25", [] { return TD_7_25_HubHiFiMode3rdHopDFPTest(); }, "time-sync-3rd-hop.json",
     Repeat(2, "init; enhanced; trace TD 7.025_Cycle_#; calc PA; calc PB; calc DIFF; local HUB_UUT; stats DEVICE_GOLDEN_2; port DFP3; port UFP3; end; init; enhanced; trace TD 7.025_Cycle_#+; calc PA; calc PB; calc DIFF; local HUB_UUT; stats DEVICE_GOLDEN_2; end; ", 2) + "clean", "Time-sync device 2"},
    {"TD_7_26", [] { return TD_7_26_HubTMUModeChangeUFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake bi; trace TD 7.026_Test_1; mode Uni-Directional HiFi; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake uni; trace TD 7.026_Test_2; mode Uni-Directional LowRes; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake uni; trace TD 7.026_Test_3; mode TMU OFF; port DFP; mode Uni-Directional LowRes; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake uni; trace TD 7.026_Test_4; mode Bi-Directional HiFi; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; handshake bi; trace TD 7.026_Test_5; end; clean"},
    {"TD_7_27", [] { return TD_7_27_HubTMUModeChangeDFPTest(); }, "time-sync-2nd-hop.json",
     "init; calc PA; local HUB_UUT; stats DEVICE_GOLDEN; port DFP2; port UFP2; handshake bi; trace TD 7.027_Test_1; mode Uni-Directional HiFi; calc PA; local HUB_UUT; stats DEVICE_GOLDEN; port DFP2; port UFP2; handshake uni; trace TD 7.027_Test_2; mode Uni-Directional LowRes; calc PA; local HUB_UUT; stats DEVICE_GOLDEN; port DFP2; port UFP2; handshake uni; trace TD 7.027_Test_3; mode TMU OFF; port DFP2; mode Uni-Directional LowRes; calc PA; local HUB_UUT; stats DEVICE_GOLDEN; port DFP2; port UFP2; handshake uni; trace TD 7.027_Test_4; mode Bi-Directional HiFi; calc PA; local HUB_UUT; stats DEVICE_GOLDEN; port DFP2; port UFP2; handshake bi; trace TD 7.027_Test_5; end; clean", "Time-sync device"},
    {"TD_7_28", [] { return TD_7_28_HubImmediateTimePosting15DaysTest(); }, "time-sync-2nd-hop.json",
     "init; immediate HOST_GOLDEN; calc PA; local HOST_GOLDEN; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_29", [] { return TD_7_29_HubImmediateTimePosting1HourTest(); }, "time-sync-2nd-hop.json",
     "init; immediate HOST_GOLDEN; calc PA; local HOST_GOLDEN; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_30", [] { return TD_7_30_HubFutureTimePosting15DaysTest(); }, "time-sync-2nd-hop.json",
     "init; mode Uni-Directional LowRes; future HUB_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_GOLDEN; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_31", [] { return TD_7_31_HubFutureTimePosting1HourTest(); }, "time-sync-2nd-hop.json",
     "init; mode Uni-Directional LowRes; future HUB_UUT; mode Enhanced Uni-Directional HiFi; calc PA; local HOST_GOLDEN; stats DEVICE_GOLDEN; end; clean"},
    {"TD_7_35", [] { return TD_7_35_DeviceBiDirectionalHiFiMode2ndHopTest(); }, "time-sync.json",
     Repeat(4, "init; local DEVICE_UUT; stats DEVICE_UUT; port DFP; port UFP; handshake bi; trace TD 7.035_Cycle_#; end; ") + "clean"},
    {"TD_7_36", [] { return TD_7_36_DeviceUniDirectionalHiFiMode2ndHopTest(); }, "time-sync.json",
     "init; local DEVICE_UUT; stats DEVICE_UUT; port UFP; handshake uni; trace TD 7.036; end; clean"},
    {"TD_7_37", [] { return TD_7_37_DeviceUniDirectionalLowResMode2ndHopTest(); }, "time-sync.json",
     "init; local DEVICE_UUT; stats DEVICE_UUT; port UFP; handshake uni; trace TD 7.037; end; clean"},
    {"TD_7_38", [] { return TD_7_38_DeviceUniDirectionalHiFiMode3rdHopTest(); }, "time-sync-2nd-hop.json",
     "init; local DEVICE_UUT; stats DEVICE_UUT; port UFP2; handshake uni; trace TD 7.038; end; clean", "Time-sync device"},
    {"TD_7_39", [] { return TD_7_39_DeviceImmediateTimePosting15DaysTest(); }, "time-sync.json",
     "init; immediate HOST_GOLDEN; enhanced; trace TD 7.039; local DEVICE_UUT; stats DEVICE_UUT; port UFP; end; clean"},
    {"TD_7_40", [] { return TD_7_40_DeviceImmediateTimePosting1HourTest(); }, "time-sync.json",
     "init; immediate HOST_GOLDEN; enhanced; trace TD 7.040; local DEVICE_UUT; stats DEVICE_UUT; port UFP; end; clean"},
    {"TD_7_41", [] { return TD_7_41_DeviceFutureTimePosting15DaysTest(); }, "time-sync.json",
     "init; mode Uni-Directional LowRes; future DEVICE_UUT; mode Enhanced Uni-Directional HiFi; enhanced; trace TD 7.041; local DEVICE_UUT; stats DEVICE_UUT; port UFP; end; clean"},
    {"TD_7_42", [] { return TD_7_42_DeviceFutureTimePosting1HourTest(); }, "time-sync.json",
     "init; mode Uni-Directional LowRes; future DEVICE_UUT; mode Enhanced Uni-Directional HiFi; enhanced; trace TD 7.042; local DEVICE_UUT; stats DEVICE_UUT; port UFP; end; clean"},
    {"TD_7_104", [] { return TD_7_104_HubEnhancedUniDirectionalHiFiMode2ndHopUFPTest(); }, "time-sync-2nd-hop.json",
     "init; enhanced; trace TD 7.104; calc PA; local HUB_UUT; stats HUB_UUT; port DFP; port UFP; end; clean"},
    {"TD_7_105", [] { return TD_7_105_HubEnhancedUniDirectionalHiFiMode2ndHopDFPTest(); }, "time-sync-2nd-hop.json",
     "init; enhanced; trace TD 7.105; calc PA; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; end; clean", "Time-sync device"},
    {"TD_7_108", [] { return TD_7_108_DeviceEnhancedUniDirectionalHiFiMode2ndHopTest(); }, "time-sync.json",
     "init; enhanced; trace TD 7.108; local DEVICE_UUT; stats DEVICE_UUT; port UFP; end; clean"},
    {"TD_7_110", [] { return TD_7_110_DeviceEnhancedUniDirectionalHiFiMode3rdHopTest(); }, "time-sync-2nd-hop.json",
     "init; enhanced; trace TD 7.110; local DEVICE_UUT; stats DEVICE_UUT; port UFP2; end; clean", "Time-sync device"},
};

class TimeSyncEntries : public TimeSyncFrame, public ::testing::WithParamInterface<EntryRow>
{
};

TEST_P(TimeSyncEntries, RunsItsCyclesAndChecksInOrderOnTheirRoutersAndPorts)
{
    const EntryRow& row = GetParam();
    Load(row.bench);
    if (row.cabledAt != nullptr)
        Act("analyzer", {{"device", row.cabledAt}});
    ClearLines();
    EXPECT_TRUE(row.run());
    EXPECT_EQ(EventsLogged(), Split(row.events));
}

INSTANTIATE_TEST_SUITE_P(Chapter7, TimeSyncEntries, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryRow>& info) { return std::string(info.param.name); });

} // namespace timesyncframe

namespace timesyncframe {

// Every router of the chapter bench of USB4 version 1.
void Version1(std::string& text)
{
    Replace(text, "\"version\": 2", "\"version\": 1");
}

// The prompts of a test-data suite, in its order.
std::vector<std::string> PopupTexts(const std::string& suite)
{
    std::ifstream in(FABRICTESTS_PROGRAM_FOLDER "/suites/testdata/" + suite);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex popup("<x:InfoPopup text=\"([^\"]*)\"");
    std::vector<std::string> texts;
    for (auto found = std::sregex_iterator(text.begin(), text.end(), popup); found != std::sregex_iterator(); ++found)
        texts.push_back((*found)[1].str());
    return texts;
}

// The chain benches' analyzer unit starts in the hub's upstream link; the suite's prompt before the
// tests of the link below the hub has the bench's operator cable it there.
TEST_F(TimeSyncFrame, TheChainSuitesPromptHasTheOperatorCableTheAnalyzerBelowTheHub)
{
    for (const auto& [bench, suite] : {std::pair{"time-sync-2nd-hop.json", "TimeSync2Hop.daduvuvi"},
                                       std::pair{"time-sync-3rd-hop.json", "TimeSync3Hop.daduvuvi"}}) {
        Load(bench);
        const std::vector<std::string> popups = PopupTexts(suite);
        ASSERT_EQ(popups.size(), 1u) << suite;
        showMessageWindow(popups.front(), "OK");
        const std::vector<std::string> notes = EventTexts(BenchEventKind::Note);
        EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                                [](const std::string& note) { return note.starts_with("did \"analyzer\""); }),
                  1)
            << bench;
        EXPECT_TRUE(EventTexts(BenchEventKind::Refused).empty()) << bench;
    }
}

TEST_F(TimeSyncFrame, EveryCycleSkippedEndsWithAWarningAndTrue)
{
    Load("time-sync.json", Version1);
    EXPECT_TRUE(TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(0));
    EXPECT_EQ(EventsLogged(), Split(Repeat(4, "init; skip; end; ") + "clean"));
    EXPECT_EQ(StatusOf("Test requires all USB4 Routers to have USB4 Version 2.0 or higher. Will skip this test cycle."),
              0u)
        << "the router under test is the reason";
}

TEST_F(TimeSyncFrame, VersionOneRoutersRunTheAdjustedTestsBiDirectional)
{
    Load("time-sync.json", Version1);
    EXPECT_TRUE(TD_7_39_DeviceImmediateTimePosting15DaysTest());
    // The version of each router is checked, the device's and the host's.
    EXPECT_EQ(EventsLogged(), Split(Repeat(2, "fallback; mode Bi-Directional HiFi; ").insert(0, "init; ") +
                                    "immediate HOST_GOLDEN; local DEVICE_UUT; stats DEVICE_UUT; port UFP; "
                                    "handshake bi; trace TD 7.039; end; clean"))
        << "no capture before TMU and no enhanced handshake";

    ClearLines();
    Load("time-sync-3rd-hop.json", Version1);
    TD_7_24_HubHiFiMode3rdHopUFPTest();
    // Four routers checked in each cycle; bi-directional HiFi runs neither with CLx states enabled nor at
    // Gen 4.
    const std::string fallbacks = Repeat(4, "fallback; mode Bi-Directional HiFi; ");
    EXPECT_EQ(EventsLogged(),
              Split("init; " + fallbacks +
                    "calc PA; calc PB; calc DIFF; local HUB_UUT; stats HUB_UUT; port DFP2; port UFP2; handshake bi; "
                    "trace TD 7.024_Cycle_1; end; " +
                    Repeat(3, "init; " + fallbacks + "skip; end; ") + "clean"));
}

TEST_F(TimeSyncFrame, ACheckThrowingInCycleTwoLeavesThroughTheCleanUp)
{
    Load("time-sync.json");
    HookedSleeps clock(m_clock);
    int tails = 0;
    // The enhanced handshake's wait for the end of the capture, in cycle 2.
    clock.hook = [&](Clock::duration length) {
        if (length == std::chrono::milliseconds(250) && ++tails == 2)
            throw std::runtime_error("the check broke");
    };
    bool verdict = true;
    {
        ClockOverride installed(clock);
        verdict = TD_7_101_HostSinglePortEnhancedUniDirectionalHiFiModeTest(0);
    }
    EXPECT_FALSE(verdict);
    const Events events = EventsLogged();
    const Events expected = Split("init; enhanced; trace TD 7.101_Cycle_1; calc PA; local HOST_UUT; "
                                  "stats DEVICE_GOLDEN; port DFP; port UFP; end; init; enhanced; clean; "
                                  "trace TD 7.101");
    EXPECT_EQ(events, expected) << "the running capture saved under the short number";
    // Where the text stands after the clean-up began.
    const auto at = [&](const std::string& text) {
        bool cleaning = false;
        for (std::size_t i = 0; i < Lines().size(); ++i) {
            cleaning = cleaning || Lines()[i].text.find("Cleaning up TMU Test...") != std::string::npos;
            if (cleaning && Lines()[i].text.find(text) != std::string::npos)
                return i;
        }
        return Lines().size();
    };
    EXPECT_LT(at("Cleaning up TMU Test..."), at("Saving trace as \"TD 7.101_2"));
    EXPECT_LT(at("Saving trace as \"TD 7.101_2"), at("Disabling Time Sync on:"));
    EXPECT_LT(at("Disabling Time Sync on:"), at("the check broke")) << "TMU off before the handler prints";
    EXPECT_EQ(StatusOf("the check broke"), TEST_STATUS_ABORT);
    EXPECT_EQ(Peek("0 0 0 0 0 0 1", false, 1, 0x14 + 6) & 0x2, 0x2u) << "time sync disabled on the UFP";
}

TEST_F(TimeSyncFrame, TheAbortChecksEndTheTestBetweenTwoChecks)
{
    struct Row
    {
        const char* name;
        bool (*run)();
        // The abort request comes during this local time check.
        std::size_t during;
        std::string events;
    };
    const Row rows[] = {
        {"TD 7.035 in cycle 2", [] { return TD_7_35_DeviceBiDirectionalHiFiMode2ndHopTest(); }, 2,
         "init; local DEVICE_UUT; stats DEVICE_UUT; port DFP; port UFP; handshake bi; trace TD 7.035_Cycle_1; end; "
         "init; local DEVICE_UUT; clean"},
        {"TD 7.108", [] { return TD_7_108_DeviceEnhancedUniDirectionalHiFiMode2ndHopTest(); }, 1,
         "init; enhanced; trace TD 7.108; local DEVICE_UUT; clean"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load("time-sync.json");
        HookedSleeps clock(m_clock);
        clock.hook = [&](Clock::duration) {
            if (Count("Validating Stat Sub #1 - Local Time consistency") == row.during)
                CUIUpdate::GetUIUpdate()->AbortFunction(true);
        };
        {
            ClockOverride installed(clock);
            row.run();
        }
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
        EXPECT_EQ(EventsLogged(), Split(row.events));
        EXPECT_EQ(StatusOf("User aborted test"), TEST_STATUS_ABORT);
        ClearLines();
    }
}

TEST_F(TimeSyncFrame, TheCleanUpHoldsUserAbortsBackAndRestoresTheirPause)
{
    for (const bool pausedBefore : {false, true}) {
        SCOPED_TRACE(pausedBefore ? "paused before" : "not paused before");
        Load("time-sync.json");
        if (pausedBefore)
            ZelUserAbort::UserAbortPause();
        HookedSleeps clock(m_clock);
        bool cleaning = false;
        bool pausedWhileCleaning = true;
        // A check throws in the local time check; the clean-up switches TMU off, and its interval write
        // waits a second.
        clock.hook = [&](Clock::duration) {
            if (Logged("Cleaning up TMU Test...")) {
                cleaning = true;
                pausedWhileCleaning = pausedWhileCleaning && ZelUserAbort::IsPaused();
            } else if (Logged("Validating Stat Sub #1 - Local Time consistency")) {
                throw std::runtime_error("the check broke");
            }
        };
        {
            ClockOverride installed(clock);
            TD_7_2_HostSinglePortUniDirectionalHiFiModeTest(0);
        }
        EXPECT_TRUE(cleaning);
        EXPECT_TRUE(pausedWhileCleaning);
        EXPECT_EQ(ZelUserAbort::IsPaused(), pausedBefore);
        ZelUserAbort::UserAbortResume();
        ClearLines();
    }
}

TEST_F(TimeSyncFrame, TheOperatorRunsTheRemoteTimeCalculations)
{
    Load("time-sync-multi-port.json", {}, {Answer("Run Chapter 7 Time Calc", OperatorReply::Yes)});
    EXPECT_TRUE(TD_7_12_HostMultiPortUniDirectionalHiFiModeTest(1));
    EXPECT_EQ(Count("Using remote Windows-x64 computer to run validation with ProFPGA."), 1u);
    EXPECT_EQ(Count("Validating Time Calculation"), 0u) << "none run here";
    EXPECT_EQ(Count("User reported that"), 3u) << "PA, PB and TDIFF";
    EXPECT_EQ(StatusOf("User reported that  - [TDIFF - HiFi] passed"), TEST_STATUS_PASS);
}

} // namespace timesyncframe
