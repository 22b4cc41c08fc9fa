#include "StdoutCapture.h"

#include <unistd.h>

namespace benchcmdtest {

StdoutCapture::StdoutCapture() : m_File(std::tmpfile()), m_SavedStdout(dup(STDOUT_FILENO))
{
    std::fflush(stdout);
    dup2(fileno(m_File), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    dup2(m_SavedStdout, STDOUT_FILENO);
    close(m_SavedStdout);
    std::fclose(m_File);
}

std::string StdoutCapture::Text() const
{
    std::fflush(stdout);
    std::string text;
    std::rewind(m_File);
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, m_File)) > 0)
        text.append(block, got);
    return text;
}

} // namespace benchcmdtest
