// The product summary: the routers found behind the host, one chosen by the
// operator (or all of them) summarised with their adapters and DROM, and for
// one router the VIF, checked against it.
#include "fabrictests/summary/SummaryEntries.h"

#include "fabrictests/summary/AdapterSummary.h"
#include "fabrictests/summary/RouterSummary.h"
#include "fabrictests/summary/SummaryFrame.h"
#include "fabrictests/summary/VifSummary.h"

#include "fabrictests/core/FramedTest.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <memory>
#include <optional>

namespace {

constexpr char kSummaryTraceName[] = "Summary";
constexpr std::uint32_t kSummaryPromptParameter = 0xFFFFFFFF;
constexpr std::uint8_t kSpacesPerDepth = 4;

// What the summary hands out through the selected-router variable.
enum class SummaryHandOut
{
    // The prompt was declined: the variable is left alone.
    Nothing,
    // The variable's old text is freed and the variable set to null, as after a summary of all
    // routers.
    Null,
    // The variable receives a new heap copy of the selected topology ID.
    Router,
};

// The operator's choice, or nothing when the prompt was declined.
std::optional<CSafeString> ChooseRouter(Router& host)
{
    const RouterListing listing = ListRoutersHostFirst(host);
    // With the host as the only router there is nothing to choose, so no prompt appears.
    if (listing.ids.size() == 1)
        return listing.ids.front();
    std::vector<CSafeString> entries;
    // Entries are built in listing order, which lets the chosen index be used on listing.ids
    // directly. A router at depth 2 is indented by 8 spaces.
    for (std::size_t i = 0; i < listing.ids.size(); ++i)
        entries.emplace_back(CFormattedString("%s%s", std::string(listing.depths[i] * kSpacesPerDepth, ' '),
                                              listing.ids[i]));
    CUserInput& input = *CAppState::UserInput();
    std::int32_t chosen = 0;
    input.SelectItem(EUIMode::Modal, kSummaryPromptParameter, "Select Router for Summary", entries, &chosen, "", "",
                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    // The negative test has to precede the cast: -1 as std::size_t would be a huge number. A
    // missing result or an index outside the list counts as declined.
    if (!input.ReturnedResult() || chosen < 0 || static_cast<std::size_t>(chosen) >= listing.ids.size())
        return std::nullopt;
    return listing.ids[static_cast<std::size_t>(chosen)];
}

} // namespace

extern "C" bool Summary(std::uint64_t recordTrace, std::uint64_t allRouters, std::string** selectedTopologyId,
                        CVendorInfoFile* vif)
{
    // A word such as 0x100 has a zero low byte and counts as false.
    const bool trace = (recordTrace & 0xFF) != 0;
    const bool all = (allRouters & 0xFF) != 0;
    const std::string title =
        std::string("USB4 Summary - ") + (all ? "All Routers" : "Single Router") + " - " + (trace ? "" : "No ") + "Trace";
    // An exception hands out null.
    SummaryHandOut handOut = SummaryHandOut::Null;
    // Lives outside the lambda because the hand-over happens after the frame has ended.
    std::string selected;
    const bool passed = RunFramedTest(title.c_str(), kSummaryAbortText, [&] {
        ZelLogger& log = *CAppState::Log();
        Tests fixture(SETUP_FROM_HARDWARE, nullptr, 0);
        CTestCleanerAnalyzer cleaner{&fixture.m_testAnalyzer, trace, false, kSummaryTraceName};
        // Becomes true only if a trace was asked for, the analyzer initialised and the recording
        // started, so the normal path below stops nothing that never ran. Recording starts ahead
        // of the topology build, which is therefore part of the trace.
        bool recording = false;
        if (trace && fixture.initAnalyzer(USAGE_ANALYZER))
            recording = fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::SNAPSHOT_ANALYZER_REC_OPTIONS_FILE);
        Router& host = BuildSummaryTopology(fixture);
        if (all) {
            log.Info("\nRoot router.");
            bool tbt3NotSupported = false;
            printRouterSummary(host, tbt3NotSupported);
            printChildRouterSummaries(host);
        } else {
            const std::optional<CSafeString> chosen = ChooseRouter(host);
            if (!chosen) {
                log.Error("Router was not selected from list.");
                if (trace)
                    fixture.stopAnalyzerAndInitTrace(kSummaryTraceName);
                // Replaces the default of Null, so a declined prompt leaves an earlier selection
                // in the suite's variable.
                handOut = SummaryHandOut::Nothing;
                return;
            }
            // The host is compared separately because findRouterByTopologyId looks only at routers
            // below the one it is given.
            Router* router = TopologyIdOf(host) == chosen->get() ? &host : findRouterByTopologyId(host, *chosen);
            if (router == nullptr)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                             "Internal Error: Could not find Router with Selected Topology ID.");
            log.Info("\nSelected Router.");
            // printRouterSummary fills this flag, and the VIF check then uses the router's own
            // value, so the order of the two calls matters.
            bool tbt3NotSupported = false;
            printRouterSummary(*router, tbt3NotSupported);
            selected = chosen->get();
            if (vif != nullptr)
                printVIFSummary(*vif, selected, tbt3NotSupported);
        }
        if (recording)
            fixture.stopAnalyzerAndInitTrace(kSummaryTraceName);
        // Set as the last step: an exception anywhere earlier skips it and leaves Null in place.
        handOut = all ? SummaryHandOut::Null : SummaryHandOut::Router;
    });
    // The variable owns its text, so it must hold null or a string made with new when Summary is
    // called. Deleting null is harmless, which covers the first run. The caller may also pass no
    // variable at all.
    if (selectedTopologyId != nullptr && handOut != SummaryHandOut::Nothing) {
        // A text left by an earlier summary is not lost.
        delete *selectedTopologyId;
        *selectedTopologyId = handOut == SummaryHandOut::Router ? new std::string(selected) : nullptr;
    }
    return passed;
}

extern "C" std::uint32_t USB4ProjectDoNothing()
{
    return 1;
}
