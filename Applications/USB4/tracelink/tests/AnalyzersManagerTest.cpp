// The analyzer manager: recording paths, unit detection, version checks and restarts.
#include "AnalyzerTestBench.h"
#include "NestedText.h"

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "groundwork/JsonNesting.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AppVersionText.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerSettings.h"
#include "tracelink/vendor/AnalyzerVendor.h"

using namespace tracelinktest;

namespace
{
const ANALYZER_TYPE kUnknownType = static_cast<ANALYZER_TYPE>(1);
const char* const kScriptCheckFailed =
    "Analyzer verification script version check failed. Compliance tests may not produce correct results.";

class AnalyzersManagerTest : public AnalyzerBenchTest
{
protected:
    AnalyzersManagerTest()
    {
        CAppState::SetApplicationVersion(1, 8, 1, 0);
        // A silent analyzer ends the connection in about a second of real time.
        SetAnalyzerSetting(analyzersettings::kSocketTimeout, "50");
        SetAnalyzerSetting(analyzersettings::kSocketAttempts, "4");
        Install(WithVersionFile("{\"version\": \"TracelinkTests v1.8.1.0\"}"));
    }
    ~AnalyzersManagerTest() override
    {
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
        sImplementer.reset();
    }

    static AnalyzerSetup WithVersionFile(const std::string& text)
    {
        AnalyzerSetup setup = TwoUnitSetup();
        setup.files[kVersionFile] = text;
        return setup;
    }

    std::string InitializeFailure(AnalyzerUsageType usage)
    {
        return Thrown([&] { m_manager.initializeAnalyzer(ANALYZER_LECROY, usage); });
    }

    AnalyzersManager m_manager;
};

TEST(AnalyzersManagerPaths, TheAnalyzerFolderMixesSeparatorsAndEndsInOne)
{
    EXPECT_EQ((AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY) + "SB.rec").std_string(),
              "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy/SB.rec");
    EXPECT_EQ(AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY).std_string(), BENCH_ANALYZER_FILES_FOLDER)
        << "the build puts the local copies of analyzer files there";
    EXPECT_EQ(Thrown([] { AnalyzersManager::getAnalyzerPath(kUnknownType); }), "getAnalyzerPath: Unrecognized Analyzer.");
    const struct {
        const char* text;
        const char* kept;
    } rows[] = {{"1.8.1.0", "1.8.1"}, {"1.8", "1.8"}, {"", ""}, {"App v1.8.1.7.9", "App v1.8.1"}, {"...", ".."}};
    for (const auto& row : rows)
        EXPECT_EQ(ExtractQuorrenVersion(row.text).std_string(), row.kept) << row.text;
}

TEST_F(AnalyzersManagerTest, AnUnknownTypeIsRefusedOrIgnoredAndNoAnalyzerMeansNothingHappens)
{
    EXPECT_FALSE(m_manager.isAnalyzerInitialized(kUnknownType));
    EXPECT_FALSE(m_manager.isAnalyzerConnected(kUnknownType, ANALYZER_PRIMARY));
    m_manager.releaseAnalyzer(kUnknownType);
    EXPECT_EQ(Thrown([&] { m_manager.toAnalyzer(kUnknownType); }), "AnalyzersManager::toAnalyzer Unrecognized analyzer.");
    EXPECT_EQ(Thrown([&] { m_manager.initializeAnalyzer(kUnknownType, ANALYZER_BETWEEN_UNITS); }),
              "getAnalyzerPath: Unrecognized Analyzer.");
    EXPECT_TRUE(m_manager.initializeAnalyzer(kUnknownType, ANALYZER_NONE));
    EXPECT_EQ(Thrown([&] { m_manager.initVersions(ANALYZER_BETWEEN_UNITS, kUnknownType); }), "Unrecognized analyzer type.");
    EXPECT_FALSE(m_manager.checkScriptVersions(kUnknownType));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_WARNING, "Unrecognized analyzer type"));

    EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_NONE));
    EXPECT_FALSE(m_manager.isAnalyzerInitialized(ANALYZER_LECROY));
    EXPECT_FALSE(m_harness.Logged("Connecting to Remote LeCroy System"));
    EXPECT_EQ(Thrown([&] { m_manager.toAnalyzer(ANALYZER_LECROY); }), "Error accessing analyzer");
    EXPECT_FALSE(m_manager.checkScriptVersions(ANALYZER_LECROY));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_WARNING,
                                 "Analyzer access not initialized, cannot check remote Quorren version."));
}

