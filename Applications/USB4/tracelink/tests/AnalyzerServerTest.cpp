// The proxies against the bench's analyzer server on a free port of 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "AnalyzerTestBench.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/hostif/HostInterface.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/ZelException.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/ApiInterface.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbRecOptions.h"
#include "tracelink/remote/IUsbTrace.h"
#include "tracelink/remote/IVScriptEngine.h"

namespace fs = std::filesystem;

namespace
{
using namespace tracelinktest;

// The shared set-up, with files the tests of the bare proxies read byte for byte.
AnalyzerSetup BenchSetup()
{
    AnalyzerSetup setup = TwoUnitSetup();
    setup.files[kRecording] = "# trigger on sideband\n19=0\n14=1\n";
    setup.files[kProgram] = "# up to the first pause\nWait 100\nPause 1\nsend packets\nWait 200\nPause 2\nWait 50\n";
    setup.files[kLecroy + "bad.rec"] = "19=on\n";
    setup.files[kLecroy + "bad.usb4g"] = "Wait\n";
    setup.files[kLecroy + "Trained.vse"] = "script";
    return setup;
}

// A script the bench models, standing in for the chapters' scripts: the link's lanes reached CL0.
const ScriptFinding kNotTrained{"The link did not train. "};

ModelVerdict JudgeTrained(const TraceContent& trace, const ScriptVariables&)
{
    const bool trained = std::any_of(trace.events.begin(), trace.events.end(), [](const BenchEvent& event) {
        const std::optional<fabric::LaneRecord> record = fabric::LaneRecordOf(event);
        return record && record->phase == fabric::kLaneInitPhases;
    });
    return trained ? ModelVerdict("The link trained.") : ModelVerdict::Failed(kNotTrained());
}

const ModelledScript kTrained{"Trained.vse", &JudgeTrained, {&kNotTrained}};

class AnalyzerServerTest : public ::testing::Test
{
protected:
    std::shared_ptr<CAnalyzerSocket> Connect()
    {
        return std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), m_server.port(), kShortBudget);
    }

    // What the remote analyzer does on connecting: clean up, create an instance, bind a unit.
    IUsbAnalyzer22 BoundAnalyzer(const std::shared_ptr<CAnalyzerSocket>& socket, std::uint16_t serial)
    {
        CApiInterface api(socket);
        api.DestroyInstance();
        IUsbAnalyzer22 analyzer(socket, api.CreateInstance());
        analyzer.BindUnit(serial);
        return analyzer;
    }

    std::string StoreFile(const std::string& relative)
    {
        std::ifstream in(m_server.storeFolder() / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TracelinkHarness m_harness;
    //   [Analyzer computer] units 1234 (0x11), 70000 (0x13)
    ScopedBench m_bench = BenchBuilder().analyzer(BenchSetup()).install();
    AnalyzerServer& m_server = *m_bench->find<AnalyzerServer>();
};

TEST_F(AnalyzerServerTest, UnitsAreListedBoundAndRestartedIntoUsb4Mode)
{
    auto socket = Connect();
    CApiInterface api(socket);
    IUsbAnalyzer22 primary(socket, api.CreateInstance());
    EXPECT_EQ(primary.GetConnectedAnalyzersSN().std_string(), "1234 70000");
    EXPECT_EQ(primary.GetVersion(2), 0u) << "no unit answers before binding";
    EXPECT_EQ(Thrown([&] { primary.GetHardwareInfo(); }),
              "Lecroy API failed: no analyzer unit is bound to this analyzer object");

    primary.BindUnit(kPrimarySerial);
    EXPECT_EQ(primary.GetHardwareInfo(), 0x11);
    EXPECT_EQ(primary.GetVersion(0), 0x1012u);
    EXPECT_EQ(primary.GetVersion(1), 3u);
    EXPECT_EQ(primary.GetVersion(2), 40u);
    EXPECT_EQ(primary.GetVersion(102), 77u);
    EXPECT_FALSE(primary.IsRestartRequired(2));

    // The client keeps the low 16 bits of a serial number.
    IUsbAnalyzer22 secondary(socket, api.CreateInstance());
    secondary.BindUnit(static_cast<std::uint16_t>(kSecondarySerial));
    EXPECT_EQ(secondary.GetHardwareInfo(), 0x13);
    EXPECT_TRUE(secondary.IsRestartRequired(2));
    secondary.RestartAnalyzer(2);
    EXPECT_FALSE(secondary.IsRestartRequired(2));
    EXPECT_TRUE(secondary.IsRestartRequired(4));

    EXPECT_EQ(Thrown([&] { secondary.BindUnit(kPrimarySerial); }),
              "Lecroy API failed: the analyzer unit 1234 is bound to another analyzer object");
    EXPECT_EQ(Thrown([&] { primary.BindUnit(999); }), "Lecroy API failed: no analyzer unit has the serial number 999");
    EXPECT_EQ(Thrown([&] { primary.RestartAnalyzer(3); }), "Lecroy API failed: unknown restart mode 3");
    EXPECT_EQ(Thrown([&] { primary.GetVersion(5); }), "Lecroy API failed: unknown version kind 5");

    // Cleanup drops the connection's objects and frees the units.
    api.DestroyInstance();
    EXPECT_EQ(Thrown([&] { primary.GetVersion(0); }),
              "Lecroy API failed: no object has the id " + std::to_string(primary.objectId()));
    BoundAnalyzer(socket, kPrimarySerial);
}

TEST_F(AnalyzerServerTest, ARecordingBecomesATraceThatIsSavedOpenedAndExported)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    EXPECT_EQ(Thrown([&] { analyzer.StopRecordingAndWaitForTrace(); }),
              "Lecroy API failed: there is no recording to make a trace of");

    // Aborting the upload leaves nothing to make a trace of.
    analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
    analyzer.StopRecording(1);
    EXPECT_EQ(Thrown([&] { analyzer.StopRecordingAndWaitForTrace(); }),
              "Lecroy API failed: there is no recording to make a trace of");

    analyzer.ApplyRecordingOptions(kRecording);
    analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
    analyzer.StopRecording(0);
    IUsbTrace12 trace(socket, analyzer.StopRecordingAndWaitForTrace());
    EXPECT_NE(trace.IsLevelDecodeFinished(-1), 0);
    EXPECT_EQ(trace.GetPacketsCount(), 0);
    EXPECT_EQ(trace.GetName().std_string(), "Trace1");

    const std::string folder = kTraces + "\\2026-01-31 09-00-00";
    const std::string saved = folder + "\\X_2026-01-31-09-05-07.usb";
    EXPECT_EQ(Thrown([&] { trace.SaveAs(saved); }),
              "Lecroy API failed: the folder of " + saved + " does not exist");
    EXPECT_TRUE(analyzer.CreateUserFolder(folder));
    trace.AddComplianceVersion("UnitApp v1.8.1.0");
    trace.SaveAs(saved);
    EXPECT_EQ(trace.GetName().std_string(), "X_2026-01-31-09-05-07");
    const std::string local = "C/Users/Public/Documents/Norvane Test Suite/Zel Remote Traces/Quorren/"
                              "2026-01-31 09-00-00/X_2026-01-31-09-05-07.usb";
    EXPECT_NE(StoreFile(local).find("\"complianceVersion\":\"UnitApp v1.8.1.0\""), std::string::npos);

    const std::string exported = folder + "\\X_2026-01-31-09-05-07_USB3.usb";
    EXPECT_EQ(Thrown([&] { trace.ExportUSB4TunneledProtocolTraffic(exported, 1); }),
              "Lecroy API failed: tunnelled protocol 1 cannot be exported");
    trace.ExportUSB4TunneledProtocolTraffic(exported, 3);
    IUsbTrace12 opened(socket, analyzer.OpenFile(exported));
    EXPECT_EQ(opened.GetName().std_string(), "X_2026-01-31-09-05-07_USB3");
    EXPECT_EQ(Thrown([&] { analyzer.OpenFile(kRecording); }), "Lecroy API failed: " + kRecording + " is not a trace file");
}

