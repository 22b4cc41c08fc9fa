// The analyzer's verification scripts on a chapter 9 test's saved trace: each loaded into the
// script engine, given its variables, run, and its verdict turned into log lines.
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"

#include "usb3tunneling/internal/USB3Log.h"
#include "usb3tunneling/internal/USB3ScriptDetail.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

// The USB3 Adapter Layer encapsulates every construct in a tunnelled packet of its own.
constexpr auto REQ_ONE_CONSTRUCT_PER_TUNNELED_PACKET = static_cast<EUSB4_Assertions>(1734);

// The limit itself is still listed: 20 failures give the script's own text, 21 give
// kTooManyErrors.
constexpr int kMostListedFailures = 20;
// Stands in a script's final gen or width when the trace did not yield it; it must be ruled out
// before the value is read as a gen or width.
constexpr std::uint32_t kTraceValueMissing = 255;
constexpr int kInitSequencePackets = 100000;
constexpr int kInitSequenceRequiredPackets = 20;
constexpr const char* kTooManyErrors = "Too many errors to list.  See markers in trace for additional info.\n ";
constexpr const char* kEngineInitFailed = "Verification Script Engine Init Failed. Check script file";

// How one verification differs from the others.
struct Verification
{
    // A bare file name; Verify puts the analyzer type's script path in front of it.
    const char* script;
    // The missing-script line: its status, whether it names the whole path, whether the run goes on.
    TEST_STATUS missingStatus;
    bool missingNamesPath;
    // Going on means that the connection check and the engine start are still tried, so a missing
    // file can be followed by the engine line as well.
    bool goOnWhenMissing;
    TEST_STATUS engineStatus;
    const char* engineLine;
    // CUIUpdate::DoUpdate rather than FlushOutput after the missing-script and engine lines.
    bool uiUpdate;
    // The pass line (none: nothing), framed by empty lines or not.
    const char* passLine;
    bool passFramed;
    // A failed script: a heading line (fail status) first, then the detail in its format under
    // detailStatus, or the too-many line under detailStatus.
    const char* failHeading;
    // Applied to the script's resultMessage; the too-many line does not use it.
    const char* detailFormat;
    TEST_STATUS detailStatus;
};

// No pass line here or in kLinkInitSequence: runLinkInitVSEs wraps both in RequirementStep, which
// logs the verdict. A pass line added here would report a success twice.
constexpr Verification kOrderedSet{"USB3TunnelLinkInitOrderedSet.vse", TEST_STATUS_ABORT, false, false,
                                   TEST_STATUS_ABORT, kEngineInitFailed, false, nullptr, false, nullptr, "%s",
                                   TEST_STATUS_FAIL};
constexpr Verification kLinkInitSequence{"USB3TunnelLinkInitSequence.vse", TEST_STATUS_ERROR, false, false,
                                         TEST_STATUS_ABORT, "Can't initialize script engine", false, nullptr, false,
                                         nullptr, "%s", TEST_STATUS_FAIL};
// Silent on a pass too; the caller gets the verdict as the return value of verifyUSB3HotReset.
constexpr Verification kHotResetScript{"TD.9.006.vse", TEST_STATUS_ABORT, false, false, TEST_STATUS_FAIL,
                                 kEngineInitFailed, true, nullptr, false, nullptr, "%s", TEST_STATUS_FAIL};
// The method that runs this returns nothing, so the log lines are the only place where its verdict
// shows.
constexpr Verification kWarmResetScript{"USB3TunnelLFPSWarmReset.vse", TEST_STATUS_ABORT, false, true, TEST_STATUS_FAIL,
                                  kEngineInitFailed, false, "USB3 Tunneled LFPS Warm Reset Handshake, verified.", true,
                                  nullptr, "Trace verification failed:\n  %s\n", TEST_STATUS_FAIL};
// The one entry whose missing-script line names the whole path instead of the file name.
constexpr Verification kLoopback{"TD.9.008.vse", TEST_STATUS_ABORT, true, false, TEST_STATUS_ABORT,
                                 kEngineInitFailed, true, "USB3 loopback traffic verified in trace.", false, nullptr,
                                 "%s", TEST_STATUS_FAIL};
// The one entry with a heading: the heading carries the fail status, and the detail below it is
// logged as an error.
constexpr Verification kLinkInitLfps{"USB3TunnelLinkInitLFPS.vse", TEST_STATUS_ERROR, false, true, TEST_STATUS_FAIL,
                                     kEngineInitFailed, false, "USB3 Tunneled LFPS Handshake, verified.", true,
                                     "USB3 tunneled LFPS verification failed:\n", "%s", TEST_STATUS_ERROR};

