// The facade's failure handling, script variables, composed operations and exerciser waits,
// over the remote analyzer and the bench's analyzer server.
#include "AnalyzerTestBench.h"

#include <typeinfo>

#include "conformkit/state/AppState.h"
#include "groundwork/ZelException.h"
#include "tracelink/facade/Analyzer.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

using namespace tracelinktest;

namespace
{
class AnalyzerFacadeTest : public AnalyzerBenchTest
{
protected:
    AnalyzerFacadeTest() { Open(); }

    void Open()
    {
        m_facade.reset();
        m_vendor = Connect();
        m_facade = std::make_unique<Analyzer>(m_vendor.get());
        m_harness.Clear();
    }

    // A script engine on a fresh trace of the primary unit.
    void ScriptOnATrace(const std::string& script = kPassingScript)
    {
        ASSERT_TRUE(m_facade->startAnalyzer(ANALYZER_PRIMARY));
        ASSERT_TRUE(m_facade->stopAnalyzerAndInitTrace("facade", ANALYZER_PRIMARY));
        ASSERT_TRUE(m_facade->initUSBVSEngine(script, ANALYZER_PRIMARY));
        m_harness.Clear();
    }

    // The abort messages written, in order.
    std::vector<std::string> Aborts() const
    {
        std::vector<std::string> texts;
        for (const LoggedEntry& entry : m_harness.Entries())
            if (entry.status == TEST_STATUS_ABORT)
                texts.push_back(entry.text);
        return texts;
    }

