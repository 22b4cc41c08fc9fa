#pragma once
// The test analyzer against the bench's analyzer server on a free port of
// 127.0.0.1: an analyzer computer with one unit (or two), a recording-options
// file, scripts, an exerciser program and the exerciser's include files; the
// process clock moves only when someone waits.
#include "FabricTestsLog.h"

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "groundwork/Clock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace analyzerbench {

// Windows paths of the analyzer computer; inline, so that the constants other test files build from
// them at start-up see them made.
inline const std::string kLecroy = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy/";
inline const std::string kRecording = kLecroy + "SB.rec";
inline const std::string kOtherRecording = kLecroy + "LL Auto.rec";
inline const std::string kProgram = kLecroy + "TD.4.31\\TD.4.31 P1 host.usb4g";
// The application's exerciser folder (the test state's application name and MP_EXPLICIT).
inline const std::string kExerciser = "C:/ProgramData/Norvane Test Suite/FabricTestsTests_T/Lecroy/Exerciser/";

// One unit in USB4 mode; a second one when asked.
AnalyzerSetup AnalyzerComputer(bool secondUnit = false);

// The test computer's copies of the analyzer's scripts, which the programs' folder holds below
// kLecroy, copied below a working folder of a test's own.
void CopyLocalAnalyzerFiles(const std::filesystem::path& workingFolder);

} // namespace analyzerbench

class AnalyzerTest : public LoggedTest
{
protected:
    AnalyzerTest();
    ~AnalyzerTest() override;

    void Install(const AnalyzerSetup& setup, BenchBuilder builder = BenchBuilder());
    Bench& TheBench() const { return **m_Bench; }
    // The bytes of a file on the analyzer computer ("" when missing).
    std::string RemoteFile(const std::string& windowsPath) const;
    bool RemoteFileExists(const std::string& windowsPath) const;

private:
    struct ProcessFolder {
        ProcessFolder();
        ~ProcessFolder();
        std::filesystem::path previous;
    } m_Folder;

protected:
    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};

private:
    std::optional<ScopedBench> m_Bench;
    std::vector<std::string> m_Absolute;
};
