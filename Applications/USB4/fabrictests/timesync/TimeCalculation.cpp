// The external time calculation: the program that captures time stamps on
// the FPGA platform runs in its folder and leaves its samples in a dump file,
// which the validations judge; or the operator runs it on a remote computer
// and reports the verdict.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "conformkit/state/AppSettings.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/timesync/CPushDirectory.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/SystemCommand.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Key of the application setting that timeCalcFolder() looks up before it falls back to
// TIME_CALC_FILES_PATH.
constexpr char const* kTimeCalcFolderSetting = "TimeCalcFolder";
// The program has this long after it returns to complete its dump file.
constexpr auto kTimeCalcDumpWait = std::chrono::seconds(10);

// The text serves both the log and the command line: it is the argument passed to the capture
// program, so changing it changes what the program is asked to do.
struct CaptureText
{
    TimeSync::TimeCalculationCaptureMethod method;
    char const* text;
};
constexpr CaptureText kCaptureTexts[] = {
    {TimeSync::CAPTURE_PA, "PA"}, {TimeSync::CAPTURE_PB, "PB"}, {TimeSync::CAPTURE_TDIFF, "TDIFF"}};

struct IntervalText
{
    TimeSync::TSPacketIntervalMode interval;
    char const* text;
};
constexpr IntervalText kIntervalTexts[] = {
    {TimeSync::TS_INTERVAL_OFF, "OFF"}, {TimeSync::TS_INTERVAL_HIFI, "HiFi"}, {TimeSync::TS_INTERVAL_LOWRES, "LowRes"}};

// Checks the upper end only, which is enough for an unsigned value as long as CAPTURE_TDIFF stays
// the highest capture method.
bool KnownCaptureMethod(unsigned method) { return method <= TimeSync::CAPTURE_TDIFF; }

} // namespace

const CSafeString TimeSync::TIME_CALC_FILES_PATH = "C:\\Users\\Public\\Documents\\TMU_FPGA\\USB4_Compliance\\";
const CSafeString TimeSync::TIME_CALC_APP_FILE = "tmu_fpga.bat";
const CSafeString TimeSync::TIME_CALC_DUMP_FILE = "dump.txt";
const CSafeString TimeSync::TIME_CALC_REMOTE_SYSTEM_STR =
    "Using remote Windows-x64 computer to run validation with ProFPGA.  \nUser will be prompted to run the Time "
    "Calculations.  \nResults from the remote computer must be included in test results.";

// An unknown method gives an empty string, not an error. validateTimeCalculation() therefore
// checks the method before it passes this text to the program.
const char* TimeSync::getCaptureModeString(TimeCalculationCaptureMethod method)
{
    for (const CaptureText& row : kCaptureTexts)
        if (row.method == method)
            return row.text;
    return "";
}

// Used for display only; an interval without a row is shown as an empty string.
const char* TimeSync::getIntervalModeString(TSPacketIntervalMode interval)
{
    for (const IntervalText& row : kIntervalTexts)
        if (row.interval == interval)
            return row.text;
    return "";
}

// The setting wins only if the settings object exists, the key is found and its value is not
// empty; otherwise the default path is used. The result ends in a separator, because callers
// append the file name directly.
CSafeString TimeSync::timeCalcFolder()
{
    CSafeString folder;
    if (!CAppState::AppSettings() ||
        !CAppState::AppSettings()->GetAppSetting(kTimeCalcFolderSetting, folder, ScopeUserApplication) ||
        folder.empty())
        return TIME_CALC_FILES_PATH;
    // Reading the last character relies on the check for an empty folder above. "D:/tmu" becomes
    // "D:/tmu/", while "D:/tmu/" stays as it is.
    if (folder.get()[folder.size() - 1] != '/')
        folder = folder + "/";
    return folder;
}

// Runs the program with the time calculation folder as its directory and throws if it could not be
// run. The joined command line is for messages only; oss_system gets the parts separately.
void TimeSync::runTimeCalcApp(sv_wrapper application, sv_wrapper arguments)
{
    const std::string commandLine = std::string(application.data(), application.size()) + " " +
                                    std::string(arguments.data(), arguments.size());
    TmuLog().Info("\nRunning application: %s", commandLine.c_str());
    // On the console before the program starts: nothing is shown while it runs.
    FlushOutput(true);
    const CSafeString folder = timeCalcFolder();
    bool ran = false;
    {
        // The block ends the life of inFolder before the result is examined, so its destructor has
        // already run when the throw below is reached.
        CPushDirectory inFolder(folder);
        ran = oss_system(application, arguments, folder);
    }
    if (!ran)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Can't run application: %s", commandLine.c_str());
}