// Runs only after the missing-script and engine lines; the verdict lines of a script that did run
// are not followed by a refresh here.
void Refresh(const Verification& verification)
{
    if (verification.uiUpdate)
        CUIUpdate::DoUpdate(true);
    else
        FlushOutput(true);
}

// Two-way choice: a set-up type that is not a DFP one counts as UFP.
ETestDirection Direction(const USB3Tunneling& fixture)
{
    return isDFPSetupType(fixture.m_setup.m_setupType) ? TEST_DIRECTION_DFP : TEST_DIRECTION_UFP;
}

// Starts from 0, so 0 is also what the caller sees when the analyzer writes nothing into the
// variable.
int IntVariable(TestAnalyzer& analyzer, const char* name)
{
    int value = 0;
    analyzer.getScriptVar(name, value, ANALYZER_PRIMARY);
    return value;
}

// The common sequence; `variables` sets the script's variables, `afterRun` reads what else it
// needs before the engine is released. False when the script did not run or failed.
bool Verify(USB3Tunneling& fixture, const Verification& verification, const std::function<void()>& variables,
            const std::function<void()>& afterRun = {})
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    const CSafeString path = AnalyzersManager::getAnalyzerPath(analyzer.m_analyzerType) + verification.script;
    // With an error code the call reports a failure without throwing. Only a file that is
    // positively not found counts as missing; another access problem is left for the engine start
    // to report.
    std::error_code error;
    if (std::filesystem::status(path.get(), error).type() == std::filesystem::file_type::not_found) {
        USB3Log().Write(verification.missingStatus, "Can't access script file %s.  Please check Quorren installation.",
                        verification.missingNamesPath ? path.get() : verification.script);
        Refresh(verification);
        if (!verification.goOnWhenMissing)
            return false;
    }
    // Checked ahead of the engine start, so an absent analyzer gets its own abort line and not the
    // verification's engine line.
    if (!analyzer.m_analyzersManager.isAnalyzerConnected(analyzer.m_analyzerType, ANALYZER_PRIMARY)) {
        USB3Log().Abort("Unable to run scripts because analyzer is not connected.\n");
        return false;
    }
    // The returns up to here leave no engine to release. Once this has succeeded, the function has
    // no further return before releaseScriptEngine, and a new one would have to release the engine
    // itself.
    if (!analyzer.initScriptEngine(path.get(), ANALYZER_PRIMARY)) {
        USB3Log().Write(verification.engineStatus, "%s", verification.engineLine);
        Refresh(verification);
        return false;
    }
    // The variables have to go in between the engine start and the run: the script reads them
    // while it runs.
    variables();
    const bool passed = analyzer.runScript(ANALYZER_PRIMARY);
    // Read while the engine is still loaded, for passes too, though only a failed script's text is
    // logged.
    const CSafeString text = analyzer.getScriptVar("resultMessage", ANALYZER_PRIMARY);
    // A passed script without a pass line matches neither branch and logs nothing.
    if (passed && verification.passLine != nullptr) {
        if (verification.passFramed)
            USB3BlankLine();
        USB3Pass("%s", verification.passLine);
        if (verification.passFramed)
            USB3BlankLine();
    } else if (!passed) {
        // The script's own counter decides between the listed detail and the too-many line; the
        // verdict itself comes from runScript alone.
        const int failures = IntVariable(analyzer, Tests::VSE_LABEL_TestFailureCounter);
        if (verification.failHeading != nullptr)
            USB3Log().Fail("%s", verification.failHeading);
        if (failures > kMostListedFailures)
            USB3Log().Write(verification.detailStatus, "%s", kTooManyErrors);
        else
            LogScriptDetail(verification.detailStatus, verification.detailFormat, text);
    }
    // Called for a passed and a failed script alike, and before the release, because it still
    // reads script variables. What it logs does not change the returned verdict.
    if (afterRun)
        afterRun();
    analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
    return passed;
}

// The requirement step of runLinkInitVSEs: the check's verdict, with the requirement when it failed.
void RequirementStep(const char* announce, const char* passLine, const char* failLine, const std::function<bool()>& check)
{
    // Flushed below before the check starts, so the announcement is out while the script is still
    // running.
    USB3Log().Info("%s", announce);
    FlushOutput(true);
    // The check logs its own lines first, so a failed script's detail stands above the failure
    // line. False also covers a script that could not be run, and the failure line and the
    // requirement follow then as well.
    const bool ok = check();
    USB3BlankLine();
    if (ok) {
        USB3Pass("%s", passLine);
    } else {
        USB3Log().Error("%s", failLine);
        USB3BlankLine();
        USB3Requirement(REQ_ONE_CONSTRUCT_PER_TUNNELED_PACKET);
    }
    USB3BlankLine();
    FlushOutput(true);
}

} // namespace

