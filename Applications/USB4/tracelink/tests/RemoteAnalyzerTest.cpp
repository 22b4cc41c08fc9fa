// The remote analyzer against the bench's analyzer server: connection and settings, units,
// recording options, files, scripts, generation, restarts and clean-up.
#include "AnalyzerTestBench.h"

#include <stdexcept>

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AnalyzerVerbose.h"
#include "tracelink/vendor/AnalyzerSettings.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

using namespace tracelinktest;

namespace
{
class RemoteAnalyzerTest : public AnalyzerBenchTest
{
protected:
    // The analyzer helper reads "ZelAnalyzerVerbose" when it is made.
    void VerboseAnalyzer()
    {
        SetSetting("ZelAnalyzerVerbose", "true");
        InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
        ASSERT_TRUE(AnalyzerVerbose());
    }
    std::string PortText() const { return std::to_string(Server().port()); }
};

TEST_F(RemoteAnalyzerTest, ConnectsWhereTheSettingsSayAndBindsBothUnits)
{
    // The bench hands its free port over as the run-time value "AnalyzerPort".
    auto analyzer = Connect();
    EXPECT_TRUE(m_harness.Logged("Connecting to Remote LeCroy System... \n(This may take several minutes)"));
    EXPECT_TRUE(m_harness.Logged("No IP address provided: using defaults (127.0.0.1)"));
    EXPECT_FALSE(m_harness.Logged("No Port number provided"));
    EXPECT_TRUE(m_harness.Logged("Waiting 0 ms for analyzer to connect..."));
    EXPECT_TRUE(m_harness.Logged("Found Analyzers: 1234 70000"));
    EXPECT_TRUE(m_harness.Logged("  Connected to Voyager M4x Analyzer with Serial Number 1234"));
    EXPECT_TRUE(m_harness.Logged("  Connected to Voyager M480x Analyzer with Serial Number 4464"));
    EXPECT_TRUE(analyzer->foundSecondaryAnalyzer());
    EXPECT_EQ(analyzer->getVersion(ANALYZER_VERSION_FIRMWARE, ANALYZER_PRIMARY), 40);
    EXPECT_EQ(analyzer->getVersion(ANALYZER_VERSION_FIRMWARE, ANALYZER_SECONDARY), 41);
    EXPECT_EQ(analyzer->getVersion(ANALYZER_VERSION_SOFTWARE_BUILD, ANALYZER_PRIMARY), 77);
}

TEST_F(RemoteAnalyzerTest, AddressAndPortNamesAreTriedInOrder)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        bool runTimePort;
        std::string thrown;
    } rows[] = {
        {"ip alone", {{"ip", "256.1.1.1"}}, true, "Invalid IP address: 256.1.1.1"},
        {"AnalyzerIP before ip", {{"AnalyzerIP", "127.0.0.1"}, {"ip", "256.1.1.1"}}, true, "<nothing thrown>"},
        {"port when AnalyzerPort is absent", {{"port", PortText()}}, false, "<nothing thrown>"},
        {"AnalyzerPort before port", {{"port", "1"}}, true, "<nothing thrown>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [name, value] : row.settings)
            SetSetting(name, value);
        if (!row.runTimePort)
            RemoveSetting("AnalyzerPort");
        EXPECT_EQ(Thrown([&] { Connect(); }), row.thrown);
        for (const auto& [name, value] : row.settings)
            RemoveSetting(name);
        CAppState::AppSettings()->UpdateRuntimeValue("AnalyzerPort", PortText());
    }
}

TEST_F(RemoteAnalyzerTest, APortAboveSixteenBitsIsRefusedNotCut)
{
    // 70000 would otherwise connect to 4464.
    CAppState::AppSettings()->UpdateRuntimeValue("AnalyzerPort", "70000");
    try {
        Connect();
        FAIL() << "connected";
    } catch (const ZelException& error) {
        EXPECT_STREQ(error.what(), "Invalid analyzer port: 70000");
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
    }
    CAppState::AppSettings()->UpdateRuntimeValue("AnalyzerPort", "port");
    EXPECT_THROW(Connect(), std::invalid_argument);

    RemoveSetting("AnalyzerPort");
    EXPECT_THROW(Connect(), std::exception);
    EXPECT_TRUE(m_harness.Logged("No Port number provided: using defaults (5515)"));
}