    std::unique_ptr<RemoteLecroyAnalyzer> m_vendor;
    std::unique_ptr<Analyzer> m_facade;
};

TEST_F(AnalyzerFacadeTest, IntegerScriptVariablesAreReadAsTheStandardConversionReadsThem)
{
    ScriptOnATrace();
    const struct {
        const char* remote;
        bool read;
        int value;
        const char* abort;
    } rows[] = {
        {" 42abc", true, 42, nullptr},
        {"-17", true, -17, nullptr},
        {"abc", false, 7, "getScriptVar: cannot convert abc to int: not a number"},
        {"4294967296", false, 7, "getScriptVar: cannot convert 4294967296 to int: out of bounds"},
        {"99999999999999999999", false, 7, "getScriptVar: cannot convert 99999999999999999999 to int: out of bounds"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.remote);
        m_harness.Clear();
        m_vendor->setScriptVar("number", row.remote, ANALYZER_PRIMARY);
        int value = 7;
        EXPECT_EQ(m_facade->getScriptVar("number", value, ANALYZER_PRIMARY), row.read);
        EXPECT_EQ(value, row.value);
        EXPECT_EQ(Aborts(), row.abort ? std::vector<std::string>{row.abort} : std::vector<std::string>{});
    }
}

TEST_F(AnalyzerFacadeTest, ScriptVariablesTravelAsTextAndAFailedReadChangesNothing)
{
    ScriptOnATrace();
    EXPECT_TRUE(m_facade->setScriptVar("flag", true, ANALYZER_PRIMARY));
    EXPECT_EQ(m_facade->getScriptVar("flag", ANALYZER_PRIMARY).std_string(), "1");
    EXPECT_TRUE(m_facade->setScriptVar("flag", false, ANALYZER_PRIMARY));
    EXPECT_EQ(m_facade->getScriptVar("flag", ANALYZER_PRIMARY).std_string(), "0");
    EXPECT_TRUE(m_facade->setScriptVar("count", -12, ANALYZER_PRIMARY));
    EXPECT_EQ(m_facade->getScriptVar("count", ANALYZER_PRIMARY).std_string(), "-12");

    m_harness.Clear();
    CSafeString text = "kept";
    EXPECT_FALSE(m_facade->getScriptVar("absent", text, ANALYZER_PRIMARY));
    EXPECT_EQ(text.std_string(), "kept");
    EXPECT_EQ(m_facade->getScriptVar("absent", ANALYZER_PRIMARY).std_string(), "");
    EXPECT_EQ(Aborts(), std::vector<std::string>(
                            2, "DoGetScriptVar failed: Lecroy API failed: the script has no variable absent"));
    EXPECT_FALSE(m_facade->setScriptVar("x", 1, ANALYZER_SECONDARY));
    EXPECT_EQ(Aborts().back(), "DoSetScriptVar failed: Secondary USBvsengine is not initialized.");
}

TEST_F(AnalyzerFacadeTest, ScriptArraysAppendTheirNumbersAndTimestampsAddTheirPairs)
{
    ScriptOnATrace();
    const struct {
        const char* text;
        std::vector<std::int32_t> numbers;
        std::vector<std::uint64_t> timestamps;
    } rows[] = {
        {"", {}, {}},
        {"none here", {}, {}},
        {"-3, 4", {3, 4}, {7}},
        {"10 5 20 7", {10, 5, 20, 7}, {15, 27}},
        {"10 5 20", {10, 5, 20}, {15, 20}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        m_vendor->setScriptVar("list", row.text, ANALYZER_PRIMARY);
        std::vector<std::int32_t> numbers = {99};
        m_facade->getScriptArray("list", numbers, ANALYZER_PRIMARY);
        std::vector<std::int32_t> expected = {99};
        expected.insert(expected.end(), row.numbers.begin(), row.numbers.end());
        EXPECT_EQ(numbers, expected);
        std::vector<std::uint64_t> timestamps;
        m_facade->getTimestampArray("list", timestamps, ANALYZER_PRIMARY);
        EXPECT_EQ(timestamps, row.timestamps);
    }
    EXPECT_TRUE(m_harness.Logged("Script Array: 10 5 20 7"));
    EXPECT_TRUE(m_harness.Logged("Timestamp Array: 10 5 20 7"));

    // A number beyond 32 bits fails after the ones before it.
    m_vendor->setScriptVar("list", "1 2147483648 3", ANALYZER_PRIMARY);
    std::vector<std::int32_t> numbers;
    EXPECT_THROW(m_facade->getScriptArray("list", numbers, ANALYZER_PRIMARY), std::out_of_range);
    EXPECT_EQ(numbers, std::vector<std::int32_t>{1});
    // The error names the variable and the number, not the conversion that failed.
    const auto outOfRange = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const std::out_of_range& error) {
            return error.what();
        }
        return "<nothing thrown>";
    };
    EXPECT_EQ(outOfRange([&] { m_facade->getScriptArray("list", numbers, ANALYZER_PRIMARY); }),
              "Script Array list holds 2147483648, beyond 2147483647");
    m_vendor->setScriptVar("list", "7 0 00002147483647 1 4294967295 0", ANALYZER_PRIMARY);
    std::vector<std::uint64_t> stamps;
    EXPECT_EQ(outOfRange([&] { m_facade->getTimestampArray("list", stamps, ANALYZER_PRIMARY); }),
              "Timestamp Array list holds 4294967295, beyond 2147483647");
    EXPECT_EQ(stamps, (std::vector<std::uint64_t>{7, 2147483648u}));

    EXPECT_EQ(Thrown([&] { m_facade->getScriptArray("absent", numbers, ANALYZER_PRIMARY); }),
              "Could not get Array from VSE.");
    std::vector<std::uint64_t> timestamps;
    EXPECT_EQ(Thrown([&] { m_facade->getTimestampArray("absent", timestamps, ANALYZER_PRIMARY); }),
              "Could not get Timestamp Array from VSE.");
}

