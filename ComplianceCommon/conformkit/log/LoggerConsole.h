#pragma once
// The logger of the command-line front end: buffers each line and also appends it to the
// console log file ("ConsoleOut.txt"), which is emptied at every test stop.
#include <mutex>
#include <string>

#include "conformkit/log/Logger.h"

class CCommandLineMgr;

class ZelLoggerConsole : public ZelLogger
{
public:
    ZelLoggerConsole(CCommandLineMgr& commandLineMgr, char const* fileName);
    ~ZelLoggerConsole() override;

    TEST_STATUS Clear() override;
    void SendUpdate(bool force, TextOutputter& outputter) override;
    CSafeString GetUiHelperLibName() override { return CSafeString("termassist"); }
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) override;

    void WriteToFile(sv const& text);
    void WriteToConsole(sv const& text, CFormatInfo const* format);
    void LogToText(LOG_TYPE type, std::string const& line);
    bool HasFile();

    static constexpr TEST_STATUS kReopenFailed = 0x80001003;
    static constexpr TEST_STATUS kNoFile = 0x80001004;

private:
    void WritePending();
    int OpenByName() const;
    // Opens the file unless it is open; false while it cannot be (its folder missing, say).
    bool OpenFile();

    CCommandLineMgr& m_CommandLineMgr;
    std::string m_FileName;
    std::string m_FolderName;
    int m_Folder = -1;
    std::string m_NameInFolder;
    // The file's descriptor, the text not yet written to it, and whether the file may hold text;
    // lines come from any thread.
    mutable std::mutex m_FileLock;
    int m_File = -1;
    std::string m_Pending;
    bool m_Written = false;
};
