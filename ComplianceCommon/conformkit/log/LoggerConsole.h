#pragma once
// The logger of the command-line front end: buffers each line and also appends it to the
// console log file ("ConsoleOut.txt"), which is emptied at every test stop.
#include <cstdio>
#include <memory>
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
    bool HasFile() const { return m_pFile != nullptr; }

    static constexpr TEST_STATUS kReopenFailed = 0x80001003;
    static constexpr TEST_STATUS kNoFile = 0x80001004;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    CCommandLineMgr& m_CommandLineMgr;
    std::string m_FileName;
    std::unique_ptr<std::FILE, FileCloser> m_pFile;
};