TEST_F(AnalyzerFacadeTest, ComposedOperationsWriteTheInnerMessageFirst)
{
    const std::string missing = kLecroy + "none.usb4g";
    const std::string cannot = "Lecroy API failed: cannot open \"" + missing + "\"";
    EXPECT_FALSE(m_facade->startExerciser(missing, ANALYZER_PRIMARY));
    EXPECT_EQ(Aborts(), (std::vector<std::string>{"startGenerator failed: " + cannot, "startExerciser failed: " + cannot}));

    m_harness.Clear();
    try {
        m_facade->startGenerator(missing, ANALYZER_PRIMARY);
        FAIL() << "started";
    } catch (const ZelException& error) {
        // The rethrown failure keeps text and status, as the base class.
        EXPECT_EQ(typeid(error), typeid(ZelException));
        EXPECT_EQ(error.what(), cannot);
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
    }
    EXPECT_EQ(Aborts(), std::vector<std::string>{"startGenerator failed: " + cannot});

    // Stopping the analyzer keeps the upload, so the recording becomes a trace.
    EXPECT_TRUE(m_facade->startAnalyzer(ANALYZER_PRIMARY));
    EXPECT_TRUE(m_facade->stopAnalyzer(ANALYZER_PRIMARY));
    EXPECT_TRUE(m_facade->stopAnalyzerAndInitTrace("kept", ANALYZER_PRIMARY));
    m_facade->startRecording(ANALYZER_PRIMARY);
    m_facade->stopRecording(1, ANALYZER_PRIMARY);
    m_harness.Clear();
    const std::string none = "Lecroy API failed: there is no recording to make a trace of";
    EXPECT_THROW(m_facade->stopAnalyzerAndInitTrace("lost", ANALYZER_PRIMARY), ZelException);
    EXPECT_EQ(Aborts(), (std::vector<std::string>{"stopRecordingAndWaitForTrace failed: " + none,
                                                  "stopAnalyzerAndInitTrace failed: " + none}));
}

TEST_F(AnalyzerFacadeTest, EachOperationFailsTheWayItsCallersExpect)
{
    AnalyzerSetup setup = TwoUnitSetup();
    setup.units = {{kPrimarySerial, 0x22, 40, 3, true, {}}};
    Install(setup);
    Open();
    const std::string secondary = "Secondary Analyzer device is not connected";

    EXPECT_EQ(m_facade->getVersion(ANALYZER_VERSION_FIRMWARE, ANALYZER_SECONDARY), 0);
    EXPECT_EQ(m_facade->getPacketsCount(ANALYZER_PRIMARY), 0);
    EXPECT_FALSE(m_facade->runVSScript(ANALYZER_PRIMARY));
    EXPECT_FALSE(m_facade->isRestartRequired(ANALYZER_SECONDARY, ANALYZER_RESET_QUERY_USB4));
    EXPECT_FALSE(m_facade->usbUnplugPlug(ANALYZER_SECONDARY));
    EXPECT_FALSE(m_facade->applyRecordingOptions(kRecording, ANALYZER_SECONDARY));
    EXPECT_EQ(Aborts(), (std::vector<std::string>{"getVersion failed: " + secondary,
                                                  "getPacketsCount failed: Primary USBTrace is not initialized.",
                                                  "runVSScript failed: Primary USBvsengine is not initialized.",
                                                  "isRestartRequired failed: " + secondary,
                                                  "usbUnplugPlug failed: " + secondary,
                                                  "applyRecordingOptions failed: " + secondary}));

    // A new exception, nothing logged.
    m_harness.Clear();
    EXPECT_EQ(Thrown([&] { m_facade->getAnalyzerSpeed(ANALYZER_PRIMARY); }),
              "getAnalyzerSpeed failed: Unsupported Analyzer Connected.");
    EXPECT_EQ(Thrown([&] { m_facade->getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY); }),
              "getAnalyzerAsymmetricSupport failed: Unsupported Analyzer Connected.");
    EXPECT_TRUE(Aborts().empty());

    // Files: a missing one is absent without a word, and unreadable with the path.
    const CSafeString missing = kLecroy + "missing.txt";
    EXPECT_TRUE(m_facade->exists(kRecording));
    EXPECT_FALSE(m_facade->exists(missing));
    EXPECT_EQ(Thrown([&] { m_facade->readFile(missing); }), "Cannot read file " + missing.std_string());
    EXPECT_TRUE(Aborts().empty());
    m_facade->modifyFile(kRecording, 0, "20");
    EXPECT_EQ(m_facade->readFile(kRecording).std_string(), "20=0\n14=1\n");

    // A unit outside the two is no ZelException: it passes every pattern.
    EXPECT_THROW(m_facade->getVersion(ANALYZER_VERSION_SOFTWARE, static_cast<EAnalyzerToUse>(2)), std::out_of_range);
    EXPECT_THROW(m_facade->startAnalyzer(static_cast<EAnalyzerToUse>(2)), std::out_of_range);

    EXPECT_THROW(m_facade->ExportUSB4TunneledTraffic(USB4_TUNNELED_PCIE, ANALYZER_PRIMARY), ZelException);
    EXPECT_EQ(Aborts(), std::vector<std::string>{"Failed to export USB4 Tunneled Traffic: Trace Analysis of Exported "
                                                 "PCIe and Exported DP traces is not supported."});
}

