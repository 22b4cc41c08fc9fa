#pragma once
// Sends standard output to a temporary file for its lifetime; Text() gives
// what was written so far.
#include <cstdio>
#include <string>

namespace benchcmdtest {

class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text() const;

private:
    std::FILE* m_File;
    int m_SavedStdout;
};

} // namespace benchcmdtest