TEST_F(RemoteAnalyzerTest, TheSerialNumbersTheServerListsDecideTheUnits)
{
    AnalyzerSetup setup = TwoUnitSetup();
    setup.units = {{7, 0x11, 1, 1, true, {}}};
    Install(setup);
    auto one = Connect();
    EXPECT_FALSE(one->foundSecondaryAnalyzer());
    EXPECT_EQ(Thrown([&] { one->getVersion(ANALYZER_VERSION_SOFTWARE, ANALYZER_SECONDARY); }),
              "Secondary Analyzer device is not connected");
    EXPECT_EQ(Thrown([&] { one->usbUnplugPlug(ANALYZER_SECONDARY); }), "Secondary Analyzer device is not connected");
    EXPECT_THROW(one->getVersion(ANALYZER_VERSION_SOFTWARE, static_cast<EAnalyzerToUse>(2)), std::out_of_range);
    one.reset();

    setup.units = {{7, 0x11, 1, 1, true, {}}, {8, 0x22, 1, 1, true, {}}, {9, 0x13, 1, 1, true, {}}};
    Install(setup);
    m_harness.Clear();
    auto three = Connect();
    EXPECT_TRUE(m_harness.Logged("  Connected to Unknown Analyzer Device with Serial Number 8"));
    EXPECT_FALSE(m_harness.Logged("Serial Number 9"));
    EXPECT_EQ(Thrown([&] { three->getAnalyzerSpeed(ANALYZER_SECONDARY); }), "Unsupported Analyzer Connected.");
    EXPECT_EQ(Thrown([&] { three->getAnalyzerAsymmetricSupport(ANALYZER_SECONDARY); }),
              "Unsupported Analyzer Connected.");
    three.reset();

    setup.units = {};
    Install(setup);
    EXPECT_EQ(Thrown([&] { Connect(); }), "No analyzers are connected.");
}

TEST_F(RemoteAnalyzerTest, VersionsModelsAndRestartsOfEachUnit)
{
    auto analyzer = Connect();
    EXPECT_EQ(analyzer->getRequiredVersion(ANALYZER_VERSION_SOFTWARE), 0x1012);
    for (const ANALYZER_VERSION kind : {ANALYZER_VERSION_BUS_ENGINE, ANALYZER_VERSION_FIRMWARE,
                                        ANALYZER_VERSION_SOFTWARE_BUILD})
        EXPECT_EQ(analyzer->getRequiredVersion(kind), 0);
    EXPECT_EQ(analyzer->getAnalyzerSpeed(ANALYZER_PRIMARY), 1);
    EXPECT_EQ(analyzer->getAnalyzerSpeed(ANALYZER_SECONDARY), 2);
    EXPECT_FALSE(analyzer->getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY));
    EXPECT_FALSE(analyzer->getAnalyzerAsymmetricSupport(ANALYZER_SECONDARY));

    EXPECT_FALSE(analyzer->isRestartRequired(ANALYZER_RESET_QUERY_USB4, ANALYZER_PRIMARY));
    EXPECT_TRUE(analyzer->isRestartRequired(ANALYZER_RESET_QUERY_USB4, ANALYZER_SECONDARY));
    analyzer->restartAnalyzer(ANALYZER_RESET_USB4, ANALYZER_SECONDARY);
    EXPECT_FALSE(analyzer->isRestartRequired(ANALYZER_RESET_QUERY_USB4, ANALYZER_SECONDARY));

    // A value of no mode is logged, and nothing goes to the analyzer.
    EXPECT_FALSE(analyzer->isRestartRequired(static_cast<AnalyzerResetQuery>(5), static_cast<EAnalyzerToUse>(2)));
    analyzer->restartAnalyzer(static_cast<AnalyzerReset>(5), static_cast<EAnalyzerToUse>(2));
    const auto entries = m_harness.Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const LoggedEntry& e) {
                                return e.status == TEST_STATUS_ABORT && e.text == "Internal error - invalid LeCroy restart ";
                            }),
              2);
}