TEST_F(AnalyzerServerTest, RecordingOptionsAreLoadedChangedAndSavedBack)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    IUsbRecOptions2 options(socket, analyzer.GetRecordingOptions());
    options.Load(kRecording);
    EXPECT_EQ(options.ChangeUsbRecordingOptionSetting(19, 1), 0);
    options.Save(kRecording);
    EXPECT_EQ(StoreFile("C/ProgramData/Norvane Test Suite/Quorren/Lecroy/SB.rec"), "14=1\n19=1\n");

    EXPECT_EQ(Thrown([&] { options.Load(kLecroy + "bad.rec"); }),
              "Lecroy API failed: " + kLecroy + "bad.rec line 1 is not an option setting: 19=on");
    EXPECT_EQ(Thrown([&] { options.Load(kLecroy + "none.rec"); }),
              "Lecroy API failed: cannot open \"" + kLecroy + "none.rec\"");
    EXPECT_EQ(Thrown([&] { analyzer.StartRecording(kLecroy + "none.rec"); }),
              "Lecroy API failed: cannot open \"" + kLecroy + "none.rec\"");
}

TEST_F(AnalyzerServerTest, ScriptsRunOnTheTraceAndLeaveTheirVerdictInVariables)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
    IUsbTrace12 trace(socket, analyzer.StopRecordingAndWaitForTrace());

    IVScriptEngine passing(socket, trace.GetVScriptEngine(kPassingScript));
    passing.SetScriptVar("laneParam", "1");
    EXPECT_EQ(passing.GetScriptVar("laneParam").std_string(), "1");
    EXPECT_EQ(passing.RunVScript(), 1);
    EXPECT_EQ(passing.GetScriptVar("TestFailureCounter").std_string(), "0");
    passing.Stop();

    IVScriptEngine failing(socket, trace.GetVScriptEngine(kFailingScript));
    EXPECT_EQ(failing.RunVScript(), 0);
    EXPECT_EQ(failing.GetScriptVar("TestFailureCounter").std_string(), "3");
    EXPECT_EQ(failing.GetScriptVar("SummaryForApp").std_string(),
              "Lane 1 was not in CL0. (Verdict from the bench file: the bench does not model what TD.4.002.vse "
              "checks.)");
    EXPECT_EQ(failing.GetScriptVar("isUFPTrace").std_string(), "1") << "a variable the stated verdict sets";

    EXPECT_EQ(failing.GetScriptVar("resultMessage").std_string(), "") << "a failure that names no requirement";
    EXPECT_EQ(Thrown([&] { trace.GetVScriptEngine(kLecroy + "none.vse"); }),
              "Lecroy API failed: cannot open the script " + kLecroy + "none.vse");
}