TEST_F(AnalyzersManagerTest, TwoUnitsAreConnectedCheckedAndTheSecondaryRestartedIntoUsb4Mode)
{
    EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY));
    EXPECT_TRUE(m_manager.isAnalyzerInitialized(ANALYZER_LECROY));
    EXPECT_TRUE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_PRIMARY));
    EXPECT_TRUE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_SECONDARY));
    EXPECT_FALSE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, static_cast<EAnalyzerToUse>(2)));
    EXPECT_EQ(AnalyzersManager::RECORDING_SB.std_string(), kRecording);
    EXPECT_EQ(AnalyzersManager::Usb3TunneledRecNoLink.std_string(), kLecroy + "usb3_no_link.rec");
    EXPECT_EQ(AnalyzersManager::m_VersionFilePath.std_string(), kVersionFile);

    EXPECT_TRUE(m_harness.Logged("Analyzer software: USB Protocol Suite 10.12 b77\n"));
    EXPECT_TRUE(m_harness.Logged("Protocol Analyzer connected.  FW Version: 40 "));
    EXPECT_TRUE(m_harness.Logged("Secondary Protocol Analyzer connected.  FW Version: 41 "));
    EXPECT_FALSE(m_harness.Logged("Please update"));
    EXPECT_FALSE(m_harness.Logged("Warning:"));
    EXPECT_FALSE(m_harness.Logged(kScriptCheckFailed));
    EXPECT_FALSE(m_harness.Logged("Restarting LeCroy analyzer"));
    EXPECT_TRUE(m_harness.Logged("Restarting LeCroy secondary analyzer so that it can operate in USB4 mode.  This might "
                                 "take a couple of minutes."));
    EXPECT_TRUE(m_harness.Logged("Secondary Analyzer reset complete."));
    EXPECT_FALSE(m_manager.toAnalyzer(ANALYZER_LECROY)->isRestartRequired(ANALYZER_SECONDARY,
                                                                           ANALYZER_RESET_QUERY_USB4));

    // Initialised already: the paths are refreshed, nothing is asked of the analyzer.
    m_harness.Clear();
    EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY));
    EXPECT_TRUE(m_harness.Entries().empty());

    m_manager.releaseAnalyzer(ANALYZER_LECROY);
    EXPECT_EQ(sImplementer, nullptr);
    EXPECT_FALSE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_PRIMARY));
    EXPECT_FALSE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_SECONDARY));
    EXPECT_EQ(Thrown([&] { m_manager.toAnalyzer(ANALYZER_LECROY); }), "Error accessing analyzer");
}

TEST_F(AnalyzersManagerTest, TheSecondaryUnitIsAnErrorWhereOneIsAllowedAndOptionalWhereTwoAre)
{
    EXPECT_EQ(InitializeFailure(ANALYZER_BETWEEN_UNITS),
              "initializeAnalyzer failed: Secondary analyzer is connected in a test which requires only one analyzer.");
    EXPECT_TRUE(m_manager.isAnalyzerInitialized(ANALYZER_LECROY));
    EXPECT_TRUE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_SECONDARY));
    m_manager.releaseAnalyzer(ANALYZER_LECROY);

    AnalyzerSetup one = TwoUnitSetup();
    one.units.resize(1);
    Install(one);
    m_harness.Clear();
    EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY));
    EXPECT_FALSE(m_manager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_SECONDARY));
    EXPECT_TRUE(m_harness.Logged(TEST_STATUS_ABORT, "getVersion failed: Secondary Analyzer device is not connected"));
    EXPECT_TRUE(m_harness.Logged("Secondary Protocol Analyzer not detected."));
}

TEST_F(AnalyzersManagerTest, SoftwareOtherThanTheValidatedVersionIsPointedOut)
{
    const struct {
        const char* name;
        std::uint16_t software;
        std::vector<std::string> faults;
        AnalyzerUsageType usage;
        std::string line;
        bool update;
    } rows[] = {
        {"older, exerciser", 0x1011, {}, ANALYZER_EXERCISER,
         "\n\tPlease update analyzer software to version 10.12 or later for exerciser tests.  \n", true},
        {"outdated by the fault", 0x1012, {analyzerfaults::kOutdatedVersion.name()}, ANALYZER_PRIMARY_AND_SECONDARY,
         "\n\tPlease update analyzer software to version 10.12 or later for analyzer tests.  \n", true},
        {"newer", 0x1013, {}, ANALYZER_PRIMARY_AND_SECONDARY,
         "\nWarning:  version 10.12 is the latest LeCroy version that has been validated with analyzer tests.  \n",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AnalyzerSetup setup = WithVersionFile("{\"version\": \"TracelinkTests v1.8.1.0\"}");
        setup.softwareVersion = row.software;
        if (row.usage == ANALYZER_EXERCISER)
            setup.units.resize(1);
        Install(setup, row.faults);
        m_harness.Clear();
        EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, row.usage));
        const auto line = m_harness.Find(row.line);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->status, TEST_STATUS_PASS);
        if (row.update) {
            ASSERT_TRUE(line->format.has_value());
            EXPECT_EQ(line->format->m_Color, (ZelColor{199, 90, 0, 255}));
            EXPECT_TRUE(line->format->m_HasColor);
            EXPECT_EQ(line->format->m_FontWeight, kNormalFontWeight);
        }
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
    }
}

