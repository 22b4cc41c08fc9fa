// The engine's arithmetic and the external time calculation: the raw TMU
// conversions (their 64-bit mends included), the dump file's records, both
// sample validations, and TD_7_TimeCalc with the stand-in program in a
// folder of the test's own, its working folder restored on every path.
#include "TimeSyncBench.h"
#include "WorkingDirectory.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/timesync/CPushDirectory.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

constexpr double kTwoTo16 = 65536.0;
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTimeSyncCalcTwoTo64 = 2 * kTwoTo63;

class TimeSyncCalc : public TimeSyncBenchTest
{
protected:
    // Binary mode keeps CR LF and NUL bytes as the test wrote them. The stream is a temporary,
    // closed at the end of its statement, so the file is complete when its path is returned.
    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = m_folder / name;
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::vector<std::uint64_t> Load(const std::string& content) const
    {
        // The 42 shows that loading replaces what the vector held: no expected list contains it,
        // not even the one for an empty file.
        std::vector<std::uint64_t> samples{42};
        TimeSync::loadTimeCalcData(Write("dump.txt", content).c_str(), samples);
        return samples;
    }
    // The stand-in on PATH, the bench it reads, and this test's folder as the time-calculation folder.
    void UseStandIn(const char* bench)
    {
        // Copied before setenv changes the variable, because the pointer from getenv may not
        // outlive that change.
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        // The tools folder goes in front, so its program is found before any other of the same
        // name, while the rest of PATH stays usable.
        setenv("PATH", (std::string(FABRICTESTS_PROGRAM_FOLDER "/tools:") + m_savedPath).c_str(), 1);
        setenv("ZEL_BENCH", (std::string(FABRICTESTS_PROGRAM_FOLDER "/benches/") + bench).c_str(), 1);
        CAppState::AppSettings()->UpdateRuntimeValue("TimeCalcFolder", m_folder.string());
    }
    void TearDown() override
    {
        // The saved text is still empty in a test that never called UseStandIn; PATH is then left
        // as it is instead of being blanked.
        if (!m_savedPath.empty())
            setenv("PATH", m_savedPath.c_str(), 1);
        unsetenv("ZEL_BENCH");
    }

    // Must stay declared before m_folder, which is initialised from it: members are built in the
    // order of declaration.
    const ScratchFolder m_scratch;
    const std::filesystem::path m_folder = m_scratch.Path();
    std::string m_savedPath;
};

// Sixteen digits and CR LF make the 18 characters from one record to the next. The argument ends
// at its first NUL, so a record containing one has to be built as a std::string with a length.
std::string Record(const char* digits) { return std::string(digits) + "\r\n"; }

TEST_F(TimeSyncCalc, LocalTimesAndOffsetsInNanoseconds)
{
    // Raw local times count 1/65536 ns. 65536 * 3 + 65535 is just under 4 ns and gives 3, not the
    // nearest whole number. The last input is 2^79, which leaves 2^63 after the division: a result
    // that fits unsigned 64 bits but not signed.
    EXPECT_EQ(TimeSync::convertLocalTimeToNano(0), 0u);
    EXPECT_EQ(TimeSync::convertLocalTimeToNano(65536 * 3 + 65535), 3u) << "truncated";
    EXPECT_EQ(TimeSync::convertLocalTimeToNano(kTimeSyncCalcTwoTo64 * 65536 / 2), std::uint64_t(1) << 63) << "top bit kept";

    struct OffsetRow
    {
        double raw;
        double whole;
        double fractional;
    };
    // Each raw value goes through both conversions: 0x18000 is 98304 / 65536 = 1.5, so one gives 1
    // and the other 1.5. Values above 2^63 stand for negative offsets: 2^64 - 65536 has the
    // complement 65536, hence -1 ns. All the inputs are exact as doubles, so the results can be
    // compared for equality. The -0.0 compares equal to 0.0, so its sign is not tested.
    const OffsetRow rows[] = {
        {5 * kTwoTo16, 5, 5},
        {0x18000, 1, 1.5},
        {kTimeSyncCalcTwoTo64 - 65536, -1, -1},                        // minus one nanosecond
        {kTimeSyncCalcTwoTo64, -0.0, -1 / kTwoTo16},                   // all ones reads as 2^64: taken as 2^64 - 1
        {2147483648.0 * kTwoTo16, 2147483648.0, 2147483648.0}, // 2^31 ns no longer wraps
        {kTimeSyncCalcTwoTo64 - 1099511627776.0 * kTwoTo16, -1099511627776.0, -1099511627776.0},
    };
    for (const OffsetRow& row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(TimeSync::convertTimeOffsetToValue(row.raw), row.whole);
        EXPECT_EQ(TimeSync::convertTimeOffsetToValueKeepFractional(row.raw), row.fractional);
    }
    // Comes from the row for minus one nanosecond. Its raw value is 0xFFFFFFFFFFFF0000, of which
    // the log line shows the low 32 bits.
    EXPECT_TRUE(Logged("2's complement calculation for 64-bit number original = 0xffff0000 2's complement = 0x10000\n"));
    // 2^63 itself, the border between the positive and the negative half, is refused by both
    // conversions.
    EXPECT_EQ(ThrownText([] { TimeSync::convertTimeOffsetToValue(kTwoTo63); }),
              "Time offset value is too big to be represented");
    EXPECT_EQ(ThrownText([] { TimeSync::convertTimeOffsetToValueKeepFractional(kTwoTo63); }),
              "Time offset value is too big to be represented");
}