TEST_F(AnalyzerServerTest, UserFilesAreReadWrittenAndSoughtByHandle)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    // Either separator, and a lower-case drive letter, name the same file.
    const std::string file = "c:/ProgramData\\Norvane Test Suite/Quorren\\Lecroy\\SB.rec";

    const std::uint64_t writing = analyzer.OpenUserFile(file, 146);
    analyzer.SeekUserFile(writing, 2);
    analyzer.WriteUserFile(writing, "==");
    analyzer.CloseUserFile(writing);

    const std::uint64_t reading = analyzer.OpenUserFile(kRecording, 145);
    const std::uint64_t size = analyzer.GetUserFileSize(reading);
    EXPECT_EQ(size, 32u);
    CSafeString text;
    analyzer.ReadUserFile(reading, size, text);
    EXPECT_EQ(text.std_string(), "# ==igger on sideband\n19=0\n14=1\n");
    CSafeString rest;
    analyzer.ReadUserFile(reading, 10, rest);
    EXPECT_EQ(rest.std_string(), "") << "nothing is left past the end";
    EXPECT_EQ(Thrown([&] { analyzer.WriteUserFile(reading, "x"); }),
              "Lecroy API failed: the user file " + std::to_string(reading) + " is open for reading only");
    EXPECT_EQ(Thrown([&] { analyzer.SeekUserFile(reading, -1); }), "Lecroy API failed: offset -1 lies outside the file");
    analyzer.CloseUserFile(reading);
    EXPECT_EQ(Thrown([&] { analyzer.CloseUserFile(reading); }),
              "Lecroy API failed: no open user file has the handle " + std::to_string(reading));

    // 0x100 creates a file that is missing.
    const std::string created = kLecroy + "new\\made.txt";
    EXPECT_EQ(Thrown([&] { analyzer.OpenUserFile(created, 146); }), "Lecroy API failed: cannot open \"" + created + "\"");
    analyzer.CloseUserFile(analyzer.OpenUserFile(created, 0x102));
    EXPECT_EQ(analyzer.GetUserFileSize(analyzer.OpenUserFile(created, 145)), 0u);
}