TEST_F(AnalyzersManagerTest, TheRemoteVersionFileIsComparedUpToItsThirdNumber)
{
    const std::string mismatch = "does not match local Quorren version (TracelinkTests v1.8.1.0).";
    const std::string nestedAfterVersion = "{\"version\": \"TracelinkTests v1.8.1.7\", \"x\": ";
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::vector<std::string> warnings;
    } rows[] = {
        {"a later build", "{\"version\": \"TracelinkTests v1.8.1.7\"}", {}},
        {"another release",
         "{\"version\": \"TracelinkTests v1.8.2.0\"}",
         {"Remote Quorren version (TracelinkTests v1.8.2.0) " + mismatch,
          "Exerciser functionality and trace analysis may not work correctly.", kScriptCheckFailed}},
        {"no version member", "{\"release\": \"TracelinkTests v1.8.1.0\"}",
         {"Remote Quorren version () " + mismatch, "Exerciser functionality and trace analysis may not work correctly.",
          kScriptCheckFailed}},
        {"an empty file", "", {"JSON parse error: The document is empty. (offset 0)", kScriptCheckFailed}},
        // The nested values start at offset 44, on the second level.
        {"nested at the limit", nestedAfterVersion + benchtest::NestedJson(kMaxJsonNesting - 1, true) + "}", {}},
        {"nested past the limit",
         nestedAfterVersion + benchtest::NestedJson(kMaxJsonNesting, false) + "}",
         {kVersionFile + ": objects and arrays nest deeper than 64 levels (offset " + std::to_string(44 + 63 * 5) + ")",
          kScriptCheckFailed}},
        {"nested very deep",
         nestedAfterVersion + benchtest::NestedJson(benchtest::kVeryDeep, true) + "}",
         {kVersionFile + ": objects and arrays nest deeper than 64 levels (offset " + std::to_string(44 + 63) + ")",
          kScriptCheckFailed}},
        {"no file",
         std::nullopt,
         {"checkScriptVersions failed: Cannot read file " + kVersionFile, kScriptCheckFailed}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AnalyzerSetup setup = TwoUnitSetup();
        setup.units.resize(1);
        if (row.file)
            setup.files[kVersionFile] = *row.file;
        else
            setup.files.erase(kVersionFile);
        Install(setup);
        m_harness.Clear();
        {
            // A version that matches does so inside an indented log as well.
            CIndentScope indent(1);
            EXPECT_TRUE(m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_BETWEEN_UNITS));
        }
        std::vector<std::string> warnings;
        for (const LoggedEntry& entry : m_harness.Entries())
            if (entry.status == TEST_STATUS_WARNING)
                warnings.push_back(entry.text);
        EXPECT_EQ(warnings, row.warnings);
        m_manager.releaseAnalyzer(ANALYZER_LECROY);
    }
}

TEST_F(AnalyzersManagerTest, AnAnalyzerLeftAtProcessExitGoesQuietly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            m_manager.initializeAnalyzer(ANALYZER_LECROY, ANALYZER_PRIMARY_AND_SECONDARY);
            Analyzer& analyzer = *m_manager.toAnalyzer(ANALYZER_LECROY);
            analyzer.startAnalyzer(ANALYZER_PRIMARY);
            analyzer.stopAnalyzerAndInitTrace("left", ANALYZER_PRIMARY);
            // The suite's clean-up has removed the helper and the logger; the implementation
            // is destroyed with the statics.
            CAppState::RemoveHelper();
            CAppState::CleanupAppState();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(AnalyzersManagerTest, AFailingAnalyzerEndsInitialisationWithItsErrorAndNoHang)
{
    const struct {
        const FaultSwitch& fault;
        std::string thrown;
    } rows[] = {
        {analyzerfaults::kErrorReply,
         "initializeAnalyzer failed: Lecroy API failed: the analyzer software refused the call (simulated failure)"},
        {analyzerfaults::kSilentReply, "initializeAnalyzer failed: Could not receive all data from socket (received 0 "
                                       "bytes/4 bytes) (timeout 40 sec/40 sec)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault.name());
        TheBench().faults().turnOn(row.fault);
        EXPECT_EQ(InitializeFailure(ANALYZER_BETWEEN_UNITS), row.thrown);
        TheBench().faults().turnOff(row.fault);
        EXPECT_FALSE(m_manager.isAnalyzerInitialized(ANALYZER_LECROY));
        EXPECT_EQ(sImplementer, nullptr);
    }
}
} // namespace
