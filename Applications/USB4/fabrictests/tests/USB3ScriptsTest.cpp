// The chapter 9 verification scripts through the fixture's analyzer: on the link training the
// bench records when the path is set up, on tunnelled packets of the test's own, without their
// local copies, without the analyzer or its copy of the script, and the failure detail's text.
#include "USB3Bench.h"

#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "usb3tunneling/internal/USB3ScriptDetail.h"

#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/fabric/Usb3TunnelTrace.h"
#include "tracelink/manager/AnalyzersManager.h"

#include "WorkingDirectory.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace usb3bench;
using fabric::Usb3Construct;
using fabric::Usb3ConstructRecord;

namespace {

// The tests run in the programs' folder, beside the local copies of the scripts installed there.
const std::filesystem::path kScriptsInstalled = FABRICTESTS_PROGRAM_FOLDER;
constexpr int kTunnelHop = 8;
constexpr auto kUsb32Device = static_cast<EZelTestTypes>(32);
constexpr const char* kScripts[] = {"USB3TunnelLinkInitLFPS.vse", "USB3TunnelLinkInitOrderedSet.vse",
                                    "USB3TunnelLinkInitSequence.vse", "USB3TunnelLFPSWarmReset.vse",
                                    "TD.9.006.vse", "TD.9.008.vse"};

} // namespace

class USB3Scripts : public USB3OnBench
{
protected:
    ~USB3Scripts() override
    {
        if (m_Fixture)
            m_Fixture->m_testAnalyzer.releaseAnalyzer();
    }

    static std::filesystem::path AnalyzerFolder()
    {
        return std::filesystem::path(AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY).std_string());
    }

    // The fixture on set-up 0 with the analyzer initialised and recording.
    USB3Tunneling& Recording(const AnalyzerSetup& setup = Usb3AnalyzerComputer())
    {
        Bench(HostAndDevice(), setup);
        m_Fixture = Initialised(AN_HOST_DFP1, Usb3Vif(4), USAGE_ANALYZER);
        EXPECT_TRUE(m_Fixture->initAnalyzer(USAGE_ANALYZER));
        EXPECT_TRUE(m_Fixture->startAnalyzer(AnalyzersManager::Usb3TunneledRecordingOptions));
        return *m_Fixture;
    }
    // The trace saved.
    void Saved()
    {
        EXPECT_TRUE(m_Fixture->m_testAnalyzer.stopAnalyzerAndInitTrace("USB3 scripts test", false, ANALYZER_PRIMARY));
        m_State.Clear();
    }
    // The recording of the path's set-up and of the tunnelled device's enumeration, saved; with a
    // fault of the bench switched on first.
    USB3Tunneling& PathRecorded(const char* fault = nullptr)
    {
        USB3Tunneling& fixture = Recording();
        if (fault != nullptr)
            TheBench().faults().turnOn(*FaultCatalogue::Find(fault));
        fixture.setupUSB3Path(true);
        EXPECT_NE(VerifyTunneledDeviceAttached(kUsb32Device), nullptr);
        Saved();
        return fixture;
    }
    // A tunnelled packet of the test's own on the HopID.
    void Tunnelled(PacketDirection direction, std::vector<Usb3ConstructRecord> constructs, int hop = kTunnelHop)
    {
        TheBench().events().crossing("test", Clock::now(), direction, fabric::Route{1}.value(), LinkRecordType::Usb3,
                                     fabric::EncodeUsb3Packet(constructs), fabric::DescribeUsb3Packet(constructs),
                                     static_cast<std::uint64_t>(hop));
    }
    // The status of the first line that starts with the text (the analyzer's replies, logged in
    // detail, hold the scripts' messages too).
    std::optional<TEST_STATUS> StatusOfLine(const std::string& start) const
    {
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            if (entry.text.rfind(start, 0) == 0)
                return entry.status;
        return std::nullopt;
    }
    bool EngineLoaded() const { return m_Fixture->m_testAnalyzer.m_scriptEngineLoaded; }

    std::unique_ptr<USB3Tunneling> m_Fixture;
    USB3TunnelingCommon m_Common;
};