TEST_F(AnalyzerServerTest, PathsThatWouldLeaveTheStoreOrAreNotAbsoluteAreRefused)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    const struct {
        std::string path;
        std::string error;
    } rows[] = {
        {"C:\\ProgramData\\..\\..\\etc\\passwd", "path leaves the analyzer's file store"},
        {"C:/a/../../b", "path leaves the analyzer's file store"},
        {"..\\outside", "not an absolute path on the analyzer computer"},
        {"\\\\server\\share\\file", "not an absolute path on the analyzer computer"},
        {"C:relative", "not an absolute path on the analyzer computer"},
        {"C:\\file.txt:stream", "path has a character Windows refuses"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Thrown([&] { analyzer.OpenUserFile(row.path, 145); }),
                  "Lecroy API failed: " + row.error + ": \"" + row.path + "\"");
        EXPECT_EQ(Thrown([&] { analyzer.CreateUserFolder(row.path); }),
                  "Lecroy API failed: " + row.error + ": \"" + row.path + "\"");
    }
    EXPECT_FALSE(fs::exists(m_server.storeFolder().parent_path() / "outside"));
}

TEST_F(AnalyzerServerTest, GenerationRunsToEachPauseTagAndThenToIdle)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    int spent = 0, tag = 0, done = 0, used = 0;

    // Idle before anything runs.
    analyzer.WaitForUSB4GenerationIdle(1000, &used, &done);
    EXPECT_EQ(done, 1);

    analyzer.StartUSB4Generation(kProgram);
    analyzer.WaitForUSB4GenerationPauseTag(60000, spent, tag, done);
    EXPECT_EQ(tag, 1);
    EXPECT_EQ(done, 1);
    EXPECT_LE(spent, 100);

    // A paused program never finishes by itself: the whole budget passes.
    analyzer.WaitForUSB4GenerationIdle(500, &used, &done);
    EXPECT_EQ(used, 500);
    EXPECT_EQ(done, 0);

    analyzer.ResumeUSB4Generation();
    analyzer.WaitForUSB4GenerationPauseTag(150, spent, tag, done);
    EXPECT_EQ(spent, 150);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(done, 0);
    analyzer.WaitForUSB4GenerationPauseTag(60000, spent, tag, done);
    EXPECT_EQ(tag, 2);
    EXPECT_EQ(done, 1);
    EXPECT_LE(spent, 50);

    analyzer.ResumeUSB4Generation();
    analyzer.WaitForUSB4GenerationIdle(60000, &used, &done);
    EXPECT_EQ(done, 1);
    EXPECT_LE(used, 50);
    // A finished program reaches no more pause tags.
    analyzer.WaitForUSB4GenerationPauseTag(300, spent, tag, done);
    EXPECT_EQ(spent, 300);
    EXPECT_EQ(done, 0);

    analyzer.StartUSB4Generation(kProgram);
    analyzer.StopUSB4Generation();
    analyzer.WaitForUSB4GenerationIdle(1000, &used, &done);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(done, 1);

    EXPECT_EQ(Thrown([&] { analyzer.StartUSB4Generation(kLecroy + "bad.usb4g"); }),
              "Lecroy API failed: exerciser program line 1: not a number: ");

    // The information string switches the exerciser function, with the analyzer's key only.
    const std::string key = AnalyzerSetup{}.informationKey;
    EXPECT_EQ(Thrown([&] { analyzer.SetInformationString(std::string(key.size(), '0'), 0); }),
              "Lecroy API failed: the information string is not accepted");
    analyzer.SetInformationString(key, 0);
    EXPECT_EQ(Thrown([&] { analyzer.StartUSB4Generation(kProgram); }),
              "Lecroy API failed: the exerciser function is switched off");
    analyzer.SetInformationString(key, 1);
    analyzer.StartUSB4Generation(kProgram);
}