TEST_F(AnalyzerFacadeTest, ExerciserWaitsReportWhatTheAnalyzerSoftwareWaited)
{
    AnalyzerSetup setup = TwoUnitSetup();
    const std::string quick = kLecroy + "quick.usb4g";
    const std::string slow = kLecroy + "slow.usb4g";
    setup.files[quick] = "Wait 1200\n";
    setup.files[slow] = "Wait 10000\n";
    Install(setup);
    Open();

    ASSERT_TRUE(m_facade->startExerciser(quick, ANALYZER_PRIMARY));
    EXPECT_TRUE(m_facade->waitForExerciserIdle(ANALYZER_PRIMARY, 5000));
    EXPECT_TRUE(m_harness.Logged("Exerciser script completed in 1200ms out of 5000ms\n"));

    ASSERT_TRUE(m_facade->startExerciser(slow, ANALYZER_PRIMARY));
    EXPECT_FALSE(m_facade->waitForExerciserIdle(ANALYZER_PRIMARY, 3000));
    EXPECT_TRUE(m_harness.Logged("Exerciser script completed after 3000ms (0xBB8).\n"));

    // Starting and waiting is true whether or not the program finished; without the verbose
    // switch only the outcome is written.
    CAppState::ZelLogVerbosityLevel(Normal);
    m_harness.Clear();
    EXPECT_TRUE(m_facade->startExerciserAndWait(slow, ANALYZER_PRIMARY, 3000));
    EXPECT_TRUE(m_facade->startExerciserAndWait(quick, ANALYZER_PRIMARY, 3000));
    // A socket attempt lasts a real millisecond on the manual clock: on a loaded machine the
    // server may answer after one, which the socket reports on its own.
    std::vector<std::string> texts;
    for (const LoggedEntry& entry : m_harness.Entries())
        if (!entry.text.starts_with("Waiting to receive data from socket"))
            texts.push_back(entry.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Exerciser script completed after 3000ms (0xBB8).\n",
                                               "Exerciser script completed."}));

    int spent = 0, tag = 0, done = 0;
    m_facade->startGenerator(kProgram, ANALYZER_PRIMARY);
    m_facade->waitForExerciserPauseTag(1000, spent, tag, done, ANALYZER_PRIMARY);
    EXPECT_EQ(std::make_tuple(spent, tag, done), std::make_tuple(100, 1, 1));
    EXPECT_TRUE(m_facade->resumeExerciser(ANALYZER_PRIMARY));
    int used = 0;
    bool finished = true;
    m_facade->waitForGeneratorIdle(50, used, finished, ANALYZER_PRIMARY);
    EXPECT_EQ(used, 50);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(m_facade->stopExerciser(ANALYZER_PRIMARY));

    // Failures: the idle waits log and give false, the pause-tag wait throws unlogged.
    AnalyzerSetup one = TwoUnitSetup();
    one.units.resize(1);
    Install(one);
    Open();
    EXPECT_FALSE(m_facade->waitForExerciserIdle(ANALYZER_SECONDARY, 10));
    EXPECT_FALSE(m_facade->startExerciserAndWait(kProgram, ANALYZER_SECONDARY, 10));
    EXPECT_EQ(Aborts(), (std::vector<std::string>{
                            "waitForExerciserIdle failed: Secondary Analyzer device is not connected",
                            "startExerciserAndWait failed: Secondary Analyzer device is not connected"}));
    m_harness.Clear();
    EXPECT_EQ(Thrown([&] { m_facade->waitForExerciserPauseTag(10, spent, tag, done, ANALYZER_SECONDARY); }),
              "waitForExerciserPauseTag failed: Secondary Analyzer device is not connected");
    EXPECT_TRUE(Aborts().empty());
}
} // namespace