TEST_F(TimeSyncCalc, FrequencyOffsetsAreSigned32BitValues)
{
    // The borders differ from the 64-bit conversions: 2^31 is accepted as the most negative value,
    // while 2^31 - 1, the value just below it, is refused.
    EXPECT_EQ(TimeSync::convertFreqTimeOffsetToValue(5), 5);
    EXPECT_EQ(TimeSync::convertFreqTimeOffsetToValue(4294967295.0), -1);
    EXPECT_EQ(TimeSync::convertFreqTimeOffsetToValue(2147483648.0), -2147483648.0);
    EXPECT_TRUE(Logged("2's complement calculation for 32-bit number original = 0x80000000 2's complement = "
                       "0x80000000\n"))
        << "negated in 64 bits";
    EXPECT_EQ(ThrownText([] { TimeSync::convertFreqTimeOffsetToValue(2147483647.0); }),
              "Time offset value is too big to be represented");
}

TEST_F(TimeSyncCalc, DumpRecordsAreSixteenCharactersEighteenApart)
{
    struct DumpRow
    {
        const char* name;
        std::string content;
        std::vector<std::uint64_t> samples;
    };
    std::string full;
    for (int i = 0; i < 278; ++i) // 5004 bytes
        full += Record("0000000000000001");
    // These records are 17 characters long but are still read 18 apart. The second read starts one
    // digit late and still gives 0x20000; the third would start at 36 and need 52 characters of a
    // 51-character file.
    std::string lf = "0000000000010000\n0000000000020000\n0000000000030000\n";
    // The rows fix how a record is cut and parsed. Sixteen characters must be there, the line end
    // need not be. Parsing stops at the first character that is no hex digit, so "12" and blanks
    // give 0x12. A minus sign is honoured, and -1 is stored as all ones. In the NUL row the
    // literal is split after \0, since the digits that follow would otherwise be taken into the
    // octal escape.
    const DumpRow rows[] = {
        {"CR LF", Record("0000000000010000") + Record("0000000000020000") + Record("0000000000030000"),
         {65536, 131072, 196608}},
        {"LF only: the third record would pass the end", lf, {65536, 131072}},
        {"sixteen F digits clamp", Record("FFFFFFFFFFFFFFFF"), {0x7FFFFFFFFFFFFFFF}},
        {"a sign", Record("-000000000000001"), {0xFFFFFFFFFFFFFFFF}},
        {"a NUL skips its record", std::string("00000000\0" "0000001\r\n", 18) + Record("0000000000000002"), {2}},
        {"a short last line", Record("0000000000000003") + "00000004\r\n", {3}},
        {"a last line without its end", Record("0000000000000003") + "0000000000000004", {3, 4}},
        {"fewer digits and a line end", Record("12             "), {0x12}},
        {"exactly sixteen characters, never past them", "0000000000000001237\r\n", {1}},
        {"empty", "", {}},
    };
    for (const DumpRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Load(row.content), row.samples);
    }
    // 278 records make 5004 bytes, but loading stops at 4000: 222 records fill 3996 of them, and
    // the next would need 16 characters where 4 are left.
    const std::vector<std::uint64_t> first4000 = Load(full);
    EXPECT_EQ(first4000.size(), 222u) << "the record at 3996 is never taken";
}