struct FaultRow {
    const FaultSwitch& fault;
    // The call made once the fault is on, and what it returns or throws.
    std::function<std::string(IUsbAnalyzer22&)> call;
    std::string outcome;
    // Whether later requests are refused as "Analyzer connection lost".
    bool breaks;
    // A fail message the client logs, or nothing.
    const char* logged;
};

TEST_F(AnalyzerServerTest, EachFaultSwitchIsMetWithAClearErrorAndNoHang)
{
    const auto serials = [](IUsbAnalyzer22& a) { return a.GetConnectedAnalyzersSN().std_string(); };
    const auto hardware = [](IUsbAnalyzer22& a) { return std::to_string(a.GetHardwareInfo()); };
    const auto version = [](IUsbAnalyzer22& a) { return std::to_string(a.GetVersion(0)); };
    const std::vector<FaultRow> rows = {
        {analyzerfaults::kErrorReply, serials,
         "Lecroy API failed: the analyzer software refused the call (simulated failure)", false, nullptr},
        {analyzerfaults::kNumericResult, serials, "", false, "Result is an unknown format."},
        {analyzerfaults::kNumericResult, hardware, "invalid argument: ", false, "Result is an unknown format."},
        {analyzerfaults::kMalformedReply, hardware,
         "Response JSON parse error: Missing a comma or '}' after an object member. (offset 14)", false, nullptr},
        {analyzerfaults::kZeroLengthReply, serials, "Lecroy response json string is length zero.", false, nullptr},
        {analyzerfaults::kSilentReply, serials,
         "Could not receive all data from socket (received 0 bytes/4 bytes) (timeout 40 sec/40 sec)", true, nullptr},
        {analyzerfaults::kTruncatedReply, hardware,
         "Could not receive all data from socket (received 7 bytes/15 bytes) (timeout 40 sec/40 sec)", true, nullptr},
        {analyzerfaults::kOutdatedVersion, version, std::to_string(0x0950), false, nullptr},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.fault.name());
        m_harness.Clear();
        auto socket = Connect();
        IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
        m_bench->faults().turnOn(row.fault);
        std::string outcome;
        try {
            outcome = row.call(analyzer);
        } catch (const ZelException& error) {
            outcome = error.what();
        }
        m_bench->faults().turnOff(row.fault);
        EXPECT_EQ(outcome, row.outcome);
        if (row.logged != nullptr) {
            EXPECT_TRUE(m_harness.Logged(TEST_STATUS_FAIL, row.logged));
        }
        EXPECT_EQ(socket->broken(), row.breaks);
        if (row.breaks) {
            EXPECT_EQ(Thrown([&] { analyzer.GetVersion(0); }), "Analyzer connection lost: " + row.outcome);
        } else {
            EXPECT_EQ(analyzer.GetVersion(0), 0x1012u) << "the connection is still in step";
        }
    }
}
} // namespace

namespace
{
// Records the link while its cable goes out and in again, or not, and judges it with the modelled script.
std::pair<int, std::string> TrainedVerdict(bool replugged)
{
    TracelinkHarness harness;
    BenchBuilder builder;
    //   [Host]
    //     1 |  [Analyzer computer] its unit in this link
    //   [Device 1]
    ScopedBench bench = builder.host().device(0, 1).analyzer(BenchSetup()).install();
    AnalyzerServer& server = *bench->find<AnalyzerServer>();

    auto socket = std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), server.port(), kShortBudget);
    CApiInterface api(socket);
    IUsbAnalyzer22 analyzer(socket, api.CreateInstance());
    analyzer.BindUnit(kPrimarySerial);
    analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
    if (replugged) {
        bench->find<fabric::Fabric>()->unplug(fabric::Route{1});
        bench->find<fabric::Fabric>()->plug(fabric::Route{1});
    }
    IUsbTrace12 trace(socket, analyzer.StopRecordingAndWaitForTrace());
    IVScriptEngine engine(socket, trace.GetVScriptEngine(kLecroy + "Trained.vse"));
    const int passed = engine.RunVScript();
    return {passed, engine.GetScriptVar("TestFailureCounter").std_string() + " " +
                        engine.GetScriptVar("SummaryForApp").std_string()};
}
} // namespace