// Deletes the old dump, runs the program, waits, loads the new dump and judges it. The result is
// the log's overall status, so failures logged earlier by others count in it too. A missing folder
// is a logged failure that returns early, before anything is deleted or run.
TEST_STATUS TimeSync::validateTimeCalculation(TimeCalculationCaptureMethod method, TSPacketIntervalMode interval)
{
    ZelLogger& log = TmuLog();
    log.Info("ProFPGA must be connected to this computer.  Windows-x64 required.");
    if (method == CAPTURE_PA || method == CAPTURE_PB)
        log.Info("\nValidating Time Calculation #1 (%s)", getCaptureModeString(method));
    else if (method == CAPTURE_TDIFF)
        log.Info("\nValidating Time Calculation #2 (DIFF)");
    const CSafeString folder = timeCalcFolder();
    if (!std::filesystem::exists(folder.to_path())) {
        log.Fail("Unable to find directory: %s\n    Check FPGA installation.", folder.get());
        return log.TestStatus();
    }
    const CSafeString dumpPath = folder + TIME_CALC_DUMP_FILE;
    log.Info("\nDeleting file: %s", dumpPath.get());
    // Must come before the run: a dump left by an earlier run would otherwise be judged as new if
    // the program wrote nothing. A file that doesn't exist is no error here, and
    // loadTimeCalcData() then aborts if none has appeared.
    std::filesystem::remove(dumpPath.to_path());
    try {
        // Inside the try block, so a bad method is reported by the handler below like any other
        // error of the run.
        if (!KnownCaptureMethod(method))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Time Calc: Undefined Capture Method: %d", int(method));
        runTimeCalcApp(TIME_CALC_APP_FILE, getCaptureModeString(method));
        TmuFlushAndWait(kTimeCalcDumpWait);
        std::vector<std::uint64_t> samples;
        loadTimeCalcData(dumpPath.get(), samples);
        // The method check above leaves only PA and PB for the other branch, and both are judged
        // by their even spacing.
        if (method == CAPTURE_TDIFF)
            validateTimeCalcSystemTimeDifference(samples, interval);
        else
            validateTimeCalcTimestampConsistency(samples, interval);
        if (log.TestStatus() < TEST_STATUS_ABORT)
            log.Info(CUSB4Helper::FORMAT_PASS, "\nTime Calculation check passed.\n");
    } catch (const std::exception& error) {
        // An error in the run, the load or the validation ends as a failure in the log and in the
        // returned status, and does not reach the caller as an exception.
        log.Fail("Unexpected time calculation error:\n    message: %s", error.what());
    }
    return log.TestStatus();
}

// The operator's click is the whole verdict here; no samples are read. The suffix, such as " - [PA
// - HiFi]", ties both the question and the logged answer to one combination.
void TimeSync::PromptToRunExternalProFPGAScripts(TimeCalculationCaptureMethod method, TSPacketIntervalMode interval)
{
    const CFormattedString suffix(" - [%s - %s]", getCaptureModeString(method), getIntervalModeString(interval));
    const CFormattedString question("Run Chapter 7 Time Calc on Win-x64 %s.\n\nClick Pass or Fail when it is finished.",
                                    suffix.Text());
    if (showPassFailWindow(question, "Pass", "Fail"))
        TmuLog().Info(CUSB4Helper::FORMAT_PASS, "User reported that %s passed", suffix.Text());
    else
        TmuLog().Fail("User reported that %s failed", suffix.Text());
    FlushOutput(false);
}

// Entry point with plain integer parameters. The result only tells whether the method was valid;
// the verdict of the validation is dropped here and has to be taken from the log.
extern "C" bool TD_7_TimeCalc(std::uint64_t methodWord, std::uint64_t intervalWord)
{
    // Only the low 8 bits select the method, so 0x102 counts as 2. The interval keeps its low 16
    // bits and is not checked here: one without limits is noticed only after the program has run.
    const auto method = static_cast<std::uint8_t>(methodWord);
    if (!KnownCaptureMethod(method)) {
        TmuLog().Abort("Invalid Time Calc type parameter:  %u", unsigned(method));
        return false;
    }
    TmuLog().Info("Running Time Calculation Only:");
    TmuLog().Info("");
    (void)TimeSync::validateTimeCalculation(static_cast<TimeSync::TimeCalculationCaptureMethod>(method),
                                            static_cast<TimeSync::TSPacketIntervalMode>(intervalWord & 0xFFFF));
    return true;
}
