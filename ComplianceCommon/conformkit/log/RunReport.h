#pragma once
// The summary and the HTML report of one run, as both front ends write them: once, when the run
// driver says the suite has ended (before its closing prompt), or after the run when it broke off
// before.

class CRunReport
{
public:
    // `nameTheFile`: a line "Report saved to: <path>" follows a written report. A run begins.
    explicit CRunReport(bool nameTheFile);

    // Writes the summary and the report of the application's suite log the first time; gives
    // whether the report was written. One that could not be is said on the log with its file
    // and the system's reason, and where the run's block files stay. The run has ended (see
    // program_end::RunEnded).
    bool Write();
    // Write at the suite's end, when nothing is left to abort: abort is disabled first, so that
    // a signal while the report is written is not taken for a stopped run.
    bool WriteAtSuiteEnd();
    // The report was not written, the run's record failed while the suite ran, or a disk that
    // did not answer was named.
    bool Failed() const;

private:
    bool WriteOnce();

    bool m_NameTheFile;
    bool m_Done = false;
    bool m_Failed = false;
    bool m_ReportFile = false; // a report file was made

};