TEST(AnalyzerScriptTest, AModelledScriptJudgesWhatTheLinkCarried)
{
    EXPECT_EQ(TrainedVerdict(true), std::make_pair(1, std::string("0 The link trained.")));
    EXPECT_EQ(TrainedVerdict(false), std::make_pair(0, std::string("1 The link did not train. ")));
}

TEST_F(AnalyzerServerTest, TracesCountThePacketsOfTheRecordingAndExportTheTunneledUsb3Ones)
{
    auto socket = Connect();
    IUsbAnalyzer22 analyzer = BoundAnalyzer(socket, kPrimarySerial);
    // The primary unit's link, the device router at 1.
    constexpr std::uint64_t kLink = 1;
    const std::uint8_t bytes[] = {1, 2, 3};
    const auto onLink = [&](PacketDirection end, LinkRecordType type, const char* text) {
        m_bench->events().crossing("router", Clock::now(), end, kLink, type, bytes, text);
    };
    onLink(PacketDirection::Downstream, LinkRecordType::Usb3, "before the recording");
    analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
    onLink(PacketDirection::Downstream, LinkRecordType::Usb3, "USB3 data packet");
    onLink(PacketDirection::Upstream, LinkRecordType::Control, "control packet");
    m_bench->events().packet("host interface", PacketDirection::Upstream, 0, bytes, "the host's own frame");
    analyzer.UsbUnplugPlug(); // the cable out and back in
    IUsbTrace12 trace(socket, analyzer.StopRecordingAndWaitForTrace());
    EXPECT_EQ(trace.GetPacketsCount(), 2);

    const auto plugs = m_bench->events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Plug; });
    ASSERT_EQ(plugs.size(), 2u);
    EXPECT_EQ(plugs[0].value, 0u);
    EXPECT_EQ(plugs[1].value, 1u);
    EXPECT_EQ(plugs[1].text, "analyzer unit 1234 plugged the link again");

    EXPECT_TRUE(analyzer.CreateUserFolder(kTraces));
    trace.ExportUSB4TunneledProtocolTraffic(kTraces + "\\T_USB3.usb", 3);
    IUsbTrace12 exported(socket, analyzer.OpenFile(kTraces + "\\T_USB3.usb"));
    EXPECT_EQ(exported.GetPacketsCount(), 1);
}

TEST_F(AnalyzerServerTest, AFreePortIsHandedToTheClientThroughTheRunTimeSetting)
{
    CSafeString port;
    ASSERT_TRUE(CAppState::AppSettings()->GetAppSetting("AnalyzerPort", port, ScopeUserApplication));
    EXPECT_EQ(port.std_string(), std::to_string(m_server.port()));

    // A bench file's own port is used as it is and not written back.
    const std::uint16_t fixed = [] { return LoopbackListener(0).port(); }();
    CAppState::AppSettings()->UpdateRuntimeValue("AnalyzerPort", "1");
    const std::string text = R"({"analyzer": {"port": )" + std::to_string(fixed) + R"(, "units": []}})";
    const std::unique_ptr<Bench> bench = BenchFile::Parse(text, "fixed.json").buildUnique();
    EXPECT_EQ(bench->find<AnalyzerServer>()->port(), fixed);
    ASSERT_TRUE(CAppState::AppSettings()->GetAppSetting("AnalyzerPort", port, ScopeUserApplication));
    EXPECT_EQ(port.std_string(), "1");
}