namespace {

Usb3ConstructRecord Construct(Usb3Construct kind, std::uint8_t a = 0, std::uint8_t b = 0, std::uint8_t c = 0)
{
    return {kind, {a, b, c}};
}

// One verification as a test calls it, with what it writes when its local copy is missing.
struct ScriptCase
{
    const char* script;
    std::function<void(USB3TunnelingCommon&, USB3Tunneling&)> run;
    TEST_STATUS missingStatus;
    // The verification goes on to the analyzer when the local copy is missing.
    bool goesOn;
    TEST_STATUS engineStatus;
    const char* engineLine;
};

const std::vector<ScriptCase>& ScriptCases()
{
    static const std::vector<ScriptCase> cases = {
        {"USB3TunnelLinkInitOrderedSet.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) { common.verifyOrderedSetHandshake(fixture, kTunnelHop, true); },
         TEST_STATUS_ABORT, false, TEST_STATUS_ABORT, "Verification Script Engine Init Failed. Check script file"},
        {"USB3TunnelLinkInitSequence.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) { common.verifyLinkInitSequence(fixture, kTunnelHop, 100, 20); },
         TEST_STATUS_ERROR, false, TEST_STATUS_ABORT, "Can't initialize script engine"},
        {"TD.9.006.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) { common.verifyUSB3HotReset(fixture, kTunnelHop, 2); },
         TEST_STATUS_ABORT, false, TEST_STATUS_FAIL, "Verification Script Engine Init Failed. Check script file"},
        {"USB3TunnelLFPSWarmReset.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) {
             common.verifyLFPSHandshakeWarmReset(fixture, kTunnelHop, true, 0);
         },
         TEST_STATUS_ABORT, true, TEST_STATUS_FAIL, "Verification Script Engine Init Failed. Check script file"},
        {"TD.9.008.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) {
             common.verifyUSB3Loopback(fixture, kTunnelHop, 2, 5, 1, 0x81);
         },
         TEST_STATUS_ABORT, false, TEST_STATUS_ABORT, "Verification Script Engine Init Failed. Check script file"},
        {"USB3TunnelLinkInitLFPS.vse",
         [](USB3TunnelingCommon& common, USB3Tunneling& fixture) {
             common.verifyLinkInitLFPSHandshake(fixture, kTunnelHop, true, 1);
         },
         TEST_STATUS_ERROR, true, TEST_STATUS_FAIL, "Verification Script Engine Init Failed. Check script file"},
    };
    return cases;
}

} // namespace

class USB3ScriptDetailLine : public LoggedTest
{
};

//   [Host] 1 -> [Device]   (HostAndDevice), the analyzer between them
TEST_F(USB3Scripts, TheRecordedLinkInitialisationPassesTheThreeChecks)
{
    USB3Tunneling& fixture = PathRecorded();
    // The path's two set-ups trained the link twice.
    m_Common.runLinkInitVSEs(fixture, fixture.m_usb3LaneHopID, m_Common.isUSB3DualLink(fixture), 2);
    EXPECT_EQ(StatusOf("USB3 Tunneled LFPS Handshake, verified."), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("USB3 Tunneled Ordered Set Handshake, verified."), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("USB3 Link Init Sequence, verified."), TEST_STATUS_PASS);
    // The compliance device behind the tunnel takes Gen 2x1.
    EXPECT_TRUE(Logged("PUT USB 3.2 link reported in trace:  Gen 2x1"));
    EXPECT_TRUE(Logged("Port Partner USB 3.2 link reported in trace:  Gen 2x1"));
    EXPECT_FALSE(Logged("USB 3.2 link training happened"));
    EXPECT_FALSE(Logged("Failed Verification"));
    EXPECT_FALSE(EngineLoaded()) << "released after each script";

    m_State.Clear();
    m_Common.verifyLinkInitLFPSHandshake(fixture, fixture.m_usb3LaneHopID, false, 1);
    EXPECT_EQ(StatusOf("USB 3.2 link training happened 2 times.  Expected 1 times."), TEST_STATUS_WARNING);
    m_Common.verifyLinkInitLFPSHandshake(fixture, fixture.m_usb3LaneHopID, true, 2);
    EXPECT_EQ(StatusOf("PUT USB 3.2 link width in trace did not match link width reported (0)."), TEST_STATUS_FAIL);
}