TEST_F(TimeSyncCalc, AMissingDumpFileIsNamed)
{
    std::vector<std::uint64_t> samples;
    const std::string path = (m_folder / "none.txt").string();
    // The path is logged before the file is found missing, so the log names it as well as the
    // exception.
    EXPECT_EQ(ThrownText([&] { TimeSync::loadTimeCalcData(path.c_str(), samples); }), "File does not exist: " + path);
    EXPECT_TRUE(Logged("\nLoading data from file: " + path));
}

struct ConsistencyRow
{
    const char* name;
    std::vector<std::uint64_t> samples;
    TimeSync::TSPacketIntervalMode interval;
    const char* line; // logged; null: none
    bool fails;
};

TEST_F(TimeSyncCalc, TimestampConsistency)
{
    // The limit rows have steps of 1000, 1002 and 1000 ns, 2 ns between the longest and the
    // shortest, which HiFi still accepts. Three raw units more, less than 0.00005 ns, fail. In the
    // row for the previous sample the average step is 3 / 2 = 1.5 ns, so sample 2 is expected at 1
    // + 1.5 = 2.5 ns and lies 0.5 ns off. The step from 5000 to 100 is unsigned and wraps to
    // nearly 2^64.
    const std::uint64_t twoNs = 2 * 65536;
    const ConsistencyRow rows[] = {
        {"two samples", {100, 5000}, TimeSync::TS_INTERVAL_HIFI, "Absolute Error: 0.0000 [ns]", false},
        {"uneven by 1 ns", {0, 65536, 196608}, TimeSync::TS_INTERVAL_HIFI, "Average step: 1.5000 [ns]", false},
        {"ideal from the previous sample", {0, 65536, 196608}, TimeSync::TS_INTERVAL_LOWRES,
         "2: \nTime stamp: 0x0000000000030000   \nTime: 3.0000 Ideal: 2.5000 \nDelta: 0.5000 [ns]", false},
        {"an integer average step", {0, 1, 3}, TimeSync::TS_INTERVAL_HIFI, "Average step: 0.0000 [ns]", false},
        {"2 ns at HiFi passes", {0, 1000 * 65536, 2000 * 65536 + twoNs, 3000 * 65536 + twoNs},
         TimeSync::TS_INTERVAL_HIFI, nullptr, false},
        {"above 2 ns at HiFi fails", {0, 1000 * 65536, 2000 * 65536 + twoNs + 3, 3000 * 65536 + twoNs + 3},
         TimeSync::TS_INTERVAL_HIFI, "Absolute Error is too big: ", true},
        {"4 ns at LowRes passes", {0, 1000 * 65536, 2000 * 65536 + 2 * twoNs, 3000 * 65536 + 2 * twoNs},
         TimeSync::TS_INTERVAL_LOWRES, nullptr, false},
        {"a smaller second sample wraps", {5000, 100}, TimeSync::TS_INTERVAL_LOWRES, "Absolute Error is too big", true},
    };
    for (const ConsistencyRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Without clearing, a failure logged by an earlier row would still be found for this one.
        ClearLines();
        TimeSync::validateTimeCalcTimestampConsistency(row.samples, row.interval);
        if (row.line) {
            EXPECT_TRUE(Logged(row.line));
        }
        EXPECT_EQ(Logged("7.4.1.9"), row.fails);
    }
    EXPECT_EQ(ThrownText([] { TimeSync::validateTimeCalcTimestampConsistency({7}, TimeSync::TS_INTERVAL_HIFI); }),
              "Number of samples is less than 2: 1");
    // The samples are not all equal, yet the average step is (6 - 5) / 2 in integers, which is 0,
    // and that is refused.
    EXPECT_EQ(ThrownText([] { TimeSync::validateTimeCalcTimestampConsistency({5, 5, 6}, TimeSync::TS_INTERVAL_HIFI); }),
              "Something looks wrong - average step = 0 (all samples are equal?). First sample: 0x0000000000000005  "
              "Last sample: 0x0000000000000006");
    ClearLines();
    EXPECT_EQ(ThrownText([] {
                  TimeSync::validateTimeCalcTimestampConsistency({0, 65536}, TimeSync::TS_INTERVAL_ENHANCED_UNI);
              }),
              "validateTimeCalcTimestampConsistency: Interval Mode is undefined: 1");
    EXPECT_TRUE(Logged("1: \nTime stamp: 0x0000000000010000")) << "refused after the sample lines";
}