// Returns the verdict for RequirementStep to report. Capturing by reference is sound here and in
// the methods below, because Verify calls the lambda before it returns and does not keep it.
bool USB3TunnelingCommon::verifyOrderedSetHandshake(USB3Tunneling& fixture, int hopId, bool dualLink)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    return Verify(fixture, kOrderedSet, [&] {
        analyzer.setScriptVar("hopID", hopId, ANALYZER_PRIMARY);
        analyzer.setScriptVar("dualLink", dualLink, ANALYZER_PRIMARY);
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
    });
}

// Both packet figures are the caller's choice; runLinkInitVSEs passes 100000 for tPackets and 20
// for requiredPackets.
bool USB3TunnelingCommon::verifyLinkInitSequence(USB3Tunneling& fixture, int hopId, int tPackets, int requiredPackets)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    return Verify(fixture, kLinkInitSequence, [&] {
        analyzer.setScriptVar("hopID", hopId, ANALYZER_PRIMARY);
        analyzer.setScriptVar("tPackets", tPackets, ANALYZER_PRIMARY);
        analyzer.setScriptVar("requiredPackets", requiredPackets, ANALYZER_PRIMARY);
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
    });
}

// True only when the script ran and passed; a missing script, an unconnected analyzer and a failed
// engine start all give false, each with its own log line.
bool USB3TunnelingCommon::verifyUSB3HotReset(USB3Tunneling& fixture, int hopId, std::uint8_t linkWidth)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    return Verify(fixture, kHotResetScript, [&] {
        analyzer.setScriptVar("hopID", hopId, ANALYZER_PRIMARY);
        analyzer.setScriptVar("linkWidth", int(linkWidth), ANALYZER_PRIMARY);
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
    });
}

// Drops the verdict of Verify: a failure is known from the log, and the caller carries on either
// way.
void USB3TunnelingCommon::verifyLFPSHandshakeWarmReset(USB3Tunneling& fixture, int hopId, bool dualLink,
                                                       int warmResetLinkParam)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    Verify(fixture, kWarmResetScript, [&] {
        analyzer.setScriptVar("hopID", hopId, ANALYZER_PRIMARY);
        analyzer.setScriptVar("dualLink", dualLink, ANALYZER_PRIMARY);
        analyzer.setScriptVar("warmResetLinkParam", warmResetLinkParam, ANALYZER_PRIMARY);
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
    });
}

// Also leaves its verdict to the log. The addresses and endpoints must be those the loopback
// traffic used, since the script is told to look for exactly these.
void USB3TunnelingCommon::verifyUSB3Loopback(USB3Tunneling& fixture, std::uint32_t hopId, std::uint8_t linkWidth,
                                             std::uint8_t deviceAddress, std::uint8_t bulkOutEndpoint,
                                             std::uint8_t bulkInEndpoint)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    Verify(fixture, kLoopback, [&] {
        analyzer.setScriptVar("hopID", static_cast<int>(hopId), ANALYZER_PRIMARY);
        analyzer.setScriptVar("linkWidth", int(linkWidth), ANALYZER_PRIMARY);
        analyzer.setScriptVar("deviceAddressParam", int(deviceAddress), ANALYZER_PRIMARY);
        analyzer.setScriptVar("bulkOutEPParam", int(bulkOutEndpoint), ANALYZER_PRIMARY);
        analyzer.setScriptVar("bulkInEPParam", int(bulkInEndpoint), ANALYZER_PRIMARY);
        // Logged from inside the variables step, so these lines appear only when the engine has
        // started and the script is about to run.
        USB3Log().Info("Verifying trace with:");
        USB3Log().Info("  device address:  %u", unsigned(deviceAddress));
        USB3Log().Info("  bulk OUT EP:  %u", unsigned(bulkOutEndpoint));
        USB3Log().Info("  bulk IN EP:  %u", unsigned(bulkInEndpoint));
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
    });
}