TEST_F(USB3Scripts, ConstructsSharingATunnelledPacketFailTheRequirement)
{
    PathRecorded("router.usb3.constructs_merged");
    m_Common.runLinkInitVSEs(*m_Fixture, m_Fixture->m_usb3LaneHopID, m_Common.isUSB3DualLink(*m_Fixture), 2);
    // The fault merges ordered sets and link management packets; LFPS stay apart.
    EXPECT_EQ(StatusOf("USB3 Tunneled LFPS Handshake, verified."), TEST_STATUS_PASS);
    EXPECT_EQ(StatusOfLine("4 tunnelled packets on HopID 31 carry an ordered set"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("USB3 tunneled Ordered Set Handshake Failed Verification."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOfLine("2 tunnelled packets on HopID 31 carry a link management packet"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("USB3 Link Init Sequence Failed Verification."), TEST_STATUS_ERROR);
    EXPECT_EQ(Count("USB4: "), 2u) << "one requirement line after each of the two later checks";
    EXPECT_FALSE(EngineLoaded());
}

TEST_F(USB3Scripts, AnLfpsSharingATunnelledPacketFailsItsScript)
{
    PathRecorded("router.usb3.lfps_merged");
    m_Common.runLinkInitVSEs(*m_Fixture, m_Fixture->m_usb3LaneHopID, m_Common.isUSB3DualLink(*m_Fixture), 2);
    EXPECT_EQ(StatusOfLine("An LFPS was tunnelled together with another construct on HopID 31."), TEST_STATUS_ERROR);
    EXPECT_EQ(StatusOf("USB3 tunneled LFPS verification failed:"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("USB3 Tunneled LFPS Handshake, verified."), std::nullopt);
    EXPECT_EQ(StatusOf("USB3 Link Init Sequence, verified."), TEST_STATUS_PASS) << "link management packets apart";
    EXPECT_FALSE(EngineLoaded());
}

TEST_F(USB3Scripts, TwentyFailuresAreListedAndTwentyOneAreNot)
{
    for (const int merged : {20, 21}) {
        SCOPED_TRACE(merged);
        Recording();
        Tunnelled(PacketDirection::Downstream, {Construct(Usb3Construct::PollingLfps, 1, 1)});
        Tunnelled(PacketDirection::Upstream, {Construct(Usb3Construct::PollingLfps, 1, 1)});
        for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream})
            for (const Usb3Construct kind : {Usb3Construct::Ts1, Usb3Construct::Ts2})
                Tunnelled(direction, {Construct(kind, 1, 1)});
        for (int i = 0; i < merged; ++i)
            Tunnelled(PacketDirection::Downstream, {Construct(Usb3Construct::Ts1, 1, 1), Construct(Usb3Construct::Ts2, 1, 1)});
        Saved();
        EXPECT_FALSE(m_Common.verifyOrderedSetHandshake(*m_Fixture, kTunnelHop, true));
        const std::string detail = std::to_string(merged) + " tunnelled packets on HopID 8 carry an ordered set";
        EXPECT_EQ(StatusOfLine(detail), merged == 20 ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
        EXPECT_EQ(StatusOf("Too many errors to list.  See markers in trace for additional info."),
                  merged == 21 ? std::optional(TEST_STATUS_FAIL) : std::nullopt);
        m_Fixture->m_testAnalyzer.releaseAnalyzer();
    }
}

TEST_F(USB3Scripts, TheTestsVariablesReachTheScripts)
{
    Recording();
    // A hot reset on two lanes, a warm reset from U3 (3) and the training after it, the loopback of device 5.
    for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream})
        for (const Usb3Construct kind : {Usb3Construct::Ts1, Usb3Construct::Ts2})
            Tunnelled(direction, {Construct(kind, 1, 1, 1)});
    Tunnelled(PacketDirection::Downstream, {Construct(Usb3Construct::WarmResetLfps, 3)});
    Tunnelled(PacketDirection::Downstream, {Construct(Usb3Construct::PollingLfps, 1, 1)});
    Tunnelled(PacketDirection::Upstream, {Construct(Usb3Construct::PollingLfps, 1, 1)});
    Tunnelled(PacketDirection::Downstream, {Construct(Usb3Construct::DataPacket, 5, 0x01)});
    Tunnelled(PacketDirection::Upstream, {Construct(Usb3Construct::DataPacket, 5, 0x81)});
    Saved();

    EXPECT_TRUE(m_Common.verifyUSB3HotReset(*m_Fixture, kTunnelHop, 2));
    EXPECT_FALSE(m_Common.verifyUSB3HotReset(*m_Fixture, kTunnelHop, 1));
    EXPECT_EQ(StatusOfLine("The hot reset's ordered sets on HopID 8 name 2 lanes, the link 1."), TEST_STATUS_FAIL);
    EXPECT_FALSE(m_Common.verifyUSB3HotReset(*m_Fixture, kTunnelHop + 1, 2)) << "another HopID";

    m_State.Clear();
    m_Common.verifyLFPSHandshakeWarmReset(*m_Fixture, kTunnelHop, true, 3);
    EXPECT_EQ(StatusOf("USB3 Tunneled LFPS Warm Reset Handshake, verified."), TEST_STATUS_PASS);
    m_Common.verifyLFPSHandshakeWarmReset(*m_Fixture, kTunnelHop, true, 0);
    EXPECT_EQ(StatusOfLine("Trace verification failed:\n  No warm reset LFPS from link state 0 on HopID 8.\n"),
              TEST_STATUS_FAIL);

    m_State.Clear();
    m_Common.verifyUSB3Loopback(*m_Fixture, kTunnelHop, 2, 5, 1, 0x81);
    EXPECT_TRUE(Logged("  device address:  5"));
    EXPECT_TRUE(Logged("  bulk IN EP:  129"));
    EXPECT_EQ(StatusOf("USB3 loopback traffic verified in trace."), TEST_STATUS_PASS);
    m_Common.verifyUSB3Loopback(*m_Fixture, kTunnelHop, 2, 6, 1, 0x81);
    EXPECT_EQ(StatusOfLine("No bulk OUT data of device 6 on HopID 8."), TEST_STATUS_FAIL);
    EXPECT_FALSE(EngineLoaded());
}

TEST_F(USB3Scripts, WithoutItsLocalCopyAScriptIsReportedAndMostStop)
{
    for (const ScriptCase& scriptCase : ScriptCases()) {
        SCOPED_TRACE(scriptCase.script);
        PathRecorded();
        {
            // A working folder whose local copies lack the script.
            ScratchFolder folder;
            std::filesystem::create_directories(folder.Path() / AnalyzerFolder());
            for (const char* script : kScripts)
                if (script != std::string(scriptCase.script))
                    std::filesystem::copy_file(kScriptsInstalled / AnalyzerFolder() / script,
                                               folder.Path() / AnalyzerFolder() / script);
            ScopedWorkingDirectory inFolder(folder.Path());
            scriptCase.run(m_Common, *m_Fixture);
        }
        const bool wholePath = scriptCase.script == std::string("TD.9.008.vse");
        const std::string missing = "Can't access script file " +
                                    (wholePath ? AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY).std_string() : "") +
                                    scriptCase.script + ".  Please check Quorren installation.";
        EXPECT_EQ(StatusOf(missing), scriptCase.missingStatus);
        // The analyzer's copy is there: a verification that goes on runs the script.
        EXPECT_EQ(m_State.Lines().size() > 1, scriptCase.goesOn);
        EXPECT_FALSE(EngineLoaded());
        m_Fixture->m_testAnalyzer.releaseAnalyzer();
    }
}