TEST_F(TimeSyncCalc, SystemTimeDifference)
{
    // The low 32 bits of a sample are taken as a signed number of 1/65536 ns, so 0xFFFF0000 is
    // -65536 units, or -1 ns.
    const std::uint64_t minusOne = 0xFFFF0000;
    const std::uint64_t plus17 = 17 * 65536;
    const std::uint64_t upper = 0x1234567800000000;
    struct DifferenceRow
    {
        const char* name;
        std::vector<std::uint64_t> samples;
        TimeSync::TSPacketIntervalMode interval;
        std::size_t tooBig;
        std::size_t noisy;
    };
    // Two limits apply at HiFi: 16 ns for the difference itself and 2 ns for its distance from the
    // average. In the row with nine zeros and one 20 ns sample the average is 2 ns. The last
    // sample is 18 ns from it and fails both, while each zero is exactly 2 ns from it and passes.
    // The LowRes row has samples 4 ns from their average, which HiFi would refuse.
    const DifferenceRow rows[] = {
        {"small and steady", {minusOne, 0, 65536}, TimeSync::TS_INTERVAL_HIFI, 0, 0},
        {"upper half ignored", {upper | minusOne, minusOne}, TimeSync::TS_INTERVAL_HIFI, 0, 0},
        {"17 ns everywhere: only the absolute check", {plus17, plus17, plus17}, TimeSync::TS_INTERVAL_HIFI, 3, 0},
        {"one far off: both checks", {0, 0, 0, 0, 0, 0, 0, 0, 0, 17 * 65536 + 65536 * 3}, TimeSync::TS_INTERVAL_HIFI,
         1, 1},
        {"noise within LowRes", {0, 8 * 65536}, TimeSync::TS_INTERVAL_LOWRES, 0, 0},
    };
    for (const DifferenceRow& row : rows) {
        SCOPED_TRACE(row.name);
        ClearLines();
        TimeSync::validateTimeCalcSystemTimeDifference(row.samples, row.interval);
        EXPECT_EQ(Count("Time Diff absolute value is too big"), row.tooBig);
        EXPECT_EQ(Count("Noise value is too big"), row.noisy);
        // Both complaints carry the same requirement number, so its count has to be the sum of the
        // two.
        EXPECT_EQ(Count("7.2.3.1"), row.tooBig + row.noisy);
    }
    ClearLines();
    TimeSync::validateTimeCalcSystemTimeDifference({upper | minusOne, minusOne}, TimeSync::TS_INTERVAL_HIFI);
    // The line prints the raw sample with its upper half, though the value beside it comes from
    // the lower half alone.
    EXPECT_TRUE(Logged("0: Time Diff: 0x12345678ffff0000 = -1.0000 [ns]  Noise (Abs): 0.0000 [ns]"));
    ClearLines();
    TimeSync::validateTimeCalcSystemTimeDifference({0, 0, 0, 0, 0, 0, 0, 0, 0, 17 * 65536 + 65536 * 3},
                                                   TimeSync::TS_INTERVAL_HIFI);
    EXPECT_TRUE(Logged("Time Diff absolute value is too big: 20.0000 > 16 [ns] at sample no. 9"));
    EXPECT_TRUE(Logged("Noise value is too big: 18.0000 > 2 [ns] at sample no. 9"));
    EXPECT_EQ(ThrownText([] { TimeSync::validateTimeCalcSystemTimeDifference({0, 0}, TimeSync::TS_INTERVAL_OFF); }),
              "validateTimeCalcSystemTimeDifference: Interval Mode is undefined: 0");
    EXPECT_EQ(ThrownText([] { TimeSync::validateTimeCalcSystemTimeDifference({}, TimeSync::TS_INTERVAL_HIFI); }),
              "Number of samples is less than 2: 0");
}