TEST_F(RemoteAnalyzerTest, RecordingOptionsFilesAreRewrittenWithOneOptionChanged)
{
    auto analyzer = Connect();
    const struct {
        const char* name;
        std::function<void()> change;
        const char* file;
    } rows[] = {
        {"raw generation on", [&] { analyzer->setUsbRawGeneration(kRecording, true, ANALYZER_PRIMARY); }, "14=1\n19=1\n"},
        {"CATC sync asked for", [&] { analyzer->setCATCSync(kRecording, true, ANALYZER_SECONDARY); }, "14=0\n19=1\n"},
        {"CATC sync not asked for", [&] { analyzer->setCATCSync(kRecording, false, ANALYZER_PRIMARY); }, "14=1\n19=1\n"},
        {"the user's configuration without the setting",
         [&] { analyzer->setUserRecordingConfiguration(kRecording, ANALYZER_PRIMARY); }, "14=1\n19=0\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(RemoteFile(kRecording), row.file);
    }
    EXPECT_EQ(Thrown([&] { analyzer->setCATCSync(kLecroy + "none.rec", true, ANALYZER_PRIMARY); }),
              "Lecroy API failed: cannot open \"" + kLecroy + "none.rec\"");
    analyzer.reset();

    // Read when the analyzer connects: any value but 0 switches .usbraw generation on.
    SetAnalyzerSetting(analyzersettings::kUsbRawGeneration, "5");
    VerboseAnalyzer();
    Connect()->setUserRecordingConfiguration(kRecording, ANALYZER_PRIMARY);
    EXPECT_EQ(RemoteFile(kRecording), "14=1\n19=1\n");
    const auto line = m_harness.Find(".usbraw Generation enabled.");
    ASSERT_TRUE(line.has_value());
    ASSERT_TRUE(line->format.has_value());
    EXPECT_EQ(line->format->m_FontWeight, kBoldFontWeight);
    EXPECT_TRUE(m_harness.Logged("Applying User Configuration Settings to Recording File..."));
}

TEST_F(RemoteAnalyzerTest, FilesOfTheAnalyzerComputerAreReadWrittenAndProbed)
{
    auto analyzer = Connect();
    analyzer->modifyFile(kRecording, 3, "7\n");
    EXPECT_EQ(analyzer->readFile(kRecording).std_string(), "19=7\n14=1\n");
    EXPECT_NO_THROW(analyzer->exists(kRecording));
    const std::string missing = kLecroy + "missing.rec";
    EXPECT_EQ(Thrown([&] { analyzer->exists(missing); }), "Lecroy API failed: cannot open \"" + missing + "\"");
    EXPECT_EQ(Thrown([&] { analyzer->readFile(missing); }), "Lecroy API failed: cannot open \"" + missing + "\"");
    EXPECT_EQ(Thrown([&] { analyzer->modifyFile("C:\\..\\..\\x", 0, "x"); }),
              "Lecroy API failed: path leaves the analyzer's file store: \"C:\\..\\..\\x\"");
}

TEST_F(RemoteAnalyzerTest, ScriptEnginesNeedATraceAndAreStoppedOnRelease)
{
    auto analyzer = Connect();
    EXPECT_EQ(Thrown([&] { analyzer->initUSBvsengine(kPassingScript, ANALYZER_PRIMARY); }),
              "Primary USBTrace is not initialized.");
    EXPECT_EQ(Thrown([&] { analyzer->runVSScript(ANALYZER_PRIMARY); }), "Primary USBvsengine is not initialized.");
    EXPECT_EQ(Thrown([&] { analyzer->getPacketsCount(ANALYZER_SECONDARY); }), "Secondary USBTrace is not initialized.");

    analyzer->startRecording(ANALYZER_PRIMARY);
    analyzer->stopRecordingAndWaitForTrace("scripts", "version", ANALYZER_PRIMARY);
    ASSERT_TRUE(analyzer->initUSBvsengine(kPassingScript, ANALYZER_PRIMARY));
    analyzer->setScriptVar("laneParam", "2", ANALYZER_PRIMARY);
    CSafeString value;
    analyzer->getScriptVar("laneParam", value, ANALYZER_PRIMARY);
    EXPECT_EQ(value.std_string(), "2");
    EXPECT_NE(analyzer->runVSScript(ANALYZER_PRIMARY), 0);

    // A new script replaces the engine.
    ASSERT_TRUE(analyzer->initUSBvsengine(kFailingScript, ANALYZER_PRIMARY));
    EXPECT_EQ(analyzer->runVSScript(ANALYZER_PRIMARY), 0);
    analyzer->getScriptVar("TestFailureCounter", value, ANALYZER_PRIMARY);
    EXPECT_EQ(value.std_string(), "3");
    analyzer->releaseUSBvsengine(ANALYZER_PRIMARY);
    analyzer->releaseUSBvsengine(ANALYZER_PRIMARY);
    EXPECT_EQ(Thrown([&] { analyzer->runVSScript(ANALYZER_PRIMARY); }), "Primary USBvsengine is not initialized.");
    EXPECT_EQ(Thrown([&] { analyzer->initUSBvsengine(kLecroy + "none.vse", ANALYZER_PRIMARY); }),
              "Lecroy API failed: cannot open the script " + kLecroy + "none.vse");
}

TEST_F(RemoteAnalyzerTest, GenerationRunsToItsPauseTagsAndToIdle)
{
    auto analyzer = Connect();
    analyzer->startGeneration(kProgram, ANALYZER_PRIMARY);
    int spent = 0, tag = 0, done = 0;
    analyzer->waitForGenerationPauseTag(60000, spent, tag, done, ANALYZER_PRIMARY);
    EXPECT_EQ(std::make_tuple(spent, tag, done), std::make_tuple(100, 1, 1));
    analyzer->resumeGeneration(ANALYZER_PRIMARY);
    analyzer->waitForGenerationPauseTag(60000, spent, tag, done, ANALYZER_PRIMARY);
    EXPECT_EQ(std::make_tuple(spent, tag, done), std::make_tuple(200, 2, 1));
    int used = 0;
    // Only the low 32 bits of the wait go out: 500 ms.
    analyzer->waitForGenerationIdle(0x1000001F4LL, &used, &done, ANALYZER_PRIMARY);
    EXPECT_EQ(std::make_tuple(used, done), std::make_tuple(500, 0)) << "paused programs never end";
    analyzer->resumeGeneration(ANALYZER_PRIMARY);
    analyzer->waitForGenerationIdle(60000, &used, &done, ANALYZER_PRIMARY);
    EXPECT_EQ(std::make_tuple(used, done), std::make_tuple(50, 1));

    analyzer->startGeneration(kProgram, ANALYZER_SECONDARY);
    analyzer->stopGeneration(ANALYZER_SECONDARY);
    analyzer->waitForGenerationIdle(1000, &used, &done, ANALYZER_SECONDARY);
    EXPECT_EQ(std::make_tuple(used, done), std::make_tuple(0, 1));
}

TEST_F(RemoteAnalyzerTest, TheExerciserIsSwitchedOnlyByNewerSoftwareWithTheAccessString)
{
    const struct {
        std::uint16_t software;
        bool switched;
    } rows[] = {{0x875, false}, {0x876, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.software);
        AnalyzerSetup setup = TwoUnitSetup();
        setup.softwareVersion = row.software;
        Install(setup);
        auto analyzer = Connect();
        analyzer->enableExerciser(false, ANALYZER_SECONDARY);
        EXPECT_EQ(Thrown([&] { analyzer->startGeneration(kProgram, ANALYZER_SECONDARY); }),
                  row.switched ? "Lecroy API failed: the exerciser function is switched off" : "<nothing thrown>");
        analyzer->enableExerciser(true, ANALYZER_SECONDARY);
        analyzer->startGeneration(kProgram, ANALYZER_SECONDARY);
    }
    // The access string is a setting; the analyzer refuses another one.
    SetAnalyzerSetting(analyzersettings::kExerciserAccessString, "00000000-0000-0000-0000-000000000000");
    auto analyzer = Connect();
    EXPECT_EQ(Thrown([&] { analyzer->enableExerciser(true, ANALYZER_PRIMARY); }),
              "Lecroy API failed: the information string is not accepted");
    for (const LoggedEntry& entry : m_harness.Entries()) {
        EXPECT_EQ(entry.text.find("00000000-0000"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find(analyzersettings::kDefaultExerciserAccessString), std::string::npos) << entry.text;
    }
}

TEST_F(RemoteAnalyzerTest, VerboseCallLinesAreBoldAndShowTheWaitInHexadecimal)
{
    VerboseAnalyzer();
    auto analyzer = Connect();
    int used = 0, done = 0;
    analyzer->waitForGenerationIdle(0x1000001F4LL, &used, &done, ANALYZER_PRIMARY);
    analyzer->startGeneration(kProgram, ANALYZER_PRIMARY);
    analyzer->stopRecording(true, ANALYZER_PRIMARY);
    for (const char* text : {"Calling IUsbAnalyzer22::WaitForUSB4GenerationIdle(waitTime=0x1f4) - ",
                             "Calling IUsbAnalyzer22::StartUSB4Generation with var C:\\ProgramData/",
                             "Calling IAnalyzer::StopRecording abortUpload = 1  - "}) {
        SCOPED_TRACE(text);
        const auto line = m_harness.Find(text);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->status, TEST_STATUS_PASS);
        ASSERT_TRUE(line->format.has_value());
        EXPECT_EQ(*line->format, AnalyzerVerboseFormat());
        EXPECT_EQ(line->format->m_FontWeight, kBoldFontWeight);
    }
}

TEST_F(RemoteAnalyzerTest, TheDecodeWaitAsksWithinItsBudgetAndNeverThrows)
{
    AnalyzerSetup setup = TwoUnitSetup();
    setup.decodeTime = std::chrono::seconds(20);
    Install(setup);
    VerboseAnalyzer();
    auto analyzer = Connect();
    EXPECT_FALSE(analyzer->didLevelDecodeFinish(ANALYZER_PRIMARY, 15000, 100));
    EXPECT_TRUE(m_harness.Logged("USBTrace is null, cannot call IsLevelDecodeFinished()"));

    // Stopping waits 15 s of the 20 s decoding and saves on regardless.
    analyzer->startRecording(ANALYZER_PRIMARY);
    analyzer->stopRecordingAndWaitForTrace("slow", "version", ANALYZER_PRIMARY);
    EXPECT_TRUE(m_harness.Logged("Continuing to decode trace while saving..."));
    EXPECT_TRUE(m_harness.Logged("IUsbTrace::IsLevelDecodeFinished timed out after 15000 ms"));
    // A budget below the period asks nothing.
    EXPECT_FALSE(analyzer->didLevelDecodeFinish(ANALYZER_PRIMARY, 50, 100));
    EXPECT_TRUE(analyzer->didLevelDecodeFinish(ANALYZER_PRIMARY, 15000, 100));
    EXPECT_TRUE(m_harness.Logged("Started waiting for IUsbTrace::IsLevelDecodeFinished  - "));
    EXPECT_TRUE(m_harness.Logged("Done waiting for IUsbTrace::IsLevelDecodeFinished  - "));

    // A failing question is an abort message, not an exception.
    TheBench().faults().turnOn(analyzerfaults::kErrorReply);
    EXPECT_FALSE(analyzer->didLevelDecodeFinish(ANALYZER_PRIMARY, 15000, 100));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_ABORT, "Unable to verify if trace decoding completed."));
    TheBench().faults().turnOff(analyzerfaults::kErrorReply);
}