TEST_F(USB3Scripts, WithoutTheAnalyzersCopyTheEngineDoesNotStart)
{
    for (const ScriptCase& scriptCase : ScriptCases()) {
        SCOPED_TRACE(scriptCase.script);
        AnalyzerSetup setup = Usb3AnalyzerComputer();
        setup.files.erase(analyzerbench::kLecroy + scriptCase.script);
        Recording(setup);
        Saved();
        scriptCase.run(m_Common, *m_Fixture);
        EXPECT_EQ(StatusOf(scriptCase.engineLine), scriptCase.engineStatus);
        EXPECT_EQ(m_State.Lines().back(), scriptCase.engineLine) << "nothing after the engine line";
        m_Fixture->m_testAnalyzer.releaseAnalyzer();
    }
}

TEST_F(USB3Scripts, WithoutTheAnalyzerNoScriptRuns)
{
    for (const ScriptCase& scriptCase : ScriptCases()) {
        SCOPED_TRACE(scriptCase.script);
        Bench(HostAndDevice());
        m_Fixture = Initialised(AN_HOST_DFP1);
        m_State.Clear();
        scriptCase.run(m_Common, *m_Fixture);
        EXPECT_EQ(StatusOf("Unable to run scripts because analyzer is not connected.\n"), TEST_STATUS_ABORT);
    }
}

TEST_F(USB3ScriptDetailLine, TheAnalyzersTextIsWrittenAsItIs)
{
    LogScriptDetail(TEST_STATUS_FAIL, "Trace verification failed:\n  %s\n", CSafeString("100% of %s and %n"));
    EXPECT_EQ(StatusOf("Trace verification failed:\n  100% of %s and %n\n"), TEST_STATUS_FAIL);
}