TEST_F(TimeSyncCalc, TextsOfCapturesAndIntervals)
{
    EXPECT_STREQ(TimeSync::getCaptureModeString(TimeSync::CAPTURE_PA), "PA");
    EXPECT_STREQ(TimeSync::getCaptureModeString(TimeSync::CAPTURE_TDIFF), "TDIFF");
    // A value outside the enumeration gives an empty text and no exception. The enhanced
    // uni-directional interval has no text either, which is why the prompt in the operator test
    // below reads "[TDIFF - ]".
    EXPECT_STREQ(TimeSync::getCaptureModeString(static_cast<TimeSync::TimeCalculationCaptureMethod>(3)), "");
    EXPECT_STREQ(TimeSync::getIntervalModeString(TimeSync::TS_INTERVAL_LOWRES), "LowRes");
    EXPECT_STREQ(TimeSync::getIntervalModeString(TimeSync::TS_INTERVAL_ENHANCED_UNI), "");
    // 51 is the length of the folder named in the missing-directory message below, counted with
    // its closing backslash.
    EXPECT_EQ(TimeSync::TIME_CALC_FILES_PATH.size(), 51u);
}

// PA, PB and TDIFF each run the stand-in in the folder, then judge its samples; the working folder is back afterwards.
TEST_F(TimeSyncCalc, EachCaptureRunsTheProgramInItsFolder)
{
    UseStandIn("time-calculation.json");
    const std::filesystem::path here = std::filesystem::current_path();
    struct CaptureRow
    {
        std::uint64_t method;
        std::uint64_t interval;
        const char* validating;
        const char* command;
    };
    // PA and PB are both announced as calculation #1 and TDIFF as #2. The announcement says DIFF
    // where the program's argument is TDIFF.
    const CaptureRow rows[] = {
        {0, 16, "\nValidating Time Calculation #1 (PA)", "\nRunning application: tmu_fpga.bat PA"},
        {1, 16, "\nValidating Time Calculation #1 (PB)", "\nRunning application: tmu_fpga.bat PB"},
        {2, 1000, "\nValidating Time Calculation #2 (DIFF)", "\nRunning application: tmu_fpga.bat TDIFF"},
    };
    for (const CaptureRow& row : rows) {
        SCOPED_TRACE(row.command);
        ClearLines();
        // True says that the step ran, not that its samples were good; the pass line in the log
        // tells that.
        EXPECT_TRUE(TD_7_TimeCalc(row.method, row.interval));
        EXPECT_TRUE(Logged(row.validating));
        EXPECT_TRUE(Logged(row.command));
        EXPECT_TRUE(Logged("\nTime Calculation check passed.\n"));
        EXPECT_EQ(std::filesystem::current_path(), here);
        EXPECT_TRUE(std::filesystem::exists(m_folder / "dump.txt")) << "left in place";
    }
}