TEST_F(RemoteAnalyzerTest, DestructionLetsNothingOutAndStillReleasesTheInstance)
{
    auto quiet = Connect();
    // The exchanges themselves are logged at Verbose.
    CAppState::ZelLogVerbosityLevel(Normal);
    m_harness.Clear();
    quiet.reset();
    EXPECT_TRUE(m_harness.Entries().empty()) << "no traces: no decode wait, nothing logged";

    auto analyzer = Connect();
    analyzer->startRecording(ANALYZER_PRIMARY);
    analyzer->stopRecordingAndWaitForTrace("kept", "version", ANALYZER_PRIMARY);
    // Without the helper the decode wait fails; with the server refusing, the clean-up request
    // fails. Both are caught and the steps after them run.
    CAppState::RemoveHelper();
    TheBench().faults().turnOn(analyzerfaults::kErrorReply);
    m_harness.Clear();
    analyzer.reset();
    TheBench().faults().turnOff(analyzerfaults::kErrorReply);
    EXPECT_TRUE(m_harness.Logged(
        TEST_STATUS_ABORT,
        "Failed to destroy remote Lecroy instance: Lecroy API failed: the analyzer software refused the call"));
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
}

TEST_F(RemoteAnalyzerTest, EachServerFaultEndsConstructionWithAClearErrorAndNoHang)
{
    const struct {
        const FaultSwitch& fault;
        std::string thrown;
    } rows[] = {
        {analyzerfaults::kErrorReply, "Lecroy API failed: the analyzer software refused the call (simulated failure)"},
        {analyzerfaults::kNumericResult, "invalid argument: "},
        {analyzerfaults::kMalformedReply, "Response JSON parse error: "},
        {analyzerfaults::kZeroLengthReply, "Lecroy response json string is length zero."},
        {analyzerfaults::kSilentReply, "Could not receive all data from socket (received 0 bytes/4 bytes)"},
        {analyzerfaults::kTruncatedReply, "Could not receive all data from socket (received "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault.name());
        TheBench().faults().turnOn(row.fault);
        const std::string thrown = Thrown([&] { Connect(); });
        TheBench().faults().turnOff(row.fault);
        EXPECT_EQ(thrown.substr(0, row.thrown.size()), row.thrown) << thrown;
    }
}
} // namespace