void USB3TunnelingCommon::verifyLinkInitLFPSHandshake(USB3Tunneling& fixture, int hopId, bool dualLink,
                                                      std::uint32_t expectedTrainings)
{
    TestAnalyzer& analyzer = fixture.m_testAnalyzer;
    const auto variables = [&] {
        analyzer.setScriptVar("hopID", hopId, ANALYZER_PRIMARY);
        analyzer.setScriptVar("dualLink", dualLink, ANALYZER_PRIMARY);
        analyzer.setScriptVar("testDirection", Direction(fixture), ANALYZER_PRIMARY);
        // The two maximums come from the fixture's view of the tunnel, whereas dualLink is what
        // the caller reports for this link.
        analyzer.setScriptVar("MaxLaneParam", int(fixture.m_tunneledUSB3DualLane), ANALYZER_PRIMARY);
        analyzer.setScriptVar("MaxGpsParam", int(fixture.m_tunneledUSB3Gen2), ANALYZER_PRIMARY);
    };
    // Compares what the trace shows with what was reported, whatever the script's verdict. It has
    // to run while the engine is loaded, since each value is a script variable.
    const auto finalValues = [&] {
        const auto trainings = static_cast<std::uint32_t>(IntVariable(analyzer, "LFPS_completed_count"));
        // Only a surplus is worth a warning: with 1 expected, a count of 2 warns, while 1 or 0
        // passes without a line.
        if (trainings > expectedTrainings)
            USB3Log().Warning("USB 3.2 link training happened %u times.  Expected %u times.", trainings,
                              expectedTrainings);
        struct TraceLink
        {
            const char* who;
            std::uint32_t gen;
            std::uint32_t width;
        };
        // The PUT has to stay first: the loop below tells the two apart by their address in this
        // array.
        const TraceLink links[] = {
            {"PUT", static_cast<std::uint32_t>(IntVariable(analyzer, "FinalGpsPUT")),
             static_cast<std::uint32_t>(IntVariable(analyzer, "FinalLaneWidthPUT"))},
            {"Port Partner", static_cast<std::uint32_t>(IntVariable(analyzer, "FinalGpsPortPartner")),
             static_cast<std::uint32_t>(IntVariable(analyzer, "FinalLaneWidthPortPartner"))},
        };
        // One line for the width and one for the gen, even when both sides lack the value. The
        // loop then skips a side with either value missing, so 255 is not taken for a real gen or
        // width.
        if (links[0].width == kTraceValueMissing || links[1].width == kTraceValueMissing)
            USB3Log().Fail("Unable to get USB 3.2 Link Width from trace.");
        if (links[0].gen == kTraceValueMissing || links[1].gen == kTraceValueMissing)
            USB3Log().Fail("Unable to get USB 3.2 Link Gen from trace.");
        // Brings the reported link into the script's coding, where width 0 is one lane and 1 is
        // two, so the two can be compared directly.
        const auto dual = static_cast<std::uint32_t>(dualLink);
        for (const TraceLink& link : links) {
            if (link.gen == kTraceValueMissing || link.width == kTraceValueMissing)
                continue;
            const bool put = &link == &links[0];
            // The script counts from 0: gen 1 with width 0 is printed as Gen 2x1. With dualLink
            // set, that same link then fails the width check, which prints the raw 0.
            USB3Log().Info(put ? "PUT USB 3.2 link reported in trace:  Gen %dx%d"
                               : "Port Partner USB 3.2 link reported in trace:  Gen %dx%d",
                           link.gen != 0 ? 2 : 1, link.width != 0 ? 2 : 1);
            if (link.gen == 0)
                USB3Log().Fail(put ? "PUT USB 3.2 link was Gen 1.  Expected Gen 2."
                                   : "Port Partner USB 3.2 link was Gen 1.  Expected Gen 2.");
            if (link.width != dual)
                USB3Log().Fail(put ? "PUT USB 3.2 link width in trace did not match link width reported (%d)."
                                   : "PortPartner USB 3.2 link width in trace did not match link width reported (%d).",
                               int(link.width));
            // Only the PUT gets a pass line, and only at Gen 2x2 with a dual link reported. A
            // matching single-lane link logs no failure, but no pass either.
            if (put && link.gen == 1 && dualLink && link.width == 1)
                USB3Pass("Verified reported USB 3.2 link is the same as the link in the trace.");
        }
    };
    Verify(fixture, kLinkInitLfps, variables, finalValues);
}

// Runs three scripts on the same trace, each with an engine start and release of its own. None
// depends on the one before, so a failure in the first still leaves the other two to be checked.
void USB3TunnelingCommon::runLinkInitVSEs(USB3Tunneling& fixture, std::uint32_t hopId, bool dualLink,
                                          std::uint32_t expectedTrainings)
{
    const int hop = static_cast<int>(hopId);
    USB3Log().Info("Verify USB3 LFPS tunneled packets...");
    // Not wrapped in RequirementStep: its table entry already has a pass line and a failure
    // heading.
    verifyLinkInitLFPSHandshake(fixture, hop, dualLink, expectedTrainings);
    FlushOutput(true);
    RequirementStep("Verifying Ordered Set Handshake in trace...", "USB3 Tunneled Ordered Set Handshake, verified.",
                    "USB3 tunneled Ordered Set Handshake Failed Verification.",
                    [&] { return verifyOrderedSetHandshake(fixture, hop, dualLink); });
    RequirementStep("Verifying Link Init Sequence in trace...", "USB3 Link Init Sequence, verified.",
                    "USB3 Link Init Sequence Failed Verification.", [&] {
                        return verifyLinkInitSequence(fixture, hop, kInitSequencePackets, kInitSequenceRequiredPackets);
                    });
}