TEST_F(TimeSyncCalc, FailuresOfTheProgramAndTheFolder)
{
    const std::filesystem::path here = std::filesystem::current_path();
    // Without the folder: one fail line, nothing deleted or run.
    EXPECT_TRUE(TD_7_TimeCalc(0, 16)) << "ran, though it failed";
    // UseStandIn has not been called yet, so TimeCalcFolder is unset by this test and the search
    // goes to the path in the message.
    EXPECT_EQ(StatusOf("Unable to find directory: C:\\Users\\Public\\Documents\\TMU_FPGA\\USB4_Compliance\\\n    Check "
                       "FPGA installation."),
              TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Deleting file"));

    UseStandIn("time_calc.program.fails.json");
    // Planted as the leftover of an earlier run. The program fails and writes no new one, so if
    // the old file were not deleted first, its sample would be judged as this run's.
    Write("dump.txt", Record("0000000000000001"));
    ClearLines();
    EXPECT_TRUE(TD_7_TimeCalc(1, 16));
    EXPECT_TRUE(Logged("Unexpected time calculation error:\n    message: Can't run application: tmu_fpga.bat PB"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "dump.txt")) << "an earlier dump is never read";
    EXPECT_FALSE(Logged("Loading data"));
    EXPECT_EQ(std::filesystem::current_path(), here);

    ClearLines();
    // Called directly because TD_7_TimeCalc turns method 3 away before it gets here. The old dump
    // is deleted first, and the undefined method then ends as a logged failure instead of an
    // exception reaching the test.
    TimeSync::validateTimeCalculation(static_cast<TimeSync::TimeCalculationCaptureMethod>(3),
                                      TimeSync::TS_INTERVAL_HIFI);
    EXPECT_FALSE(Logged("Validating Time Calculation #"));
    EXPECT_TRUE(Logged("\nDeleting file: "));
    EXPECT_EQ(StatusOf("Unexpected time calculation error:\n    message: Time Calc: Undefined Capture Method: 3"),
              TEST_STATUS_FAIL);

    ClearLines();
    // A bad parameter is the one case here that returns false, and its status is an abort rather
    // than a failure.
    EXPECT_FALSE(TD_7_TimeCalc(3, 16));
    EXPECT_EQ(StatusOf("Invalid Time Calc type parameter:  3"), TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("ProFPGA"));
}

TEST_F(TimeSyncCalc, AFailureEarlierInTheTestWithholdsThePassLine)
{
    UseStandIn("time-calculation.json");
    CAppState::Log()->Warning("an earlier warning");
    TD_7_TimeCalc(0, 16);
    EXPECT_TRUE(Logged("\nTime Calculation check passed.\n")) << "a warning does not withhold it";
    CAppState::Log()->Fail("an earlier failure");
    // Clears the captured lines, among them the pass line of the first run. The failure itself is
    // still remembered, and the second run prints no pass line although its own samples are the
    // same.
    ClearLines();
    TD_7_TimeCalc(0, 16);
    EXPECT_FALSE(Logged("Time Calculation check passed."));
}

TEST_F(TimeSyncCalc, TheDirectoryGuardRefusesAMissingFolderAndRestores)
{
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string missing = (m_folder / "missing").string();
    // Just the beginning is compared, so a reason after the path does not matter. The constructor
    // throws, so no guard exists whose destructor could restore anything.
    EXPECT_EQ(ThrownText([&] { CPushDirectory guard(missing); }).rfind("Unable to change directory to " + missing, 0),
              0u);
    {
        // The inner scope ends the guard's life before the last check; its destructor is what
        // brings the working folder back.
        CPushDirectory guard(m_folder.string());
        EXPECT_EQ(std::filesystem::current_path(), m_folder);
    }
    EXPECT_EQ(std::filesystem::current_path(), here);
}

TEST_F(TimeSyncCalc, TheRemoteCalculationTakesTheOperatorsAnswer)
{
    BenchBuilder builder;
    // Each rule is tied to the bracketed part of the prompt, so the two prompts get different
    // answers: Yes is recorded as a pass, No as a fail.
    builder.host().operatorRules({Answer("[PB - HiFi]", OperatorReply::Yes), Answer("[TDIFF - ]", OperatorReply::No)});
    Install(builder);
    TimeSync::PromptToRunExternalProFPGAScripts(TimeSync::CAPTURE_PB, TimeSync::TS_INTERVAL_HIFI);
    EXPECT_EQ(StatusOf("User reported that  - [PB - HiFi] passed"), TEST_STATUS_PASS);
    TimeSync::PromptToRunExternalProFPGAScripts(TimeSync::CAPTURE_TDIFF, TimeSync::TS_INTERVAL_ENHANCED_UNI);
    EXPECT_EQ(StatusOf("User reported that  - [TDIFF - ] failed"), TEST_STATUS_FAIL);
    const std::vector<std::string> prompts = Prompts();
    // An assertion rather than an expectation, because front() on an empty vector below would be
    // undefined.
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.front().find("Run Chapter 7 Time Calc on Win-x64  - [PB - HiFi].\n\nClick Pass or Fail when it is "
                                   "finished."),
              std::string::npos)
        << prompts.front();
}

} // namespace
